// Tokens of the text encoding: names, numbers, quoted strings, <guids>, punctuation;
// comments run from // or # to the end of the line.
#include "d3dx9/mesh/x_tokens.h"

#include <d3dx9core.h>

#include <cctype>
#include <charconv>
#include <strings.h>

namespace glow::d3dx9::xfile {

namespace {

// Cuts the body of a text X file into tokens on demand: next() skips blanks and comments, then
// scan() picks a routine from the first character, and that routine fills the token and moves pos_
// past it. A failing routine leaves its message in the inherited error_, next() adds the line
// number, and from then on the scanner yields nothing. The text is viewed, not copied, so the
// caller's bytes must outlive the scanner.
class TextScanner : public TokenSource {
public:
    explicit TextScanner(std::span<const std::byte> body)
        : text_(reinterpret_cast<const char*>(body.data()), body.size())
    {
    }

    bool next(Token& token) override
    {
        // A fault is final: once error_ is set, no further token comes out. At a plain end of text
        // error_ stays empty, which is how a caller tells the two apart.
        if (!error_.empty() || !skipSpaceAndComments())
            return false;
        // guid() appends to the text, so leftovers from the caller's previous token would end up
        // in it.
        token.text.clear();
        token.number = 0;
        if (!scan(token)) {
            error_ += " at line " + std::to_string(line_);
            return false;
        }
        return true;
    }

private:
    bool skipSpaceAndComments()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
                // NUL bytes count as blanks. The cast matters because isspace() is undefined for
                // negative char values.
                ++pos_;
            } else if (c == '#' || text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                return true;
            }
        }
        return false;
    }

    // Needs pos_ on a non-blank character inside the text, which a true result of
    // skipSpaceAndComments() guarantees.
    bool scan(Token& token)
    {
        const char c = text_[pos_];
        switch (c) {
        case '{': return punct(token, TokenKind::OpenBrace);
        case '}': return punct(token, TokenKind::CloseBrace);
        case '[': return punct(token, TokenKind::OpenBracket);
        case ']': return punct(token, TokenKind::CloseBracket);
        case ',': return punct(token, TokenKind::Comma);
        case ';': return punct(token, TokenKind::Semicolon);
        case '<': return guid(token);
        case '"': return quoted(token);
        default: break;
        }
        // A dot begins a number only when a digit follows: .5 is a number, while the dots of [...]
        // come out as punctuation. A sign alone is enough to get here; number() then rejects it if
        // no digits follow.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
            (c == '.' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))))
            return number(token);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return name(token);
        if (c == '.' || c == '>' || c == '(' || c == ')' || c == ':') {
            token.kind = TokenKind::Punctuation;
            token.text.assign(1, c);
            ++pos_;
            return true;
        }
        error_ = "unexpected character '" + std::string(1, c) + "'";
        return false;
    }

    bool punct(Token& token, TokenKind kind)
    {
        token.kind = kind;
        ++pos_;
        return true;
    }

    bool guid(Token& token)
    {
        // A guid is 36 characters; looking no further keeps hostile input linear.
        const std::size_t end = text_.substr(0, pos_ + 48).find('>', pos_);
        if (end == std::string_view::npos) {
            error_ = "unterminated <guid>";
            return false;
        }
        token.kind = TokenKind::Guid;
        // The search window spans 48 characters and a bracketed guid takes 38, which leaves ten
        // for blanks; those are dropped here.
        for (std::size_t i = pos_ + 1; i < end; ++i) {
            const char g = text_[i];
            if (std::isxdigit(static_cast<unsigned char>(g)) || g == '-')
                token.text += g;
            else if (!std::isspace(static_cast<unsigned char>(g))) {
                error_ = "bad character in <guid>";
                return false;
            }
        }
        pos_ = end + 1;
        return true;
    }

    bool quoted(Token& token)
    {
        const std::size_t end = text_.find('"', pos_ + 1);
        if (end == std::string_view::npos) {
            error_ = "unterminated string";
            return false;
        }
        const std::string_view value = text_.substr(pos_ + 1, end - pos_ - 1);
        // Newlines inside a string never reach skipSpaceAndComments(), so they are counted here to
        // keep later error lines right.
        for (char ch : value)
            line_ += ch == '\n';
        token.kind = TokenKind::String;
        token.text.assign(value);
        pos_ = end + 1;
        return true;
    }

    // Gathers the characters loosely and lets from_chars judge them: 1.2.3 is taken whole,
    // from_chars stops after 1.2, and the gap between ptr and end makes it malformed. A value out
    // of double's range fails too.
    bool number(Token& token)
    {
        std::size_t end = pos_;
        bool isFloat = false;
        if (text_[end] == '-' || text_[end] == '+')
            ++end;
        while (end < text_.size()) {
            const char d = text_[end];
            if (std::isdigit(static_cast<unsigned char>(d))) {
                ++end;
            } else if (d == '.' || d == 'e' || d == 'E') {
                isFloat = true;
                ++end;
                // A sign inside a number is taken only straight after the exponent letter: 1e-5 is
                // one token, 1-5 ends before the minus.
                if ((d == 'e' || d == 'E') && end < text_.size() && (text_[end] == '-' || text_[end] == '+'))
                    ++end;
            } else {
                break;
            }
        }
        // from_chars accepts a leading minus but no plus, so the plus is stepped over.
        std::size_t start = pos_ + (text_[pos_] == '+' ? 1 : 0);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text_.data() + start, text_.data() + end, value);
        if (ec != std::errc() || ptr != text_.data() + end) {
            error_ = "malformed number '" + std::string(text_.substr(pos_, end - pos_)) + "'";
            return false;
        }
        // The kind follows the spelling, not the value: 2 is an Integer, 2.0 and 2e0 are Floats.
        token.kind = isFloat ? TokenKind::Float : TokenKind::Integer;
        token.number = value;
        pos_ = end;
        return true;
    }

    bool name(Token& token)
    {
        std::size_t end = pos_;
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_' || text_[end] == '-'))
            ++end;
        token.text.assign(text_.substr(pos_, end - pos_));
        token.kind = TokenKind::Name;
        // Keywords match in any letter case; the token's text keeps the spelling of the file.
        if (strcasecmp(token.text.c_str(), "template") == 0)
            token.kind = TokenKind::Template;
        else if (strcasecmp(token.text.c_str(), "array") == 0)
            token.kind = TokenKind::Array;
        pos_ = end;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

std::unique_ptr<TokenSource> textTokens(std::span<const std::byte> body)
{
    return std::make_unique<TextScanner>(body);
}

}  // namespace glow::d3dx9::xfile
