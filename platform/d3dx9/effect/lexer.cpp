/*
 * Turns one file's text into a token list in a single forward pass. The loop in run() alternates
 * between skipping blanks and comments and lexing one token by its first character, until the text
 * ends. Both halves share one cursor and the line bookkeeping, so whatever passes a line break in
 * blanks or comments must also update the line count. Malformed text does not stop the pass: it
 * yields an Error token and lexing resumes after it.
 */
#include "d3dx9/effect/lexer.h"

#include <array>
#include <cctype>

namespace glow::effect {
namespace {

// Longest first, so "<<=" wins over "<<" and "<".
constexpr std::array<std::string_view, 26> kMultiCharPuncts = {
    "<<=", ">>=", "...", "++", "--", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>",
    "+=",  "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "##", "::", "->", "<%", "%>"};
constexpr std::string_view kSingleCharPuncts = "+-*/%&|^~!=<>?:;,.()[]{}#\\@";

// Good for one run: the cursor starts at the beginning and is never rewound. The source is held as
// a view, so it must outlive the lexer.
class Lexer {
public:
    Lexer(std::string_view source, int file) : src_(source), file_(file) {}

    std::vector<Token> run()
    {
        std::vector<Token> out;
        bool lineStart = true;
        for (;;) {
            // lineStart is only ever raised in here and is lowered after each token, so it still
            // holds when several blank lines or comments precede a token.
            bool space = skipSpaceAndComments(lineStart);
            Token t;
            t.where = {file_, line_, column()};
            t.startsLine = lineStart;
            t.spaceBefore = space;
            size_t begin = pos_;
            if (pos_ >= src_.size()) {
                t.kind = TokenKind::End;
                out.push_back(std::move(t));
                return out;
            }
            if (peek() == '"' && followsInclude(out)) lexHeaderName(t);
            else lexOne(t);
            // Measured from the cursor because text can differ from the source: 1.5f has length 4
            // but text "1.5", and a string's text lacks its quotes.
            t.length = static_cast<int>(pos_ - begin);
            lineStart = false;
            out.push_back(std::move(t));
        }
    }

private:
    // One-based and counted in bytes, so a tab advances it by one.
    int column() const { return static_cast<int>(pos_ - lineBegin_) + 1; }
    // Past the end this gives '\0', which is no digit, letter or quote, so scanning loops built on
    // it stop there without a bounds check.
    char peek(size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }

    // Call only after pos_ has moved past the '\n'; the new line's columns are counted from pos_.
    void newline()
    {
        ++line_;
        lineBegin_ = pos_;
    }

    // Returns whether any whitespace or comment was skipped; sets lineStart on a newline.
    bool skipSpaceAndComments(bool& lineStart)
    {
        bool skipped = false;
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                ++pos_;
                newline();
                lineStart = true;
            } else if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
                // lineStart stays as it was, so a directive continued this way remains one logical
                // line while line_ still counts the physical ones.
                pos_ += peek(1) == '\r' ? 3 : 2;  // line continuation
                newline();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && peek(1) == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
            } else if (c == '/' && peek(1) == '*') {
                pos_ += 2;
                while (pos_ < src_.size() && !(src_[pos_] == '*' && peek(1) == '/')) {
                    // Counts the line without raising lineStart: a token after a multi-line
                    // comment is not first on its line unless it already would have been.
                    if (src_[pos_] == '\n') {
                        ++pos_;
                        newline();
                    } else {
                        ++pos_;
                    }
                }
                pos_ = pos_ < src_.size() ? pos_ + 2 : pos_;
            } else {
                break;
            }
            skipped = true;
        }
        return skipped;
    }

    // Needs pos_ inside the source. Every branch consumes at least one character, which is what
    // lets run() reach the end.
    void lexOne(Token& t)
    {
        char c = peek();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = pos_;
            while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_') ++pos_;
            t.kind = TokenKind::Identifier;
            t.text = std::string(src_.substr(b, pos_ - b));
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            lexNumber(t);
        } else if (c == '"') {
            lexString(t);
        } else {
            lexPunct(t);
        }
    }

    void lexNumber(Token& t)
    {
        size_t b = pos_;
        bool isFloat = false;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            pos_ += 2;
            while (std::isxdigit(static_cast<unsigned char>(peek()))) ++pos_;
        } else {
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
            if (peek() == '.') {
                isFloat = true;
                ++pos_;
                while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
            }
            if (peek() == 'e' || peek() == 'E') {
                // An exponent needs a digit. For "2e+x" the cursor returns to the 'e', the suffix
                // loop rejects it, and the result is an Error token "2e" followed by '+' and 'x'.
                size_t save = pos_;
                ++pos_;
                if (peek() == '+' || peek() == '-') ++pos_;
                if (std::isdigit(static_cast<unsigned char>(peek()))) {
                    isFloat = true;
                    while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
                } else {
                    pos_ = save;
                }
            }
        }
        // Taken before the suffixes, so "1f" becomes a Float with text "1". In "0x1F" the F was
        // already consumed as a hex digit and does not make it a float.
        t.text = std::string(src_.substr(b, pos_ - b));
        // Suffixes: f/F/h/H mark floats, u/U/l/L integers.
        while (std::isalpha(static_cast<unsigned char>(peek()))) {
            char s = peek();
            if (s == 'f' || s == 'F' || s == 'h' || s == 'H') isFloat = true;
            else if (s != 'u' && s != 'U' && s != 'l' && s != 'L') {
                // "1x" is not a number: report the whole run as one bad token.
                while (std::isalnum(static_cast<unsigned char>(peek()))) ++pos_;
                t.kind = TokenKind::Error;
                t.text = std::string(src_.substr(b, pos_ - b));
                return;
            }
            ++pos_;
        }
        t.kind = isFloat ? TokenKind::Float : TokenKind::Integer;
    }

    // `#include "a\b.fxh"` names a file, not a string: backslashes are path separators there,
    // not escapes.
    static bool followsInclude(const std::vector<Token>& out)
    {
        // The '#' must open its line and "include" must sit on that same logical line; otherwise
        // the quote starts an ordinary string.
        size_t n = out.size();
        return n >= 2 && out[n - 1].isIdent("include") && !out[n - 1].startsLine && out[n - 2].is("#") &&
               out[n - 2].startsLine;
    }

    void lexHeaderName(Token& t)
    {
        size_t b = ++pos_;
        while (pos_ < src_.size() && src_[pos_] != '"' && src_[pos_] != '\n') ++pos_;
        // The scan stops before the newline, so an unclosed name costs only the rest of its line.
        // The message replaces the text, while the token's length still covers the range.
        if (peek() != '"') {
            t.kind = TokenKind::Error;
            t.text = "unterminated file name";
            return;
        }
        t.kind = TokenKind::String;
        t.text = std::string(src_.substr(b, pos_ - b));
        ++pos_;
    }

    void lexString(Token& t)
    {
        ++pos_;
        std::string value;
        while (pos_ < src_.size() && src_[pos_] != '"' && src_[pos_] != '\n') {
            if (src_[pos_] == '\\' && pos_ + 1 < src_.size()) {
                char e = src_[pos_ + 1];
                // Any character other than n or t stands for itself, so \" puts a quote in the
                // value without ending the string.
                value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                pos_ += 2;
            } else {
                value += src_[pos_++];
            }
        }
        if (peek() != '"') {
            t.kind = TokenKind::Error;
            t.text = "unterminated string";
            return;
        }
        ++pos_;
        t.kind = TokenKind::String;
        t.text = std::move(value);
    }

    void lexPunct(Token& t)
    {
        for (std::string_view p : kMultiCharPuncts) {
            // substr clamps at the end of the source, so a shorter remainder simply compares
            // unequal.
            if (src_.substr(pos_, p.size()) == p) {
                pos_ += p.size();
                t.kind = TokenKind::Punct;
                t.text = std::string(p);
                return;
            }
        }
        char c = src_[pos_++];
        t.text = std::string(1, c);
        // An unknown character becomes a one-character Error token, and lexing goes on with the
        // next one.
        t.kind = kSingleCharPuncts.find(c) != std::string_view::npos ? TokenKind::Punct : TokenKind::Error;
    }

    std::string_view src_;
    int file_;
    size_t pos_ = 0;
    size_t lineBegin_ = 0;
    int line_ = 1;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source, int file)
{
    return Lexer(source, file).run();
}

}  // namespace glow::effect
