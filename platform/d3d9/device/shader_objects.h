// Vertex declarations and shader objects: what the program hands the device for its
// vertex layout and programs.
#pragma once

#include "d3d9/device/resource.h"

#include <memory>
#include <vector>

namespace glow::d3d9::shader {
class Program;
}

namespace glow::d3d9::device {

class VertexDeclaration final : public Child<IDirect3DVertexDeclaration9> {
public:
    // Validates the elements (up to and including the end marker).
    static HRESULT create(Device* device, const D3DVERTEXELEMENT9* elements, VertexDeclaration** result);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(GetDeclaration)(D3DVERTEXELEMENT9* elements, UINT* count) override;

    // Without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }

private:
    explicit VertexDeclaration(Device* device) : Child(device) {}
    std::vector<D3DVERTEXELEMENT9> elements_;
};

// The elements an FVF code stands for, in stream 0; false for codes the device refuses.
bool declarationFromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& elements);

template <class Interface>
class ShaderObject final : public Child<Interface> {
public:
    ShaderObject(Device* device, std::vector<DWORD> tokens, std::shared_ptr<const shader::Program> program)
        : Child<Interface>(device), tokens_(std::move(tokens)), program_(std::move(program))
    {
    }

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(GetFunction)(void* data, UINT* size) override;

    const shader::Program* program() const { return program_.get(); }

private:
    std::vector<DWORD> tokens_;
    std::shared_ptr<const shader::Program> program_;
};

using VertexShader = ShaderObject<IDirect3DVertexShader9>;
using PixelShader = ShaderObject<IDirect3DPixelShader9>;

}  // namespace glow::d3d9::device
