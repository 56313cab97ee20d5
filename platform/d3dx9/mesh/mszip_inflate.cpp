// MSZIP as compressed X files use it: after the header, the size of the whole uncompressed
// file (header included), then blocks of {uncompressed size, compressed size, "CK", deflate}.
// Each block may refer back into the previous block's output, so that output primes the
// next block's window.
#include "d3dx9/mesh/x_tokens.h"

#include <d3dx9core.h>

#include <zlib.h>

#include <cstring>

namespace glow::d3dx9::xfile {

namespace {

constexpr std::size_t kMaxBlock = 32768;
// Refuse declared sizes no model of ours comes near, before allocating anything for them.
constexpr uint32_t kMaxUncompressed = 256u << 20;

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~Inflater() { if (ok_) inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one raw deflate block of exactly outSize bytes, with the previous block as history.
    bool block(std::span<const std::byte> in, std::span<const std::byte> history, std::byte* out, std::size_t outSize)
    {
        if (!ok_ || inflateReset(&stream_) != Z_OK)
            return false;
        if (!history.empty() &&
            inflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(history.data()),
                                 static_cast<uInt>(history.size())) != Z_OK)
            return false;
        stream_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(in.data()));
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(outSize);
        const int status = inflate(&stream_, Z_FINISH);
        return (status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK) && stream_.avail_out == 0;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

HRESULT inflateMsZip(std::span<const std::byte> compressed, std::vector<std::byte>& body, std::string& reason)
{
    auto fail = [&reason](std::string why) {
        reason = std::move(why);
        return D3DXERR_INVALIDDATA;
    };
    uint32_t totalSize = 0;
    if (compressed.size() < 4)
        return fail("compressed file without its size field");
    std::memcpy(&totalSize, compressed.data(), 4);
    if (totalSize < kHeaderSize || totalSize > kMaxUncompressed)
        return fail("implausible uncompressed size " + std::to_string(totalSize));
    // Grown block by block, so a size field that lies costs nothing until data backs it.
    const std::size_t bodySize = totalSize - kHeaderSize;
    body.clear();

    Inflater inflater;
    std::size_t in = 4, out = 0, previousStart = 0;
    while (out < bodySize) {
        if (compressed.size() - in < 6)
            return fail("truncated block header");
        uint16_t rawSize = 0, packedSize = 0;
        std::memcpy(&rawSize, compressed.data() + in, 2);
        std::memcpy(&packedSize, compressed.data() + in + 2, 2);
        in += 4;
        if (packedSize < 2 || packedSize > compressed.size() - in)
            return fail("block runs past the end of the file");
        if (compressed[in] != std::byte{'C'} || compressed[in + 1] != std::byte{'K'})
            return fail("block without its CK signature");
        if (rawSize == 0 || rawSize > kMaxBlock || rawSize > bodySize - out)
            return fail("block size " + std::to_string(rawSize) + " out of range");
        body.resize(out + rawSize);
        const std::span<const std::byte> history(body.data() + previousStart, out - previousStart);
        if (!inflater.block(compressed.subspan(in + 2, packedSize - 2u), history, body.data() + out, rawSize))
            return fail("corrupt deflate data");
        previousStart = out;
        out += rawSize;
        in += packedSize;
    }
    return S_OK;
}

}  // namespace glow::d3dx9::xfile
