// Tokens of the binary encoding: 16-bit token codes, little-endian counts and values.
// Every length is checked against what remains before it is trusted.
#include "x_tokens.h"

#include <d3dx9core.h>

#include <cstdio>
#include <cstring>

namespace glow::d3dx9::xfile {

namespace {

// The type codes from kFirstType to kLastType are contiguous because they index kTypeNames; kArray
// is the last of them and shares its value with kLastType.
enum BinaryToken : uint16_t {
    kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
    kOpenBrace = 10, kCloseBrace = 11, kOpenParen = 12, kCloseParen = 13, kOpenBracket = 14,
    kCloseBracket = 15, kOpenAngle = 16, kCloseAngle = 17, kDot = 18, kComma = 19, kSemicolon = 20,
    kTemplate = 31, kFirstType = 40, kArray = 52, kLastType = 52,
};

// Type keywords of template members, by token code 40..53.
constexpr const char* kTypeNames[] = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD",
                                      "SDWORD", "VOID", "STRING", "UNICODE", "CSTRING", "array"};

// A cursor over bytes it does not own, so the body must outlive the reader. Helpers return false
// and leave the cause in error_, which run turns into the final message.
class BinaryReader {
public:
    BinaryReader(std::span<const std::byte> body, unsigned floatBits) : body_(body), floatBits_(floatBits) {}

    // Tokens read before a failure stay in the vector. An empty body succeeds with no tokens.
    HRESULT run(std::vector<Token>& tokens, std::string& reason)
    {
        while (pos_ < body_.size()) {
            if (!next(tokens)) {
                // pos_ counts from the end of the header, so the header size is added to give a
                // position in the file. It points just past the last value read: an unknown code
                // at the very start is reported at kHeaderSize + 2.
                reason = error_ + " at byte " + std::to_string(pos_ + kHeaderSize);
                return D3DXERR_INVALIDDATA;
            }
        }
        return S_OK;
    }

private:
    template <typename T>
    bool read(T& value)
    {
        // pos_ never passes the end of the body, so the subtraction can't wrap. Comparing what is
        // left also avoids adding to pos_.
        if (body_.size() - pos_ < sizeof(T)) {
            error_ = "truncated token";
            return false;
        }
        // Values may lie at any alignment, hence the copy. Bytes are taken in the host's order,
        // which fits the format on a little-endian machine.
        std::memcpy(&value, body_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }

    bool readCount(uint32_t& count, std::size_t elementSize)
    {
        if (!read(count))
            return false;
        // Dividing what is left avoids the overflow that count * elementSize could cause. With 10
        // bytes left and 4-byte elements, at most 2 are accepted. elementSize must not be zero.
        if (count > (body_.size() - pos_) / elementSize) {
            error_ = "count " + std::to_string(count) + " runs past the end";
            return false;
        }
        return true;
    }

    bool readText(std::string& text)
    {
        uint32_t count = 0;
        if (!readCount(count, 1))
            return false;
        // The length comes from the count alone; no terminator is looked for.
        text.assign(reinterpret_cast<const char*>(body_.data() + pos_), count);
        pos_ += count;
        return true;
    }

    bool next(std::vector<Token>& tokens)
    {
        uint16_t code = 0;
        if (!read(code))
            return false;
        switch (code) {
        case kName:
        case kString: {
            Token token{code == kName ? TokenKind::Name : TokenKind::String, {}};
            if (!readText(token.text))
                return false;
            tokens.push_back(std::move(token));
            return true;
        }
        case kInteger: {
            uint32_t value = 0;
            if (!read(value))
                return false;
            // A double holds every 32-bit unsigned value exactly. The value is read as unsigned,
            // so all bits set gives 4294967295 and not -1.
            tokens.push_back({TokenKind::Integer, {}, static_cast<double>(value)});
            return true;
        }
        case kGuid: return guid(tokens);
        case kIntegerList: return integerList(tokens);
        case kFloatList: return floatList(tokens);
        case kOpenBrace: tokens.push_back({TokenKind::OpenBrace, {}}); return true;
        case kCloseBrace: tokens.push_back({TokenKind::CloseBrace, {}}); return true;
        case kOpenBracket: tokens.push_back({TokenKind::OpenBracket, {}}); return true;
        case kCloseBracket: tokens.push_back({TokenKind::CloseBracket, {}}); return true;
        case kComma: tokens.push_back({TokenKind::Comma, {}}); return true;
        case kSemicolon: tokens.push_back({TokenKind::Semicolon, {}}); return true;
        // These codes share one kind and carry no text, so the token does not tell which of them
        // it was.
        case kOpenParen: case kCloseParen: case kOpenAngle: case kCloseAngle: case kDot:
            tokens.push_back({TokenKind::Punctuation, {}});
            return true;
        case kTemplate: tokens.push_back({TokenKind::Template, "template"}); return true;
        default: break;
        }
        // The code's distance from kFirstType picks the keyword: 41 gives index 1, "DWORD".
        // Keywords become Name tokens just like identifiers, except "array", which has a kind of
        // its own.
        if (code >= kFirstType && code <= kLastType) {
            const char* typeName = kTypeNames[code - kFirstType];
            tokens.push_back({code == kArray ? TokenKind::Array : TokenKind::Name, typeName});
            return true;
        }
        error_ = "unknown token code " + std::to_string(code);
        return false;
    }

    // The first three fields are little-endian numbers and the last eight bytes are printed in
    // stored order, so leading bytes 78 56 34 12 print as 12345678. The text is 36 characters plus
    // the terminator, which fits the 40-byte buffer.
    bool guid(std::vector<Token>& tokens)
    {
        uint32_t d1 = 0;
        uint16_t d2 = 0, d3 = 0;
        uint8_t d4[8];
        if (!read(d1) || !read(d2) || !read(d3) || !read(d4))
            return false;
        char text[40];
        std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", d1, d2, d3, d4[0],
                      d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
        tokens.push_back({TokenKind::Guid, text});
        return true;
    }

    bool integerList(std::vector<Token>& tokens)
    {
        uint32_t count = 0;
        if (!readCount(count, 4))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value = 0;
            // The result can be ignored because readCount has already shown that all count values
            // are present.
            read(value);
            // A list becomes plain Integer tokens with no separators between them, and a count of
            // zero adds none.
            tokens.push_back({TokenKind::Integer, {}, static_cast<double>(value)});
        }
        return true;
    }

    bool floatList(std::vector<Token>& tokens)
    {
        uint32_t count = 0;
        // The element size follows the width given for the file: 4 bytes for 32-bit floats, 8 for
        // 64-bit ones. The same check lets the reads below go untested.
        if (!readCount(count, floatBits_ / 8))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            double value = 0;
            if (floatBits_ == 64) {
                read(value);
            } else {
                float single = 0;
                read(single);
                // Widening a float to double is exact, so both widths end up in the same token
                // field without loss.
                value = single;
            }
            tokens.push_back({TokenKind::Float, {}, value});
        }
        return true;
    }

    std::span<const std::byte> body_;
    unsigned floatBits_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// floatBits is expected to be 32 or 64; readCount divides by the byte size derived from it. Tokens
// are appended to whatever the vector already holds, and reason is written only on failure.
HRESULT tokenizeBinary(std::span<const std::byte> body, unsigned floatBits, std::vector<Token>& tokens,
                       std::string& reason)
{
    return BinaryReader(body, floatBits).run(tokens, reason);
}

}  // namespace glow::d3dx9::xfile
