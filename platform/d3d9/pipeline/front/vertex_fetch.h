// Vertex fetch: the layout of a vertex from a declaration or an FVF code, and reading
// vertices from the streams into the input registers of a vertex program batch.
#pragma once

#include "d3d9/pipeline/device_state.h"
#include "d3d9/shader/vm/vm.h"

#include <d3d9types.h>

#include <cstdint>
#include <span>
#include <vector>

namespace glow::d3d9 {

struct VertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = D3DDECLTYPE_FLOAT4;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
};

struct VertexLayout {
    std::vector<VertexElement> elements;
};

// Both fail with D3DERR_INVALIDCALL (logged) for codes or types the device cannot read.
HRESULT layoutFromFvf(DWORD fvf, VertexLayout& out);
HRESULT layoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& declaration,
                              VertexLayout& out);

// Bytes one element of the type occupies; 0 for unknown types.
uint32_t declTypeSize(uint8_t type);

// Decodes one element to four floats (absent components read 0, 0, 0, 1).
void decodeElement(uint8_t type, const std::byte* source, float out[4]);

// The x of the layout's (usage, 0) element for each vertex of `vertexIndices`, read from
// the streams without a program (the fixed-function point size). False, `out` empty, when
// the layout has no such element; D3DERR_INVALIDCALL (logged) when a vertex lies past its
// stream.
HRESULT readElementX(const VertexLayout& layout, uint8_t usage, const StreamBinding (&streams)[kStreamCount],
                     std::span<const uint32_t> vertexIndices, std::vector<float>& out);

// The streams and the program inputs they feed, checked once per draw.
class VertexFetcher {
public:
    // Matches elements to the program's declared inputs by usage and usage index.
    HRESULT prepare(const VertexLayout& layout, const shader::ProgramInfo& program,
                    const StreamBinding (&streams)[kStreamCount]);

    // The largest vertex index every stream can supply, or -1 when none can.
    int64_t lastReadableVertex() const { return lastVertex_; }

    // Fills the inputs of lanes [0, count) with the vertices named by `vertexIndices`
    // (already checked against lastReadableVertex). Elements no input declares are skipped;
    // declared inputs without an element read (0, 0, 0, 1).
    void fetch(const uint32_t* vertexIndices, unsigned count, shader::Batch& batch) const;

private:
    struct Feed {
        const std::byte* base = nullptr;   // data + offset + element offset
        uint32_t stride = 0;
        uint8_t type = 0;
        uint8_t slot = 0;
    };
    std::vector<Feed> feeds_;
    std::vector<uint8_t> defaultSlots_;
    int64_t lastVertex_ = -1;
};

}  // namespace glow::d3d9
