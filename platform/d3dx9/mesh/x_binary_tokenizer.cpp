// Tokens of the binary encoding: 16-bit token codes, little-endian counts and values.
// Every length is checked against what remains before it is trusted.
#include "d3dx9/mesh/x_tokens.h"

#include <d3dx9core.h>

#include <cstdio>
#include <cstring>

namespace glow::d3dx9::xfile {

namespace {

// Codes as stored in the file. The type keywords form one unbroken range from kFirstType to
// kLastType, which scan turns into a subscript of kTypeNames; array is the last of them.
enum BinaryToken : uint16_t {
    kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
    kOpenBrace = 10, kCloseBrace = 11, kOpenParen = 12, kCloseParen = 13, kOpenBracket = 14,
    kCloseBracket = 15, kOpenAngle = 16, kCloseAngle = 17, kDot = 18, kComma = 19, kSemicolon = 20,
    kTemplate = 31, kFirstType = 40, kArray = 52, kLastType = 52,
};

// Type keywords of template members, by token code 40..53.
constexpr const char* kTypeNames[] = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD",
                                      "SDWORD", "VOID", "STRING", "UNICODE", "CSTRING", "array"};

// Reads tokens strictly forward from a body it does not own, so those bytes must outlive the
// reader. Between calls it is either at a token code or, while listLeft_ is above zero, inside a
// number list whose elements carry no codes of their own.
class BinaryReader : public TokenSource {
public:
    // floatBits should be 32 or 64. Only for these does the element size used to check a float
    // list, floatBits / 8, equal the number of bytes listElement reads.
    BinaryReader(std::span<const std::byte> body, unsigned floatBits) : body_(body), floatBits_(floatBits) {}

    bool next(Token& token) override
    {
        // The first error is final: later calls keep returning false, since after a bad token the
        // position no longer marks a token start.
        if (!error_.empty())
            return false;
        token.text.clear();
        token.number = 0;
        // Must come before the end check and the scan, because inside a list the next bytes are a
        // value and not a token code.
        if (listLeft_ > 0)
            return listElement(token);
        if (pos_ >= body_.size())
            return false;
        if (!scan(token)) {
            // Adding the header size makes the offset count from the start of the file instead of
            // the body. It tells where reading stopped, which for an unknown code is just after
            // its two bytes.
            error_ += " at byte " + std::to_string(pos_ + kHeaderSize);
            return false;
        }
        return true;
    }

private:
    template <typename T>
    bool read(T& value)
    {
        // pos_ never exceeds the body size, so the subtraction cannot wrap. Copying with memcpy
        // matters because values in the body may sit at unaligned offsets.
        if (body_.size() - pos_ < sizeof(T)) {
            error_ = "truncated token";
            return false;
        }
        std::memcpy(&value, body_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }

    bool readCount(uint32_t& count, std::size_t elementSize)
    {
        if (!read(count))
            return false;
        // Dividing the remaining bytes, rather than multiplying the count, keeps a huge count from
        // overflowing and slipping through. With 10 bytes left and 4-byte elements, at most 2 are
        // accepted.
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
        // The text is length-prefixed without a terminator, so the count alone decides where it
        // ends. A count of zero gives an empty text.
        text.assign(reinterpret_cast<const char*>(body_.data() + pos_), count);
        pos_ += count;
        return true;
    }

    bool scan(Token& token)
    {
        uint16_t code = 0;
        if (!read(code))
            return false;
        switch (code) {
        case kName:
        case kString:
            token.kind = code == kName ? TokenKind::Name : TokenKind::String;
            return readText(token.text);
        case kInteger: {
            uint32_t value = 0;
            if (!read(value))
                return false;
            token.kind = TokenKind::Integer;
            // A double holds every 32-bit unsigned value exactly, so integers and floats can share
            // one field without loss.
            token.number = static_cast<double>(value);
            return true;
        }
        case kGuid: return guid(token);
        case kIntegerList: return startList(token, TokenKind::Integer, 4);
        case kFloatList: return startList(token, TokenKind::Float, floatBits_ / 8);
        case kOpenBrace: token.kind = TokenKind::OpenBrace; return true;
        case kCloseBrace: token.kind = TokenKind::CloseBrace; return true;
        case kOpenBracket: token.kind = TokenKind::OpenBracket; return true;
        case kCloseBracket: token.kind = TokenKind::CloseBracket; return true;
        case kComma: token.kind = TokenKind::Comma; return true;
        case kSemicolon: token.kind = TokenKind::Semicolon; return true;
        // These are folded into one kind with no text, so a consumer can skip them but cannot tell
        // them apart.
        case kOpenParen: case kCloseParen: case kOpenAngle: case kCloseAngle: case kDot:
            token.kind = TokenKind::Punctuation;
            return true;
        case kTemplate: token.kind = TokenKind::Template; token.text = "template"; return true;
        default: break;
        }
        if (code >= kFirstType && code <= kLastType) {
            // Type keywords come out as plain names, so code 42 gives a Name with text FLOAT, just
            // as if the file had spelled it out. Only array has a kind of its own.
            token.kind = code == kArray ? TokenKind::Array : TokenKind::Name;
            token.text = kTypeNames[code - kFirstType];
            return true;
        }
        error_ = "unknown token code " + std::to_string(code);
        return false;
    }

    bool guid(Token& token)
    {
        uint32_t d1 = 0;
        uint16_t d2 = 0, d3 = 0;
        uint8_t d4[8];
        // The fields are read one by one in file order; d4 is an array, so its read takes all 8
        // bytes at once.
        if (!read(d1) || !read(d2) || !read(d3) || !read(d4))
            return false;
        // The formatted text takes 36 characters and a terminator, so 40 bytes are enough. It has
        // upper-case digits and no angle brackets, which matters when comparing it with other
        // text.
        char text[40];
        std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", d1, d2, d3, d4[0],
                      d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
        token.kind = TokenKind::Guid;
        token.text = text;
        return true;
    }

    // A list's count is checked against the body once; its elements then come one per call.
    // An empty list gives no token, so the next one is read in its place.
    bool startList(Token& token, TokenKind kind, std::size_t elementSize)
    {
        uint32_t count = 0;
        if (!readCount(count, elementSize))
            return false;
        listKind_ = kind;
        listLeft_ = count;
        if (count > 0)
            return listElement(token);
        return pos_ < body_.size() ? scan(token) : false;
    }

    bool listElement(Token& token)
    {
        // Called only with listLeft_ above zero; otherwise the unsigned count would wrap.
        --listLeft_;
        token.kind = listKind_;
        if (listKind_ == TokenKind::Integer) {
            uint32_t value = 0;
            // The result can be ignored because readCount has already made sure that the whole
            // list fits, and nothing else moves pos_ until the list is used up.
            read(value);
            token.number = static_cast<double>(value);
        } else if (floatBits_ == 64) {
            read(token.number);
        } else {
            float single = 0;
            read(single);
            token.number = single;
        }
        return true;
    }

    std::span<const std::byte> body_;
    unsigned floatBits_;
    std::size_t pos_ = 0;
    TokenKind listKind_ = TokenKind::Integer;
    // Elements of the current list not yet handed out; zero means the next bytes are a token code.
    uint32_t listLeft_ = 0;
};

}  // namespace

// The returned source keeps only a view of body, so the caller must hold the bytes for as long as
// it reads tokens.
std::unique_ptr<TokenSource> binaryTokens(std::span<const std::byte> body, unsigned floatBits)
{
    return std::make_unique<BinaryReader>(body, floatBits);
}

}  // namespace glow::d3dx9::xfile
