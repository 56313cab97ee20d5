// Tokens of the text encoding: names, numbers, quoted strings, <guids>, punctuation;
// comments run from // or # to the end of the line.
#include "x_tokens.h"

#include <d3dx9core.h>

#include <cctype>
#include <charconv>
#include <strings.h>

namespace glow::d3dx9::xfile {

namespace {

// Scans the text in one forward pass, alternating between skipping blanks and comments and reading
// one token. next() chooses the token's reader by its first character, and that reader appends the
// token and moves pos_ past it. A reader that fails sets error_ and returns false, and run() adds
// the line number kept in line_. Tokens own copies of their text, so they do not depend on the
// input buffer afterwards.
class TextScanner {
public:
    explicit TextScanner(std::span<const std::byte> body)
        : text_(reinterpret_cast<const char*>(body.data()), body.size())
    {
    }

    HRESULT run(std::vector<Token>& tokens, std::string& reason)
    {
        // A true result means that a character is waiting at pos_, which is what lets next() read
        // it without a bounds check.
        while (skipSpaceAndComments()) {
            if (!next(tokens)) {
                reason = error_ + " at line " + std::to_string(line_);
                return D3DXERR_INVALIDDATA;
            }
        }
        return S_OK;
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
                // Zero bytes count as blanks, so zero padding after the text does not raise an
                // error.
                ++pos_;
            } else if (c == '#' || text_.substr(pos_, 2) == "//") {
                // Stops in front of the newline, so the branch above still counts the line.
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                return true;
            }
        }
        return false;
    }

    bool next(std::vector<Token>& tokens)
    {
        const char c = text_[pos_];
        switch (c) {
        case '{': return punct(tokens, TokenKind::OpenBrace);
        case '}': return punct(tokens, TokenKind::CloseBrace);
        case '[': return punct(tokens, TokenKind::OpenBracket);
        case ']': return punct(tokens, TokenKind::CloseBracket);
        case ',': return punct(tokens, TokenKind::Comma);
        case ';': return punct(tokens, TokenKind::Semicolon);
        case '<': return guid(tokens);
        case '"': return quoted(tokens);
        default: break;
        }
        // A dot starts a number only if a digit follows: ".5" is a number, while "..." becomes
        // three punctuation tokens. The cast is needed because isdigit is undefined for negative
        // char values.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
            (c == '.' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))))
            return number(tokens);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return name(tokens);
        if (c == '.' || c == '>' || c == '(' || c == ')' || c == ':') {
            // The parser steps over these inside template bodies and refuses them within data
            // objects.
            tokens.push_back({TokenKind::Punctuation, std::string(1, c)});
            ++pos_;
            return true;
        }
        error_ = "unexpected character '" + std::string(1, c) + "'";
        return false;
    }

    bool punct(std::vector<Token>& tokens, TokenKind kind)
    {
        tokens.push_back({kind, {}});
        ++pos_;
        return true;
    }

    bool guid(std::vector<Token>& tokens)
    {
        // A guid is 36 characters; looking no further keeps hostile input linear.
        const std::size_t end = text_.substr(0, pos_ + 48).find('>', pos_);
        if (end == std::string_view::npos) {
            error_ = "unterminated <guid>";
            return false;
        }
        std::string value;
        // Blanks between the angle brackets are dropped, so "< 12AB >" is stored as "12AB".
        for (std::size_t i = pos_ + 1; i < end; ++i) {
            const char g = text_[i];
            if (std::isxdigit(static_cast<unsigned char>(g)) || g == '-')
                value += g;
            else if (!std::isspace(static_cast<unsigned char>(g))) {
                error_ = "bad character in <guid>";
                return false;
            }
        }
        tokens.push_back({TokenKind::Guid, value});
        pos_ = end + 1;
        return true;
    }

    bool quoted(std::vector<Token>& tokens)
    {
        // There are no escapes: the string runs to the next quote, and backslashes, as in file
        // paths, stay as they are.
        const std::size_t end = text_.find('"', pos_ + 1);
        if (end == std::string_view::npos) {
            error_ = "unterminated string";
            return false;
        }
        const std::string_view value = text_.substr(pos_ + 1, end - pos_ - 1);
        // A string may span lines, so its newlines are counted here to keep later error positions
        // right.
        for (char ch : value)
            line_ += ch == '\n';
        tokens.push_back({TokenKind::String, std::string(value)});
        pos_ = end + 1;
        return true;
    }

    // Finds the extent of the number first and then requires the conversion to use all of it.
    // "1.2.3" is taken as one piece and refused, because the conversion stops at the second dot.
    bool number(std::vector<Token>& tokens)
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
                // The spelling decides the kind: "3" is an Integer, "3.0" and "3e0" are Floats.
                isFloat = true;
                ++end;
                // A sign belongs to the number only directly after the exponent letter, so "1-2"
                // scans as 1 followed by -2.
                if ((d == 'e' || d == 'E') && end < text_.size() && (text_[end] == '-' || text_[end] == '+'))
                    ++end;
            } else {
                break;
            }
        }
        // from_chars accepts a leading minus but not a plus, so a plus is skipped.
        std::size_t start = pos_ + (text_[pos_] == '+' ? 1 : 0);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text_.data() + start, text_.data() + end, value);
        // Values out of range, such as 1e999, are reported as malformed too.
        if (ec != std::errc() || ptr != text_.data() + end) {
            error_ = "malformed number '" + std::string(text_.substr(pos_, end - pos_)) + "'";
            return false;
        }
        tokens.push_back({isFloat ? TokenKind::Float : TokenKind::Integer, {}, value});
        pos_ = end;
        return true;
    }

    bool name(std::vector<Token>& tokens)
    {
        std::size_t end = pos_;
        // next() has checked that the first character is a letter or underscore; digits and
        // hyphens are allowed only after it.
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_' || text_[end] == '-'))
            ++end;
        std::string value(text_.substr(pos_, end - pos_));
        TokenKind kind = TokenKind::Name;
        // The keywords match in any case, so neither word can serve as the name of a type or an
        // object.
        if (strcasecmp(value.c_str(), "template") == 0)
            kind = TokenKind::Template;
        else if (strcasecmp(value.c_str(), "array") == 0)
            kind = TokenKind::Array;
        tokens.push_back({kind, std::move(value)});
        pos_ = end;
        return true;
    }

    // A view of the caller's bytes, which must stay valid until run() returns.
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

}  // namespace

HRESULT tokenizeText(std::span<const std::byte> body, std::vector<Token>& tokens, std::string& reason)
{
    // Tokens are appended to the vector; after a failure it still holds those read before the
    // error.
    return TextScanner(body).run(tokens, reason);
}

}  // namespace glow::d3dx9::xfile
