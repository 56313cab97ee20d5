// The token stream shared by the text and binary encodings of X files: both tokenizers
// produce the same tokens, so one parser reads every encoding.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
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

// Each returns S_OK or D3DXERR_INVALIDDATA with the reason filled in.
HRESULT readHeader(std::span<const std::byte> file, XHeader& header, std::string& reason);
HRESULT tokenizeText(std::span<const std::byte> body, std::vector<Token>& tokens, std::string& reason);
HRESULT tokenizeBinary(std::span<const std::byte> body, unsigned floatBits, std::vector<Token>& tokens,
                       std::string& reason);
// Inflates the MSZIP blocks that follow the header of a compressed file into the body they encode.
HRESULT inflateMsZip(std::span<const std::byte> compressed, std::vector<std::byte>& body, std::string& reason);

}  // namespace glow::d3dx9::xfile
