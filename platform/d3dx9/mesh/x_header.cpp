// The X file header: magic, version, encoding and float size.
#include "d3dx9/mesh/x_tokens.h"

#include <d3dx9core.h>

#include <cstring>

namespace glow::d3dx9::xfile {

// Checks the fixed 16-byte header field by field, four characters each, and fills in the encoding
// and float size that readDocument uses to choose its token source. The first bad field ends the
// check with a reason, so the header is complete only on success.
HRESULT readHeader(std::span<const std::byte> file, XHeader& header, std::string& reason)
{
    if (file.size() < kHeaderSize) {
        reason = "file shorter than the 16-byte header";
        return D3DXERR_INVALIDDATA;
    }
    const char* text = reinterpret_cast<const char*>(file.data());
    if (std::memcmp(text, "xof ", 4) != 0) {
        reason = "missing 'xof ' magic";
        return D3DXERR_INVALIDDATA;
    }
    // The version only has to be four digits; its value is neither compared nor stored.
    for (int i = 4; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            reason = "malformed version in header";
            return D3DXERR_INVALIDDATA;
        }
    }
    // Tags are compared with their padding, so "txt" needs its trailing space.
    const std::string format(text + 8, 4);
    if (format == "txt ")
        header.encoding = Encoding::Text;
    else if (format == "bin ")
        header.encoding = Encoding::Binary;
    else if (format == "tzip")
        header.encoding = Encoding::CompressedText;
    else if (format == "bzip")
        header.encoding = Encoding::CompressedBinary;
    else {
        reason = "unknown format '" + format + "'";
        return D3DXERR_INVALIDDATA;
    }
    const std::string floats(text + 12, 4);
    if (floats == "0032")
        header.floatBits = 32;
    else if (floats == "0064")
        header.floatBits = 64;
    else {
        reason = "unknown float size '" + floats + "'";
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}

}  // namespace glow::d3dx9::xfile
