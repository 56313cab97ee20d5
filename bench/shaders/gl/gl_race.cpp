// The GL side of the shader race: the same program written in GLSL 330, drawn on the same
// geometry with the same textures and constants into an FBO through EGL's surfaceless
// platform, timed, and the same probe grid printed. scripts/bench-shaders builds it with
// g++ -lEGL -lOpenGL and runs it on llvmpipe (LP_NUM_THREADS sets its threads).
//
//   gl_race --program NAME [--format argb8|float] [--size N] [--seconds S] [--iterations N]
//           [--wait-each] [--source DIR] | --list
//
// The device's pixel centres sit on whole pixel coordinates and its row 0 is at the top. A
// viewport moved by half a pixel (right, and down in the device's rows) gives GL's pixel
// centres the same clip positions, so every interpolated value matches; GL's row k is then
// the device's row size - 1 - k.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "race_options.h"
#include "race_programs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ends the process with status 1, so a caller needs no error path of its own and the code after a
// failed check may rely on the check having passed.
[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "gl_race: %s\n", what.c_str());
    std::exit(1);
}

// Leaves the new context current on the calling thread and returns nothing. Each gl call in the
// program depends on that, so main calls this before it touches GL.
void createContext()
{
    // The function belongs to an EGL extension, so its address is looked up at run time and is
    // null where the library lacks it.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) die("eglGetPlatformDisplayEXT missing");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) die("no surfaceless EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) die("eglInitialize failed");
    if (!eglBindAPI(EGL_OPENGL_API)) die("eglBindAPI failed");
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // 4.1 for the fractional viewport; rendering goes to FBOs only, so no config or surface.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) die("eglCreateContext (GL 4.1 core, no config) failed");
    // With no surface there is no default framebuffer to draw to; main has to bind a complete FBO
    // before the first draw.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) die("eglMakeCurrent failed");
}

// There is no #version line here because buildProgram puts one in front. Locations 0 and 1 are the
// places of the first two entries in the geometry's attribute list. A position of three floats
// arrives with w filled in as 1.
const char* kQuadVertexShader = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main()
{
    vTex = aTex;
    gl_Position = aPos;
}
)";

// The label only names the stage in the error text. A log longer than the buffer is cut short, and
// GL ends it with a zero either way.
GLuint compileStage(GLenum type, const std::string& text, const std::string& what)
{
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        die(what + " did not compile:\n" + log);
    }
    return shader;
}

// The program file holds the fragment stage, and the vertex stage under VERTEX_SHADER when
// the program needs its own.
GLuint buildProgram(const race::Program& program, const std::string& sourceDir)
{
    std::string text;
    std::string path = sourceDir + "/" + program.glslFile;
    if (!race::readFile(path, text)) die("cannot read " + path);
    // GLSL wants #version before anything else, so the program's defines follow it and the file's
    // text comes last, where it can use them.
    std::string head = "#version 330 core\n" + program.glslDefines;
    // This is a plain text search: the word anywhere in the file, even in a comment, makes the
    // file supply the vertex stage too.
    bool ownVertexStage = text.find("VERTEX_SHADER") != std::string::npos;
    // The #line directive restarts the numbering after the added head, so compile messages count
    // lines as the program file does.
    std::string vertexText = ownVertexStage ? head + "#define VERTEX_SHADER\n#line 1\n" + text : head + kQuadVertexShader;
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexText, path + " (vertex)");
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, head + "#define FRAGMENT_SHADER\n#line 1\n" + text, path);
    GLuint linked = glCreateProgram();
    glAttachShader(linked, vs);
    glAttachShader(linked, fs);
    glLinkProgram(linked);
    GLint ok = 0;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(linked, sizeof log, nullptr, log);
        die(path + " did not link:\n" + log);
    }
    return linked;
}

// The program must already be in use, because glUniform1i writes to the current one. A texture's
// place in the table is its unit: the second entry goes to unit 1 and its sampler is set to 1.
void bindTextures(GLuint linked, const race::Program& program)
{
    for (size_t unit = 0; unit < program.textures.size(); ++unit) {
        const race::TextureInput& input = program.textures[unit];
        GLuint texture;
        glGenTextures(1, &texture);
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        // Float textures keep values above one, which the Bright pattern has; the other branch
        // uploads bytes already rounded to 1/255 steps.
        if (input.format == race::TexelFormat::Float32) {
            std::vector<float> values = race::texels(input);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, input.size, input.size, 0, GL_RGBA, GL_FLOAT, values.data());
        } else {
            std::vector<uint8_t> bytes = race::texelBytes(input);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, input.size, input.size, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        }
        GLint filter = input.linear ? GL_LINEAR : GL_NEAREST, address = input.wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // A sampler that the linker dropped as unused has location -1 as well, so a texture listed
        // in the table but not read by the shader ends the run.
        GLint location = glGetUniformLocation(linked, input.name.c_str());
        if (location < 0) die("the GL program has no sampler " + input.name);
        glUniform1i(location, GLint(unit));
    }
}

// Every constant the GL program uses must come from the table; ones it optimised away are
// skipped.
void setConstants(GLuint linked, const race::Program& program)
{
    // The loop starts from what the linked program uses, not from the table. A table entry with no
    // matching uniform is therefore passed over, as happens to the offset a blur pass does not
    // select.
    GLint active = 0;
    glGetProgramiv(linked, GL_ACTIVE_UNIFORMS, &active);
    for (GLint i = 0; i < active; ++i) {
        char name[256];
        GLint elements = 0;
        GLenum type = 0;
        glGetActiveUniform(linked, GLuint(i), sizeof name, nullptr, &elements, &type, name);
        std::string base = name;
        // GL reports an array uniform as its name followed by [0], while the table holds the bare
        // name.
        if (size_t bracket = base.find('['); bracket != std::string::npos) base.resize(bracket);
        bool isSampler = type == GL_SAMPLER_2D;
        const race::Constant* constant = nullptr;
        for (const race::Constant& c : program.constants)
            if (c.name == base) constant = &c;
        // Samplers got their unit numbers in bindTextures and have no entry among the constants.
        if (isSampler) continue;
        if (!constant) die("the table gives no value for the GL uniform " + base);
        GLint location = glGetUniformLocation(linked, base.c_str());
        const float* v = constant->values.data();
        // Here n counts floats, and each case divides it by the size of its type: 64 floats for a
        // vec4 array make 16 elements. More than one element for a uniform that is not an array is
        // a GL error, which main's check after the first draw reports.
        GLsizei n = GLsizei(constant->values.size());
        switch (type) {
        case GL_FLOAT: glUniform1fv(location, n, v); break;
        case GL_FLOAT_VEC2: glUniform2fv(location, n / 2, v); break;
        case GL_FLOAT_VEC3: glUniform3fv(location, n / 3, v); break;
        case GL_FLOAT_VEC4: glUniform4fv(location, n / 4, v); break;
        // Without transposing, GL reads each group of four floats as a column. A row-vector matrix
        // stored row by row therefore acts in GLSL as matrix times column vector.
        case GL_FLOAT_MAT4: glUniformMatrix4fv(location, n / 16, GL_FALSE, v); break;
        default: die("unexpected type of the GL uniform " + base);
        }
    }
}

// An indexCount of 0 marks geometry without indices. The buffers are not kept here; they stay
// reachable through the vertex array that makeGeometry leaves bound.
struct DrawSetup {
    GLsizei vertexCount = 0;
    GLsizei indexCount = 0;
};

// Uploads the vertices as one interleaved buffer and leaves its vertex array bound for draw to
// use.
DrawSetup makeGeometry(const race::Program& program, int size)
{
    race::Geometry g = race::geometryFor(program, size);
    int stride = g.stride();
    if (g.pretransformed())   // screen pixels to clip space, as the device's viewport maps them
        for (size_t v = 0; v < g.vertices.size(); v += size_t(stride)) {
            // With size 1024, x 0 becomes -1 and x 1024 becomes 1, while y 0 becomes 1 and y 1024
            // becomes -1, since pixel rows count downwards. This relies on the position being the
            // first four floats of a vertex.
            g.vertices[v] = 2 * g.vertices[v] / float(size) - 1;
            g.vertices[v + 1] = 1 - 2 * g.vertices[v + 1] / float(size);
            g.vertices[v + 3] = 1;
        }
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.vertices.size() * sizeof(float)), g.vertices.data(), GL_STATIC_DRAW);
    // Attributes lie one after another in list order, and the list index is the shader location.
    // For the skinned grid with 3, 3, 4 and 4 floats the byte offsets are 0, 12, 24 and 40, with a
    // stride of 56.
    size_t offset = 0;
    for (size_t a = 0; a < g.attributes.size(); ++a) {
        glEnableVertexAttribArray(GLuint(a));
        glVertexAttribPointer(GLuint(a), g.attributes[a].components, GL_FLOAT, GL_FALSE,
                              GLsizei(stride * sizeof(float)), reinterpret_cast<void*>(offset));
        offset += size_t(g.attributes[a].components) * sizeof(float);
    }
    DrawSetup setup{GLsizei(g.vertexCount()), GLsizei(g.indices.size())};
    if (!g.indices.empty()) {
        GLuint ibo;
        glGenBuffers(1, &ibo);
        // The index buffer binding is part of the vertex array's state, so it is made while that
        // array is bound and draw needs no binding of its own.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(g.indices.size() * sizeof(uint32_t)), g.indices.data(),
                     GL_STATIC_DRAW);
    }
    return setup;
}

// Indexed geometry is a triangle list. The four-corner quads are drawn as a fan, which gives the
// triangles 0, 1, 2 and 0, 2, 3.
void draw(const DrawSetup& setup)
{
    if (setup.indexCount)
        glDrawElements(GL_TRIANGLES, setup.indexCount, GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(GL_TRIANGLE_FAN, 0, setup.vertexCount);
    // Without a flush llvmpipe keeps later opaque full-screen draws in its bins in place of
    // the earlier ones, and would time one draw for many.
    glFlush();
}

// Returns the mean milliseconds per draw, so count must be at least 1.
double timeDraws(const DrawSetup& setup, int count, bool waitEach)
{
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        draw(setup);
        if (waitEach) glFinish();
    }
    // GL calls may return before the work is done, so the clock is read only after this wait;
    // without it the result would measure little more than submission.
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() / count;
}

}  // namespace

int main(int argc, char** argv)
{
    race::Options options;
    // Wrong arguments give status 2, apart from the 1 that die uses. The last argument refuses
    // --threads on this side.
    if (!race::parseOptions(argc, argv, options, false)) return 2;
    if (options.list) {
        race::listPrograms();
        return 0;
    }
    const race::Program* program = race::findProgram(options.program);
    if (!program) die("no program " + options.program + " (--list names them)");
    createContext();
    std::fprintf(stderr, "GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    const int size = options.size;

    GLuint colour, fbo;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // The null pointer reserves storage only. A float target keeps sums above one, while the RGBA8
    // target clamps them to one.
    glTexImage2D(GL_TEXTURE_2D, 0, options.floatTarget ? GL_RGBA32F : GL_RGBA8, size, size, 0, GL_RGBA,
                 options.floatTarget ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) die("incomplete framebuffer");

    GLuint linked = buildProgram(*program, options.source);
    // The program has to be current before the next two calls, since the glUniform functions they
    // use have no program argument.
    glUseProgram(linked);
    bindTextures(linked, *program);
    setConstants(linked, *program);
    DrawSetup setup = makeGeometry(*program, size);
    // GL's first pixel centre, 0.5, now lies on the viewport's left edge at clip x -1, where the
    // device has its pixel 0. Vertically, the centre of GL row k lands at 2 * (k + 1) / size - 1,
    // which is the device's row size - 1 - k.
    glViewportIndexedf(0, 0.5f, -0.5f, float(size), float(size));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Additive output is summed onto whatever the target holds, so the single clear below fixes
    // the probe values; the timed draws go on adding without another clear.
    if (program->additive) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    const int* clear = race::kClearColour;
    glClearColor(float(clear[0]) / 255, float(clear[1]) / 255, float(clear[2]) / 255, float(clear[3]) / 255);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(setup);
    std::vector<float> image(size_t(size) * size_t(size) * 4);
    // The read waits for the draw to finish and happens before any timing, so the probes show
    // exactly one draw over the clear colour. An RGBA8 target is converted back to values from 0
    // to 1.
    glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, image.data());
    // GL keeps an error flag until it is read, so this check also catches errors from the setup
    // calls above.
    if (glGetError() != GL_NO_ERROR) die("GL error in the first draw");
    std::vector<float> probeValues;
    for (const race::Probe& at : race::probes(size)) {
        // GL returns the bottom row first. With size 1024 a probe at y 47 is read from row 976.
        const float* p = &image[(size_t(size - 1 - at.y) * size_t(size) + size_t(at.x)) * 4];
        probeValues.insert(probeValues.end(), p, p + 4);
    }

    // The readback has already taken the cost of the first draw, so this one waited draw is a
    // fairer basis for choosing the count.
    double once = timeDraws(setup, 1, true);
    int count = race::timedCount(options, once);
    double milliseconds = timeDraws(setup, count, options.waitEach);
    if (glGetError() != GL_NO_ERROR) die("GL error while timing");
    // The value only goes into the RESULT line; llvmpipe reads the variable for itself. When it is
    // unset, threads keeps its default of 0.
    if (const char* threads = std::getenv("LP_NUM_THREADS")) options.threads = std::atoi(threads);
    race::printResult("llvmpipe", *program, options, count, milliseconds, probeValues);
    return 0;
}
