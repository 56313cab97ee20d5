/*
 * Turns vertex layouts and raw stream bytes into the float registers a vertex program reads. An
 * FVF code or a declaration becomes the same element list, which VertexFetcher::prepare matches
 * against the program's inputs and reduces to base pointers, strides and one highest readable
 * index. VertexFetcher::fetch then decodes batch after batch with no bounds test of its own, so it
 * relies on a successful prepare and on indices checked against that limit. readElementX goes
 * straight from layout to streams and tests each vertex itself. Both paths depend on declTypeSize
 * and decodeElement agreeing on how many bytes a type takes.
 */
#include "d3d9/pipeline/front/vertex_fetch.h"

#include "d3d9/pipeline/formats/half_float.h"
#include "d3d9/pipeline/log.h"
#include "log/log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace glow::d3d9 {
namespace {

// Copies the bytes instead of casting the pointer, because stream offsets and strides need not
// leave p aligned for T.
template <typename T>
T load(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void setVector(float out[4], float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// The clamp is for -32768, which would give about -1.00003; it and -32767 both read as -1.
float snorm16(int16_t v) { return std::max(float(v) / 32767.0f, -1.0f); }

// Shifting left by 22 drops everything above bit 9 and puts bit 9 in the sign position; the shift
// back extends the sign. 0x3FF becomes -1 and reads -1/511, while 0x200 becomes -512 and is
// clamped to -1.
float snorm10(uint32_t bits) {
    int32_t v = int32_t(bits << 22) >> 22;
    return std::max(float(v) / 511.0f, -1.0f);
}

// Appends an element of stream 0 at the running offset and moves the offset past it. Elements are
// packed without gaps, so the order of the calls is the order in memory.
void add(VertexLayout& layout, uint16_t& offset, uint8_t type, uint8_t usage, uint8_t index) {
    layout.elements.push_back({0, offset, type, usage, index});
    offset = uint16_t(offset + declTypeSize(type));
}

}  // namespace

// A size of 0 doubles as the mark of an unreadable type, which layoutFromDeclaration refuses. A
// type added here needs a case in decodeElement that reads exactly this many bytes, since the
// bounds checks trust this number.
uint32_t declTypeSize(uint8_t type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

void decodeElement(uint8_t type, const std::byte* p, float out[4]) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: setVector(out, load<float>(p), 0, 0, 1); return;
    case D3DDECLTYPE_FLOAT2: setVector(out, load<float>(p), load<float>(p + 4), 0, 1); return;
    case D3DDECLTYPE_FLOAT3:
        setVector(out, load<float>(p), load<float>(p + 4), load<float>(p + 8), 1);
        return;
    case D3DDECLTYPE_FLOAT4: std::memcpy(out, p, 16); return;
    case D3DDECLTYPE_D3DCOLOR: {
        // Bytes in memory are b, g, r, a.
        auto c = [&](int i) { return float(uint8_t(p[i])) / 255.0f; };
        // Reorders to r, g, b, a: the bytes 00 80 FF FF give (1, 0.502, 0, 1).
        setVector(out, c(2), c(1), c(0), c(3));
        return;
    }
    // Not normalized: a byte of 200 reads as 200.0, unlike UBYTE4N below.
    case D3DDECLTYPE_UBYTE4:
        setVector(out, float(uint8_t(p[0])), float(uint8_t(p[1])), float(uint8_t(p[2])),
                  float(uint8_t(p[3])));
        return;
    case D3DDECLTYPE_UBYTE4N:
        for (int i = 0; i < 4; ++i) out[i] = float(uint8_t(p[i])) / 255.0f;
        return;
    case D3DDECLTYPE_SHORT2:
        setVector(out, float(load<int16_t>(p)), float(load<int16_t>(p + 2)), 0, 1);
        return;
    case D3DDECLTYPE_SHORT4:
        for (int i = 0; i < 4; ++i) out[i] = float(load<int16_t>(p + 2 * i));
        return;
    case D3DDECLTYPE_SHORT2N:
        setVector(out, snorm16(load<int16_t>(p)), snorm16(load<int16_t>(p + 2)), 0, 1);
        return;
    case D3DDECLTYPE_SHORT4N:
        for (int i = 0; i < 4; ++i) out[i] = snorm16(load<int16_t>(p + 2 * i));
        return;
    case D3DDECLTYPE_USHORT2N:
        setVector(out, float(load<uint16_t>(p)) / 65535.0f, float(load<uint16_t>(p + 2)) / 65535.0f,
                  0, 1);
        return;
    case D3DDECLTYPE_USHORT4N:
        for (int i = 0; i < 4; ++i) out[i] = float(load<uint16_t>(p + 2 * i)) / 65535.0f;
        return;
    case D3DDECLTYPE_UDEC3: {
        uint32_t v = load<uint32_t>(p);
        // Three unsigned 10-bit fields kept as whole numbers from 0 to 1023; the top two bits are
        // ignored.
        setVector(out, float(v & 1023), float((v >> 10) & 1023), float((v >> 20) & 1023), 1);
        return;
    }
    case D3DDECLTYPE_DEC3N: {
        uint32_t v = load<uint32_t>(p);
        // The shifted values need no mask, as snorm10 discards the bits above the lowest ten.
        setVector(out, snorm10(v), snorm10(v >> 10), snorm10(v >> 20), 1);
        return;
    }
    case D3DDECLTYPE_FLOAT16_2:
        setVector(out, halfToFloat(load<uint16_t>(p)), halfToFloat(load<uint16_t>(p + 2)), 0, 1);
        return;
    case D3DDECLTYPE_FLOAT16_4:
        for (int i = 0; i < 4; ++i) out[i] = halfToFloat(load<uint16_t>(p + 2 * i));
        return;
    default: setVector(out, 0, 0, 0, 1); return;
    }
}

// Walks the FVF flags in the fixed order their data has in a vertex, so the blocks below must not
// be reordered. XYZ, DIFFUSE and one two-float texture set land at offsets 0, 12 and 16. A refusal
// can leave out partly filled.
HRESULT layoutFromFvf(DWORD fvf, VertexLayout& out) {
    out.elements.clear();
    uint16_t offset = 0;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
    case 0: break;
    case D3DFVF_XYZ: add(out, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    // Gets its own usage because these positions are already transformed; prepare falls back to it
    // for a program that asks for POSITION.
    case D3DFVF_XYZRHW: add(out, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(out, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    default: {
        if (position < D3DFVF_XYZB1 || position > D3DFVF_XYZB5 || (position & 1))
            return refuse(Reason::UnsupportedFormat,
                          "FVF position type " + std::to_string(position) + " is not supported");
        add(out, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The XYZB codes go up in steps of two, so XYZB3 (10) gives (10 - 6) / 2 + 1 = 3 betas.
        // With a LASTBETA flag the third holds four packed indices, leaving two float weights.
        unsigned betas = (position - D3DFVF_XYZB1) / 2 + 1;
        bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        unsigned weights = lastIsIndices ? betas - 1 : betas;
        if (weights > 0)
            add(out, offset, uint8_t(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastIsIndices)
            add(out, offset,
                (fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                D3DDECLUSAGE_BLENDINDICES, 0);
        break;
    }
    }
    if (fvf & D3DFVF_NORMAL) add(out, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(out, offset, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(out, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(out, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    unsigned texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15. Stopping at 8 also keeps the shift below within the
    // 32-bit code, the last one being 16 + 2 * 7 = 30.
    if (texCount > 8) return refuse(Reason::LimitExceeded, "FVF names more than 8 texture coordinate sets");
    for (unsigned i = 0; i < texCount; ++i) {
        // Each set has a two-bit size code whose values are not in order of size: 0 means two
        // floats, 1 three, 2 four and 3 one. kTypes is indexed by that code.
        unsigned format = (fvf >> (16 + 2 * i)) & 3;
        static constexpr uint8_t kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                              D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        add(out, offset, kTypes[format], D3DDECLUSAGE_TEXCOORD, uint8_t(i));
    }
    return S_OK;
}

// Offsets are taken as the declaration gives them, so gaps and overlaps are kept. The first
// unreadable element ends the work, with the earlier ones still in out.
HRESULT layoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& declaration,
                              VertexLayout& out) {
    out.elements.clear();
    for (const D3DVERTEXELEMENT9& e : declaration) {
        // The end marker has to be caught before the checks below, which would refuse its unused
        // type.
        if (e.Stream == 0xFF) break;
        // prepare and readElementX index the stream array with this number without testing it
        // again.
        if (e.Stream >= kStreamCount) return refuse(Reason::InvalidCall,
                                                    "vertex element names stream " + std::to_string(e.Stream));
        if (declTypeSize(e.Type) == 0)
            return refuse(Reason::Unsupported, "vertex element type " + std::to_string(e.Type) + " is not supported");
        if (e.Method != D3DDECLMETHOD_DEFAULT)
            return refuse(Reason::Unsupported,
                          "vertex element method " + std::to_string(e.Method) + " is not supported");
        out.elements.push_back({e.Stream, e.Offset, e.Type, e.Usage, e.UsageIndex});
    }
    return S_OK;
}

// Uses the first matching element only. On failure out keeps the values read before the bad
// vertex.
HRESULT readElementX(const VertexLayout& layout, uint8_t usage, const StreamBinding (&streams)[kStreamCount],
                     std::span<const uint32_t> vertexIndices, std::vector<float>& out) {
    out.clear();
    for (const VertexElement& e : layout.elements) {
        if (e.usage != usage || e.usageIndex != 0) continue;
        const StreamBinding& s = streams[e.stream];
        const uint64_t bytes = declTypeSize(e.type);
        for (uint32_t index : vertexIndices) {
            // Worked out in 64 bits so that a large index times the stride cannot wrap and pass
            // the test. With stride 16, element offset 12 and index 3, a FLOAT1 starts at 60 and
            // needs a stream of 64 bytes.
            const uint64_t at = uint64_t(s.offset) + e.offset + uint64_t(index) * s.stride;
            if (!s.data || bytes == 0 || at + bytes > s.size)
                return refuse(Reason::InvalidCall,
                              "draw reads vertex " + std::to_string(index) + " past the end of a vertex stream");
            float value[4];
            decodeElement(e.type, s.data + at, value);
            out.push_back(value[0]);
        }
        return S_OK;
    }
    // S_FALSE counts as success for SUCCEEDED and FAILED, so a caller must compare the result to
    // tell a missing element apart.
    return S_FALSE;
}

// Rebuilds all state for one draw. The feeds keep raw pointers into the streams, so that memory
// must stay in place until the last fetch. After a failure the feeds are incomplete and must not
// be used.
HRESULT VertexFetcher::prepare(const VertexLayout& layout, const shader::ProgramInfo& program,
                               const StreamBinding (&streams)[kStreamCount]) {
    feeds_.clear();
    defaultSlots_.clear();
    // Starts without a limit and each feed can only lower it; a program that reads no elements
    // leaves every index allowed.
    lastVertex_ = INT64_MAX;
    for (const shader::InputDecl& input : program.inputs) {
        if (input.kind != shader::InputKind::Attribute) continue;
        auto match = std::find_if(layout.elements.begin(), layout.elements.end(),
                                  [&](const VertexElement& e) {
                                      return e.usage == input.usage && e.usageIndex == input.usageIndex;
                                  });
        // A pre-transformed position also feeds a program that asks for POSITION.
        if (match == layout.elements.end() && input.usage == D3DDECLUSAGE_POSITION)
            match = std::find_if(layout.elements.begin(), layout.elements.end(), [&](const VertexElement& e) {
                return e.usage == D3DDECLUSAGE_POSITIONT && e.usageIndex == input.usageIndex;
            });
        if (match == layout.elements.end()) {
            // Remembered rather than dropped, because fetch must still give the register its
            // default.
            defaultSlots_.push_back(input.slot);
            continue;
        }
        const StreamBinding& stream = streams[match->stream];
        if (!stream.data) return refuse(Reason::WrongState,
                                        "stream " + std::to_string(match->stream) + " has no vertex buffer");
        if (stream.frequency != 1)
            return refuse(Reason::Unsupported,
                          "stream frequency " + std::to_string(stream.frequency) + " (instancing) is not supported");
        // need is where the element of vertex 0 ends. For a 100-byte stream, element offset 12,
        // FLOAT2 and stride 24, need is 20 and the last vertex is (100 - 20) / 24 = 3, which ends
        // at byte 92.
        uint64_t start = uint64_t(stream.offset) + match->offset;
        uint64_t need = start + declTypeSize(match->type);
        int64_t last = -1;
        // Guards the unsigned subtraction; when not even vertex 0 fits, last stays -1. A stride of
        // 0 reads the same element for every index, so it sets no limit and must not reach the
        // division.
        if (need <= stream.size)
            last = stream.stride == 0 ? INT64_MAX : int64_t((stream.size - need) / stream.stride);
        lastVertex_ = std::min(lastVertex_, last);
        feeds_.push_back({stream.data + start, stream.stride, match->type, input.slot});
    }
    return S_OK;
}

// Decodes one vertex at a time but stores by component and then lane, the layout of the batch
// registers. Lanes from count on are left untouched.
void VertexFetcher::fetch(const uint32_t* vertexIndices, unsigned count, shader::Batch& batch) const {
    for (const Feed& feed : feeds_) {
        shader::LaneVec& reg = batch.inputs[feed.slot];
        for (unsigned lane = 0; lane < count; ++lane) {
            float v[4];
            decodeElement(feed.type, feed.base + size_t(vertexIndices[lane]) * feed.stride, v);
            for (int c = 0; c < 4; ++c) reg.v[c][lane] = v[c];
        }
    }
    // Written for every batch, since a register left alone would not have the w of 1 that a
    // missing element reads as.
    for (uint8_t slot : defaultSlots_) {
        shader::LaneVec& reg = batch.inputs[slot];
        for (unsigned lane = 0; lane < count; ++lane) {
            reg.v[0][lane] = reg.v[1][lane] = reg.v[2][lane] = 0;
            reg.v[3][lane] = 1;
        }
    }
}

}  // namespace glow::d3d9
