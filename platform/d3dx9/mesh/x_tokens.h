// The token stream shared by the text and binary encodings of X files: both tokenizers
// produce the same tokens, so one parser reads every encoding.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glow::d3dx9::xfile {

enum class TokenKind {
    Name,
    String,
    Integer,
    Float,
    Guid,
    OpenBrace,
    CloseBrace,
    OpenBracket,
    CloseBracket,
    Comma,
    Semicolon,
    Punctuation,  // . < > ( ) : only meaningful inside template declarations
    Template,
    Array,
};

struct Token {
    TokenKind kind;
    std::string text;    // names, strings, guid text
    double number = 0;   // integers and floats
};

// The 16-byte file header "xof MMmm" + format + float size.
enum class Encoding { Text, Binary, CompressedText, CompressedBinary };

struct XHeader {
    Encoding encoding;
    unsigned floatBits;  // 32 or 64
};

constexpr std::size_t kHeaderSize = 16;

// S_OK, or D3DXERR_INVALIDDATA with the reason filled in.
HRESULT readHeader(std::span<const std::byte> file, XHeader& header, std::string& reason);

// Hands out a body's tokens one at a time, so the tokens of a file are never all held at once.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    // Fills the next token and returns true; false at the end of the body or on a fault,
    // which error() then names (with the line or byte where it is).
    virtual bool next(Token& token) = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

std::unique_ptr<TokenSource> textTokens(std::span<const std::byte> body);
std::unique_ptr<TokenSource> binaryTokens(std::span<const std::byte> body, unsigned floatBits);

// Inflates the MSZIP blocks that follow the header of a compressed file into the body they encode.
HRESULT inflateMsZip(std::span<const std::byte> compressed, std::vector<std::byte>& body, std::string& reason);

}  // namespace glow::d3dx9::xfile
