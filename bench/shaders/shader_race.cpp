// The device side of the shader race: one program of race_programs.h compiled from its effect
// by our compiler, drawn full-screen on the HAL device, timed, and a grid of its pixels printed
// for scripts/bench-shaders to hold against the GL side.
//
//   shader_race --program NAME [--format argb8|float] [--size N] [--threads N]
//               [--seconds S] [--iterations N] [--source DIR] | --list
//
// NAME "all" runs every program once after the other. --source is the source tree (default:
// the one this was built from).
// --threads sets the device's worker threads (GLOW_THREADS); --seconds is the least time the
// timed draws take (the count is fixed from one warm-up draw), --iterations fixes the count;
// --wait-each waits for every draw, not only the last.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include "race_options.h"
#include "race_programs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Draws one program into an off-screen target that the CPU can lock, reads some of its pixels,
// then times repeats of the same draw. Race owns everything this takes: prepare must succeed
// first, then probe clears, draws and reads back, and time runs the draw against the clock.
// Failures travel back as false and end that program's run. COM pointers sit in holders that can't
// be copied and release on destruction, and runOne gives each program a Race of its own.
template <typename T> struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (p) p->Release();
    }
    // Hands a creating call the address to fill. The old pointer is overwritten without a Release,
    // so the holder must be empty at that point.
    T** out() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) { return DefWindowProcA(window, message, w, l); }

HWND makeWindow()
{
    // A function-local static is initialised once per process, so a run of all programs registers
    // the class for the first window and reuses it for the rest. If registration fails, each later
    // call returns null too.
    static const ATOM registered = [] {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "shader race";
        return RegisterClassExA(&wc);
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "shader race", "shader race", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

bool fail(const char* what, HRESULT hr = E_FAIL)
{
    std::fprintf(stderr, "shader_race: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return false;
}

BYTE declarationUsage(race::Usage usage)
{
    switch (usage) {
    case race::Usage::Position: return D3DDECLUSAGE_POSITION;
    case race::Usage::PositionT: return D3DDECLUSAGE_POSITIONT;
    case race::Usage::Normal: return D3DDECLUSAGE_NORMAL;
    case race::Usage::TexCoord: return D3DDECLUSAGE_TEXCOORD;
    case race::Usage::BlendIndices: return D3DDECLUSAGE_BLENDINDICES;
    case race::Usage::BlendWeight: return D3DDECLUSAGE_BLENDWEIGHT;
    }
    return D3DDECLUSAGE_POSITION;
}

class Race {
public:
    Race(const race::Program& program, const race::Options& options) : program_(program), options_(options) {}

    // The closing && chain is ordered: textures and constants are set on the effect, so it must
    // exist by then, and the first step that fails ends the chain. What was created so far is
    // released by the members' destructors.
    bool prepare()
    {
        window_.handle = makeWindow();
        d3d_.p = Direct3DCreate9(D3D_SDK_VERSION);
        if (!window_.handle || !d3d_) return fail("no window or no runtime");
        D3DPRESENT_PARAMETERS p{};
        // Nothing is drawn to or presented from this back buffer, so its size has no bearing on
        // the image, which goes to target_.
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.hDeviceWindow = window_.handle;
        if (HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_.handle,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, device_.out());
            FAILED(hr))
            return fail("CreateDevice", hr);
        targetFormat_ = options_.floatTarget ? D3DFMT_A32B32G32R32F : D3DFMT_A8R8G8B8;
        UINT size = UINT(options_.size);
        // TRUE makes the surface lockable, which both probe and wait depend on: they call LockRect
        // directly on it.
        if (HRESULT hr = device_->CreateRenderTarget(size, size, targetFormat_, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                     target_.out(), nullptr);
            FAILED(hr))
            return fail("CreateRenderTarget", hr);
        return makeEffect() && makeTextures() && setConstants() && makeGeometry() && setStates();
    }

    // The target cleared, one draw, and the probe grid read back.
    bool probe(std::vector<float>& values)
    {
        // The macro takes alpha first while kClearColour ends with it, hence index 3 in front:
        // {64, 64, 128, 0} becomes 0x00404080.
        D3DCOLOR clear = D3DCOLOR_ARGB(race::kClearColour[3], race::kClearColour[0], race::kClearColour[1],
                                       race::kClearColour[2]);
        if (FAILED(device_->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0)) || !draw()) return fail("first draw");
        D3DLOCKED_RECT locked;
        if (HRESULT hr = target_->LockRect(&locked, nullptr, D3DLOCK_READONLY); FAILED(hr))
            return fail("LockRect", hr);
        for (const race::Probe& at : race::probes(options_.size)) {
            const char* row = static_cast<const char*>(locked.pBits) + size_t(at.y) * size_t(locked.Pitch);
            float rgba[4];
            if (targetFormat_ == D3DFMT_A32B32G32R32F) {
                std::memcpy(rgba, row + size_t(at.x) * 16, sizeof rgba);
            } else {
                // An A8R8G8B8 pixel lies in memory as blue, green, red, alpha, so order picks
                // bytes 2, 1, 0, 3. A pixel still at the clear colour is stored as 128, 64, 64, 0
                // and comes out as about 0.251, 0.251, 0.502, 0.
                const auto* bgra = reinterpret_cast<const uint8_t*>(row) + size_t(at.x) * 4;
                const int order[4] = {2, 1, 0, 3};
                for (int c = 0; c < 4; ++c) rgba[c] = float(bgra[order[c]]) / 255.0f;
            }
            values.insert(values.end(), rgba, rgba + 4);
        }
        target_->UnlockRect();
        return true;
    }

    // `count` draws queued back to back, then the device's pending work waited for through a
    // lock of one target pixel (after every draw with --wait-each); the time per draw in
    // milliseconds.
    bool time(int count, double& milliseconds)
    {
        auto begin = std::chrono::steady_clock::now();
        // With count 3 and no --wait-each, wait runs only after i = 2; without it the clock would
        // stop while draws are still queued. count must be at least 1, since the total is divided
        // by it.
        for (int i = 0; i < count; ++i)
            if (!draw() || ((options_.waitEach || i == count - 1) && !wait())) return fail("timed draw");
        milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() / count;
        return true;
    }

private:
    bool makeEffect()
    {
        std::string path = options_.source + "/" + program_.effectFile;
        ComRef<ID3DXBuffer> errors;
        HRESULT hr = D3DXCreateEffectFromFileA(device_, path.c_str(), nullptr, nullptr, 0, nullptr, effect_.out(),
                                               errors.out());
        // The buffer can hold warnings from a compile that succeeded, so it is printed before the
        // result is tested.
        if (errors) std::fprintf(stderr, "%s\n", static_cast<const char*>(errors->GetBufferPointer()));
        if (FAILED(hr)) return fail(("compiling " + path).c_str(), hr);
        D3DXHANDLE technique = effect_->GetTechnique(0);
        return technique && SUCCEEDED(effect_->SetTechnique(technique)) ? true : fail("no technique");
    }

    bool makeTextures()
    {
        for (const race::TextureInput& input : program_.textures) {
            bool isFloat = input.format == race::TexelFormat::Float32;
            ComRef<IDirect3DTexture9> texture;
            UINT size = UINT(input.size);
            if (HRESULT hr = device_->CreateTexture(size, size, 1, 0, isFloat ? D3DFMT_A32B32G32R32F : D3DFMT_A8R8G8B8,
                                                    D3DPOOL_MANAGED, texture.out(), nullptr);
                FAILED(hr))
                return fail("CreateTexture", hr);
            D3DLOCKED_RECT locked;
            if (HRESULT hr = texture->LockRect(0, &locked, nullptr, 0); FAILED(hr)) return fail("texture LockRect", hr);
            if (isFloat) {
                std::vector<float> values = race::texels(input);
                // A float texel is 16 bytes in the RGBA order texels() returns, so whole rows can
                // be copied. Each row needs its own copy because Pitch may exceed size * 16.
                for (int y = 0; y < input.size; ++y)
                    std::memcpy(static_cast<char*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                                &values[size_t(y) * size * 4], size_t(size) * 16);
            } else {
                std::vector<uint8_t> bytes = race::texelBytes(input);
                for (int y = 0; y < input.size; ++y) {
                    auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
                    for (UINT x = 0; x < size; ++x) {
                        const uint8_t* rgba = &bytes[(size_t(y) * size + x) * 4];
                        // The bytes arrive as RGBA but the format stores BGRA, so red and blue
                        // change places: 10, 20, 30, 40 is written as 30, 20, 10, 40.
                        const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
                        std::memcpy(row + x * 4, bgra, 4);
                    }
                }
            }
            texture->UnlockRect(0);
            if (HRESULT hr = effect_->SetTexture(input.name.c_str(), texture); FAILED(hr))
                return fail(("SetTexture " + input.name).c_str(), hr);
            // Ownership moves by hand, since ComRef can't be copied: the new holder takes the
            // pointer, and clearing the local one keeps its destructor from releasing the
            // reference now held in textures_.
            textures_.emplace_back().p = texture.p;
            texture.p = nullptr;
        }
        return true;
    }

    bool setConstants()
    {
        for (const race::Constant& c : program_.constants) {
            D3DXHANDLE handle = effect_->GetParameterByName(nullptr, c.name.c_str());
            if (!handle) return fail(("no parameter " + c.name).c_str());
            HRESULT hr = E_FAIL;
            // Counts floats, not elements, so the vector and matrix calls divide it: 32 values are
            // 8 vectors or 2 matrices.
            UINT count = UINT(c.values.size());
            if (c.kind == race::ConstantKind::Floats) {
                hr = effect_->SetFloatArray(handle, c.values.data(), count);
            } else if (c.kind == race::ConstantKind::Vectors) {
                hr = effect_->SetVectorArray(handle, reinterpret_cast<const D3DXVECTOR4*>(c.values.data()), count / 4);
            } else {
                std::vector<D3DXMATRIX> matrices(count / 16);
                // Values must come in whole groups of 16, because the copy takes all of them while
                // the vector has room for count / 16 matrices.
                std::memcpy(matrices.data(), c.values.data(), c.values.size() * sizeof(float));
                hr = effect_->SetMatrixArray(handle, matrices.data(), count / 16);
            }
            if (FAILED(hr)) return fail(("setting " + c.name).c_str(), hr);
        }
        return true;
    }

    // Settles which of draw's three paths applies: pretransformed vertices set fvf_, a fan gets
    // only a declaration, and an indexed mesh gets a declaration and two buffers.
    bool makeGeometry()
    {
        geometry_ = race::geometryFor(program_, options_.size);
        if (geometry_.pretransformed()) {
            // Each attribute after the position counts as a texture coordinate, which an FVF takes
            // as two floats unless told otherwise. With two of them, attributes.size() is 3 and
            // the code is 0x004 | 2 << 8 = 0x204.
            fvf_ = D3DFVF_XYZRHW | (UINT(geometry_.attributes.size() - 1) << D3DFVF_TEXCOUNT_SHIFT);
            return true;
        }
        std::vector<D3DVERTEXELEMENT9> elements;
        WORD offset = 0;
        const BYTE types[5] = {0, D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4};
        for (const race::Attribute& a : geometry_.attributes) {
            elements.push_back({0, offset, types[a.components], D3DDECLMETHOD_DEFAULT, declarationUsage(a.usage),
                                BYTE(a.usageIndex)});
            offset = WORD(offset + 4 * a.components);
        }
        elements.push_back(D3DDECL_END());
        if (HRESULT hr = device_->CreateVertexDeclaration(elements.data(), declaration_.out()); FAILED(hr))
            return fail("CreateVertexDeclaration", hr);
        if (geometry_.indices.empty()) return true;
        // A dense mesh lives in buffers, as a program's model would.
        UINT vertexBytes = UINT(geometry_.vertices.size() * sizeof(float));
        UINT indexBytes = UINT(geometry_.indices.size() * sizeof(uint32_t));
        void* data = nullptr;
        if (FAILED(device_->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertices_.out(),
                                               nullptr)) ||
            FAILED(vertices_->Lock(0, 0, &data, 0)))
            return fail("vertex buffer");
        std::memcpy(data, geometry_.vertices.data(), vertexBytes);
        vertices_->Unlock();
        // The index format has to match uint32_t, and 16 bits would not do: the 257 x 257 grid has
        // 66049 vertices.
        if (FAILED(device_->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                              indices_.out(), nullptr)) ||
            FAILED(indices_->Lock(0, 0, &data, 0)))
            return fail("index buffer");
        std::memcpy(data, geometry_.indices.data(), indexBytes);
        indices_->Unlock();
        return true;
    }

    bool setStates()
    {
        // The viewport is set after the target because SetRenderTarget resets it to the new
        // target's full size.
        device_->SetRenderTarget(0, target_);
        device_->SetDepthStencilSurface(nullptr);
        D3DVIEWPORT9 viewport = {0, 0, DWORD(options_.size), DWORD(options_.size), 0.0f, 1.0f};
        device_->SetViewport(&viewport);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, program_.additive ? TRUE : FALSE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        return true;
    }

    bool wait()
    {
        // Right and bottom are exclusive, so this is pixel (0, 0) alone. The lock can't return
        // until the draws that write the target are done, which is what makes it a wait.
        RECT one = {0, 0, 1, 1};
        D3DLOCKED_RECT locked;
        if (HRESULT hr = target_->LockRect(&locked, &one, D3DLOCK_READONLY); FAILED(hr)) return fail("LockRect", hr);
        return SUCCEEDED(target_->UnlockRect());
    }

    bool draw()
    {
        if (FAILED(device_->BeginScene())) return false;
        // With flags 0, Begin saves the device state and End puts it back, so the states from
        // setStates hold again for the next draw whatever the pass changes.
        bool ok = SUCCEEDED(effect_->Begin(nullptr, 0)) && SUCCEEDED(effect_->Pass(UINT(program_.pass)));
        if (ok && fvf_) {
            device_->SetFVF(fvf_);
            ok = SUCCEEDED(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, geometry_.vertices.data(),
                                                    UINT(geometry_.stride() * sizeof(float))));
        } else if (ok && indices_) {
            device_->SetVertexDeclaration(declaration_);
            device_->SetStreamSource(0, vertices_, 0, UINT(geometry_.stride() * sizeof(float)));
            device_->SetIndices(indices_);
            ok = SUCCEEDED(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(geometry_.vertexCount()), 0,
                                                         UINT(geometry_.indices.size() / 3)));
        } else if (ok) {
            device_->SetVertexDeclaration(declaration_);
            ok = SUCCEEDED(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, geometry_.vertices.data(),
                                                    UINT(geometry_.stride() * sizeof(float))));
        }
        // Reached on failure too, so the scene opened above is closed before the next BeginScene.
        effect_->End();
        device_->EndScene();
        return ok;
    }

    const race::Program& program_;
    const race::Options& options_;
    // Members are destroyed in reverse order, so standing before the COM holders keeps the window
    // alive until the device and everything made from it have been released.
    struct Window {
        HWND handle = nullptr;
        ~Window()
        {
            if (handle) DestroyWindow(handle);
        }
    } window_;
    ComRef<IDirect3D9> d3d_;
    ComRef<IDirect3DDevice9> device_;
    ComRef<IDirect3DSurface9> target_;
    ComRef<ID3DXEffect> effect_;
    // A deque adds an element at its end without moving the others; a vector would have to move
    // them when it grows, which ComRef forbids.
    std::deque<ComRef<IDirect3DTexture9>> textures_;
    ComRef<IDirect3DVertexDeclaration9> declaration_;
    ComRef<IDirect3DVertexBuffer9> vertices_;
    ComRef<IDirect3DIndexBuffer9> indices_;
    race::Geometry geometry_;
    D3DFORMAT targetFormat_ = D3DFMT_A8R8G8B8;
    DWORD fvf_ = 0;
};

// One program: the compared draw, a warm-up draw that also fixes the count, the timed draws.
bool runOne(const race::Program& program, const race::Options& options)
{
    Race race(program, options);
    std::vector<float> probes;
    // probe comes before the timed draws because those don't clear the target: an additive program
    // would keep adding to the pixels.
    if (!race.prepare() || !race.probe(probes)) return false;
    double once = 0, milliseconds = 0;
    if (!race.time(1, once)) return false;
    int count = race::timedCount(options, once);
    if (!race.time(count, milliseconds)) return false;
    race::printResult("glow", program, options, count, milliseconds, probes);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    race::Options options;
    options.source = GLOW_SOURCE_DIR;
    if (!race::parseOptions(argc, argv, options, true)) return 2;
    if (options.list) {
        race::listPrograms();
        return 0;
    }
    // Both variables are set before the first Race creates the runtime, and the final 1 replaces a
    // value already in the environment. Without a positive --threads, GLOW_THREADS stays as
    // inherited.
    setenv("GLOW_BACKEND", "headless", 1);
    if (options.threads > 0) setenv("GLOW_THREADS", std::to_string(options.threads).c_str(), 1);
    // "all" runs every program in turn: the smoke test that keeps them compiling and drawing.
    if (options.program == "all") {
        bool ok = true;
        for (const race::Program& program : race::programs())
            if (!runOne(program, options)) {
                // A failure is noted and the loop goes on, so one run reports each program that
                // fails.
                std::fprintf(stderr, "shader_race: %s failed\n", program.name.c_str());
                ok = false;
            }
        return ok ? 0 : 1;
    }
    const race::Program* program = race::findProgram(options.program);
    if (!program) {
        std::fprintf(stderr, "shader_race: no program %s (--list names them)\n", options.program.c_str());
        return 2;
    }
    return runOne(*program, options) ? 0 : 1;
}
