// The D3DX entry points: effects from files and memory, and single shaders.
#include "d3dx9/effect/effect_compiler.h"
#include "d3dx9/effect/effect_object.h"
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <d3dx9effect.h>
#include <d3dx9shader.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

using glow::effect::CompileOptions;

// Routes #include through the caller's handler when there is one.
class CallerIncludeLoader : public glow::effect::IncludeLoader {
public:
    // Borrows the handler without taking a reference. The pointer may be null here, because the
    // entry points build a loader in either case but install it only when the caller passed a
    // handler.
    explicit CallerIncludeLoader(ID3DXInclude* include) : include_(include) {}
    bool load(bool systemInclude, const std::string& name, const std::string&, std::string& text, std::string& path) override
    {
        LPCVOID data = nullptr;
        UINT bytes = 0;
        // The parent data argument is null, so the handler cannot tell which file contains the
        // include. A handler that succeeds but returns no data counts as a failed load.
        if (FAILED(include_->Open(systemInclude ? D3DXINC_SYSTEM : D3DXINC_LOCAL, name.c_str(), nullptr, &data, &bytes)) || !data)
            return false;
        // The text is copied before Close, after which the handler may free its data. The explicit
        // length means the data needs no terminator.
        text.assign(static_cast<const char*>(data), bytes);
        include_->Close(data);
        // The handler reports no resolved location, so the name as written in the source stands in
        // for the path.
        path = name;
        return true;
    }

private:
    ID3DXInclude* include_;
};

// Hands text to the caller as a D3DX buffer. A null out means the caller does not want it, and
// empty text leaves a null buffer; both count as success.
HRESULT textBuffer(const std::string& text, LPD3DXBUFFER* out)
{
    if (!out) return S_OK;
    *out = nullptr;
    if (text.empty()) return S_OK;
    // The extra byte holds the terminator, so the caller can print the buffer as a C string.
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), out);
    if (FAILED(hr)) return hr;
    std::memcpy((*out)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return S_OK;
}

CompileOptions optionsFrom(const char* fileName, const D3DXMACRO* defines, DWORD flags)
{
    CompileOptions o;
    o.fileName = fileName;
    // The macro list ends at the first entry with a null Name, and a null list defines nothing. A
    // macro without a Definition is defined as empty text.
    for (const D3DXMACRO* m = defines; m && m->Name; ++m) o.defines.push_back({m->Name, m->Definition ? m->Definition : ""});
    o.flags = flags;
    return o;
}

// Shared by both effect entry points, which have already checked the arguments and cleared the
// outputs. It compiles, refuses an effect without passes, then builds the object and its shaders.
// The effect pointer is written only once the shaders exist, so a failure before that leaves it
// null.
HRESULT createEffect(IDirect3DDevice9* device, const std::string& source, const CompileOptions& options,
                     LPD3DXEFFECT* effect, LPD3DXBUFFER* errors)
{
    glow::effect::EffectDescription description;
    std::string diagnostics;
    if (!glow::effect::compileEffect(source, options, description, diagnostics)) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::MalformedInput,
                         "D3DXCreateEffect", "compilation failed");
        // A compiler that fails silently still yields a message here. The result of textBuffer is
        // ignored so that the caller sees the compile error rather than a buffer failure.
        textBuffer(diagnostics.empty() ? std::string("compilation failed\n") : diagnostics, errors);
        return D3DXERR_INVALIDDATA;
    }
    // An effect draws through its techniques' passes: without one it can only fail on every
    // frame, so it is refused here, where the caller shows the compiler's text.
    bool anyPass = false;
    // One pass in any technique is enough; techniques without passes are accepted beside it.
    for (const glow::effect::EffectTechnique& t : description.techniques) anyPass = anyPass || !t.passes.empty();
    if (!anyPass) {
        // The text follows the compiler's file(line,column) form, with (1,1) because no particular
        // source line is at fault. For an in-memory effect without techniques it begins
        // "memory(1,1): error X3093: the effect has no technique".
        std::string text = options.fileName + "(1,1): error X3093: " +
                           (description.techniques.empty() ? "the effect has no technique"
                                                           : "no technique of the effect has a pass") +
                           "; there is nothing to draw with\n";
        // The log gets the message without its final newline; the caller's buffer keeps it.
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::NotFound,
                         "D3DXCreateEffect", std::string_view(text).substr(0, text.size() - 1));
        // Earlier diagnostics go first, so warnings that may explain the missing passes are not
        // lost.
        textBuffer(diagnostics + text, errors);
        return D3DXERR_INVALIDDATA;
    }
    // The description is moved into the object and must not be read after this line.
    auto* object = new glow::effect::Effect(device, std::move(description));
    HRESULT hr = object->createShaders();
    if (FAILED(hr)) {
        // The object is reference counted, so it is given up through Release rather than delete.
        // The caller gets the failure code but no error text.
        object->Release();
        return hr;
    }
    *effect = object;
    // Callers print this text after a successful create too, to see the compiler's warnings.
    return textBuffer(diagnostics, errors);
}

}  // namespace

HRESULT WINAPI D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, const D3DXMACRO* defines,
                                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool,
                                         LPD3DXEFFECT* effect, LPD3DXBUFFER* compilationErrors)
{
    // Outputs are cleared before the arguments are checked, so an early return leaves no stale
    // pointer for the caller to release.
    if (compilationErrors) *compilationErrors = nullptr;
    if (!device || !srcFile || !effect) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::InvalidCall,
                         "D3DXCreateEffectFromFileA", "null device, file name or output");
        return D3DERR_INVALIDCALL;
    }
    *effect = nullptr;
    // A pool is refused outright instead of being ignored, since an effect created without it
    // would not share its parameters.
    if (pool) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::Unsupported,
                         "D3DXCreateEffectFromFileA", "effect pools are not supported");
        return E_NOTIMPL;
    }
    glow::kernel::InputFile file = glow::kernel::readInputFile(srcFile, glow::kernel::kEffectFile);
    if (!file) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::UnreadableFile,
                         "D3DXCreateEffectFromFileA", file.reason);
        // The Win32 code is wrapped as an HRESULT; code 2, file not found, becomes 0x80070002.
        return HRESULT_FROM_WIN32(file.win32Error());
    }
    // Only a reference into file, which must therefore stay alive until the compile is done.
    const std::string& source = file.bytes;
    // Running out of memory is turned into a result code here, so that this exception does not
    // cross the API boundary into the caller.
    try {
        CompileOptions options = optionsFrom(srcFile, defines, flags);
        // The options keep a pointer to this local loader, so it has to live until createEffect
        // returns.
        CallerIncludeLoader caller(include);
        if (include) options.includes = &caller;
        return createEffect(device, source, options, effect, compilationErrors);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Works like the file variant, but the source comes from the caller's memory and diagnostics name
// it "memory". The text is copied by its given length, so it needs no terminator.
HRESULT WINAPI D3DXCreateEffect(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataLen, const D3DXMACRO* defines,
                                LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                LPD3DXBUFFER* compilationErrors)
{
    if (compilationErrors) *compilationErrors = nullptr;
    if (!device || !srcData || !effect) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::InvalidCall,
                         "D3DXCreateEffect", "null device, source or output");
        return D3DERR_INVALIDCALL;
    }
    *effect = nullptr;
    if (pool) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::Unsupported,
                         "D3DXCreateEffect", "effect pools are not supported");
        return E_NOTIMPL;
    }
    try {
        CompileOptions options = optionsFrom("memory", defines, flags);
        CallerIncludeLoader caller(include);
        if (include) options.includes = &caller;
        return createEffect(device, std::string(static_cast<const char*>(srcData), srcDataLen), options, effect,
                            compilationErrors);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Compiles one function to shader tokens and needs no device. The token buffer is the only
// required output; the error text is optional.
HRESULT WINAPI D3DXCompileShader(LPCSTR srcData, UINT srcDataLen, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                 LPCSTR functionName, LPCSTR profile, DWORD flags, LPD3DXBUFFER* shader,
                                 LPD3DXBUFFER* errorMsgs, LPD3DXCONSTANTTABLE* constantTable)
{
    if (errorMsgs) *errorMsgs = nullptr;
    if (shader) *shader = nullptr;
    if (!srcData || !functionName || !profile || !shader) {
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::InvalidCall,
                         "D3DXCompileShader", "null source, function, profile or output");
        return D3DERR_INVALIDCALL;
    }
    // Asking for a table object fails the whole call before anything is compiled, so callers must
    // pass null here to get a shader.
    if (constantTable) {
        *constantTable = nullptr;
        glow::logFailure(glow::Area::D3dxEffect, glow::Reason::Unsupported,
                         "D3DXCompileShader", "constant-table objects are not supported; read the CTAB comment");
        return E_NOTIMPL;
    }
    try {
        CompileOptions options = optionsFrom("memory", defines, flags);
        CallerIncludeLoader caller(include);
        if (include) options.includes = &caller;
        glow::effect::CompiledShader compiled;
        std::string diagnostics;
        if (!glow::effect::compileSingleShader(std::string(srcData, srcDataLen), options, functionName, profile, compiled,
                                               diagnostics)) {
            // Passed on as it is, without the fallback text createEffect uses: if the compiler
            // said nothing, the caller's error buffer stays null.
            textBuffer(diagnostics, errorMsgs);
            return D3DXERR_INVALIDDATA;
        }
        // Buffer sizes are in bytes and each token takes four, so 10 tokens need 40 bytes.
        HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(compiled.tokens.size() * 4), shader);
        if (FAILED(hr)) return hr;
        std::memcpy((*shader)->GetBufferPointer(), compiled.tokens.data(), compiled.tokens.size() * 4);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
