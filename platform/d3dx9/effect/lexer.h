// The lexer: source text to tokens. Bad input becomes an Error token with its range, so the
// preprocessor and parser report it at the right place and go on.
#pragma once

#include "d3dx9/effect/diagnostics.h"

#include <string>
#include <string_view>
#include <vector>

namespace glow::effect {

enum class TokenKind { Identifier, Integer, Float, String, Punct, Error, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // spelling; for strings the contents without quotes
    SourceLocation where;
    int length = 0;            // characters in the source, for ranges
    bool startsLine = false;   // first token on its line (directives start with '#')
    bool spaceBefore = false;  // whitespace precedes it (function-like macro definitions)

    bool is(std::string_view punct) const { return kind == TokenKind::Punct && text == punct; }
    bool isIdent(std::string_view name) const { return kind == TokenKind::Identifier && text == name; }
};

// Splits one file into tokens; the last token is End.
std::vector<Token> tokenize(std::string_view source, int file);

}  // namespace glow::effect
