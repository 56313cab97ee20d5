// Parser from tokens to templates and data objects; one function per grammar rule. Tokens
// are pulled one at a time with one of lookahead.
#include "d3dx9/mesh/x_data_objects.h"

#include <d3dx9core.h>

#include <algorithm>
#include <bit>

namespace glow::d3dx9::xfile {

// Packs the values of data objects into blocks and turns a token stream into the document tree.
// readDocument checks the header, inflates a compressed body, picks the text or binary token
// source and passes it to parseDocument, whose Parser descends recursively through the grammar.
// The parser's methods share one current token and one error string: advance() replaces the token,
// and a non-empty error stops both the top-level loop and the loop inside a data object. Objects
// completed before a fault stay in the document.
void ValueList::add(uint32_t word, bool isFloat)
{
    const std::size_t offset = size_ & (kBlockSize - 1);
    // A new block starts at every multiple of kBlockSize. When the outer vector grows, it moves
    // the inner vectors and leaves their elements where they are.
    if (offset == 0) {
        words_.emplace_back();
        isFloat_.emplace_back();
        if (size_ > 0) {
            words_.back().reserve(kBlockSize);
            isFloat_.back().reserve(kBlockSize / 64);
        }
    }
    words_.back().push_back(word);
    // One 64-bit flag word serves 64 values, so a zeroed word is added at offsets 0, 64, 128 and
    // so on, before the line below sets this value's bit in it.
    if (offset % 64 == 0)
        isFloat_.back().push_back(0);
    isFloat_.back().back() |= uint64_t{isFloat} << (offset % 64);
    ++size_;
}

void ValueList::addNumber(double number)
{
    // The range is tested before the cast, because converting a double outside the uint32_t range
    // is undefined. 3.0 is kept as the integer 3, while 0.5, -1 and NaN go in as float bits.
    // 16777217 stays exact as an integer, though a float would round it.
    const bool whole = number >= 0 && number <= 4294967295.0 && number == static_cast<double>(static_cast<uint32_t>(number));
    add(whole ? static_cast<uint32_t>(number) : std::bit_cast<uint32_t>(static_cast<float>(number)), !whole);
}

void ValueList::addString(std::string text)
{
    // The slot must be noted before add() raises size_. As size_ only grows, the list stays
    // ascending, which the binary search in isString relies on.
    stringSlots_.push_back(size_);
    add(static_cast<uint32_t>(strings_.size()), false);
    strings_.push_back(std::move(text));
}

bool ValueList::isString(std::size_t i) const
{
    return !stringSlots_.empty() && std::binary_search(stringSlots_.begin(), stringSlots_.end(), i);
}

double ValueList::number(std::size_t i) const
{
    // Value 20000 lies in block 1 at offset 3616, and its flag is bit 32 of flag word 56. There is
    // no range check, and a string's slot would yield its index in strings_, so callers test
    // size() and isString() first.
    const std::size_t block = i >> kBlockBits, offset = i & (kBlockSize - 1);
    const uint32_t word = words_[block][offset];
    const bool isFloat = (isFloat_[block][offset / 64] >> (offset % 64)) & 1;
    return isFloat ? std::bit_cast<float>(word) : static_cast<double>(word);
}

const std::string& ValueList::string(std::size_t i) const
{
    return strings_[words_[i >> kBlockBits][i & (kBlockSize - 1)]];
}

namespace {

class Parser {
public:
    explicit Parser(TokenSource& tokens) : tokens_(tokens)
    {
        advance();
        // advance() counts every token it fetches, so the count goes back to 0 for the first one.
        index_ = 0;
    }

    // file := { template | dataObject | ';' | ',' }
    HRESULT run(XDocument& document, std::string& reason)
    {
        while (more() && error_.empty()) {
            if (at(TokenKind::Template)) {
                advance();
                parseTemplate(document);
            } else if (at(TokenKind::Name)) {
                if (auto object = parseDataObject(0))
                    document.objects.push_back(std::move(object));
            } else if (at(TokenKind::Semicolon) || at(TokenKind::Comma)) {
                advance();
            } else if (at(TokenKind::CloseBrace)) {
                // A stray brace is not an error: it is noted and skipped, and parsing goes on with
                // the next token.
                document.warnings.push_back("'}' without a '{' at top level (token " + std::to_string(index_) +
                                            ") ignored");
                advance();
            } else {
                error_ = "unexpected token at top level";
            }
        }
        if (error_.empty())
            error_ = tokens_.error();
        if (!error_.empty()) {
            // The token number is added only to the parser's own messages; a message from the
            // token source is passed on as it is.
            reason = error_ + (tokens_.error().empty() ? " (token " + std::to_string(index_) + ")" : "");
            return D3DXERR_INVALIDDATA;
        }
        return S_OK;
    }

private:
    // The token source's own fault comes first: what the parser would say about the end
    // it causes is only a consequence.
    void advance()
    {
        more_ = tokens_.next(token_);
        ++index_;
        if (!more_ && !tokens_.error().empty())
            error_ = tokens_.error();
    }
    bool more() const { return more_; }
    bool at(TokenKind kind) const { return more_ && token_.kind == kind; }

    std::string take()
    {
        // The text has to be moved out before advance() overwrites the current token.
        std::string text = std::move(token_.text);
        advance();
        return text;
    }

    bool expect(TokenKind kind, const char* what)
    {
        if (at(kind)) {
            advance();
            return true;
        }
        // An error already set is kept, so a fault reported by the token source is not hidden by
        // the complaint about the token it left absent.
        if (error_.empty())
            error_ = more_ ? std::string("expected ") + what : "unexpected end of file";
        return false;
    }

    // template := 'template' name '{' <guid> members [restrictions] '}'
    // Members and restrictions hold no braces, so the body runs to the next '}'.
    void parseTemplate(XDocument& document)
    {
        TemplateDeclaration declaration;
        if (!at(TokenKind::Name)) {
            // This call is bound to fail; it is made for its message, which tells a wrong token
            // from the end of the file.
            expect(TokenKind::Name, "template name");
            return;
        }
        declaration.name = take();
        if (!expect(TokenKind::OpenBrace, "'{' after template name"))
            return;
        if (at(TokenKind::Guid))
            declaration.guid = take();
        while (more() && !at(TokenKind::CloseBrace)) {
            if (at(TokenKind::OpenBrace)) {
                error_ = "'{' inside template " + declaration.name;
                return;
            }
            // Members are stepped over and not recorded: only the name and the guid of a template
            // are kept.
            advance();
        }
        if (expect(TokenKind::CloseBrace, "'}' closing template"))
            document.templates.push_back(std::move(declaration));
    }

    // dataObject := type [name] [<guid>] '{' { value | separator | dataObject | reference } '}'
    std::unique_ptr<DataObject> parseDataObject(int depth)
    {
        // Top-level objects have depth 0, so depths 0 to 63 are accepted and an object at depth 64
        // is refused.
        if (depth >= kMaxNesting) {
            error_ = "data objects nested too deeply";
            return nullptr;
        }
        auto object = std::make_unique<DataObject>();
        object->type = take();
        if (at(TokenKind::Name))
            object->name = take();
        if (at(TokenKind::Guid))
            advance();
        if (!expect(TokenKind::OpenBrace, "'{' opening a data object"))
            return nullptr;
        while (error_.empty()) {
            if (!more()) {
                error_ = "unexpected end of file inside " + object->type;
                return nullptr;
            }
            switch (token_.kind) {
            case TokenKind::CloseBrace: advance(); return object;
            case TokenKind::Integer:
            case TokenKind::Float: object->values.addNumber(token_.number); advance(); break;
            case TokenKind::String: object->values.addString(take()); break;
            case TokenKind::Comma:
            case TokenKind::Semicolon: advance(); break;
            case TokenKind::OpenBrace: parseReference(*object); break;
            case TokenKind::Name:
                // A null child means error_ is set, so the loop ends and each enclosing object
                // returns null in turn.
                if (auto child = parseDataObject(depth + 1))
                    object->children.push_back(std::move(child));
                break;
            default: error_ = "unexpected token inside " + object->type; break;
            }
        }
        return nullptr;
    }

    // reference := '{' [name] [<guid>] '}'
    void parseReference(DataObject& object)
    {
        advance();
        std::string name;
        if (at(TokenKind::Name))
            name = take();
        if (at(TokenKind::Guid))
            advance();
        if (expect(TokenKind::CloseBrace, "'}' closing a reference")) {
            // The reference is kept by name only and not looked up here, so it may point to an
            // object that comes later in the file.
            auto reference = std::make_unique<DataObject>();
            reference->name = std::move(name);
            reference->isReference = true;
            object.children.push_back(std::move(reference));
        }
    }

    TokenSource& tokens_;
    Token token_{};
    bool more_ = false;
    std::size_t index_ = 0;  // of the current token, from 0
    std::string error_;
};

}  // namespace

HRESULT parseDocument(TokenSource& tokens, XDocument& document, std::string& reason)
{
    return Parser(tokens).run(document, reason);
}

HRESULT readDocument(std::span<const std::byte> file, XDocument& document, std::string& reason)
{
    XHeader header{};
    HRESULT hr = readHeader(file, header, reason);
    if (FAILED(hr))
        return hr;
    // The header check has already refused files too short for this subspan.
    std::span<const std::byte> body = file.subspan(kHeaderSize);
    // Declared outside the branch because body views this buffer until parsing is done.
    std::vector<std::byte> inflated;
    if (header.encoding == Encoding::CompressedText || header.encoding == Encoding::CompressedBinary) {
        hr = inflateMsZip(body, inflated, reason);
        if (FAILED(hr))
            return hr;
        body = inflated;
    }
    const bool text = header.encoding == Encoding::Text || header.encoding == Encoding::CompressedText;
    const std::unique_ptr<TokenSource> tokens = text ? textTokens(body) : binaryTokens(body, header.floatBits);
    return parseDocument(*tokens, document, reason);
}

}  // namespace glow::d3dx9::xfile
