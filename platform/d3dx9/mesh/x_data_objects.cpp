// Parser from tokens to templates and data objects; one function per grammar rule.
#include "x_data_objects.h"

#include <d3dx9core.h>

namespace glow::d3dx9::xfile {

namespace {

// Recursive descent over the token list with one shared cursor, pos_, that only moves forward.
// run() picks a rule by the kind of the next token, and each rule consumes what it recognises. The
// first failure is stored in error_, which also serves as the stop flag: the loops test it, so a
// failure deep in a nested object unwinds to run(), which turns it into the reason text. Finished
// templates and objects go straight into the document, so a failed parse can leave the earlier
// ones there.
class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    // file := { template | dataObject | ';' | ',' }
    HRESULT run(XDocument& document, std::string& reason)
    {
        // Each branch either advances pos_ or sets error_, which is what guarantees that the loop
        // ends.
        while (pos_ < tokens_.size() && error_.empty()) {
            const Token& token = tokens_[pos_];
            if (token.kind == TokenKind::Template) {
                ++pos_;
                parseTemplate(document);
            } else if (token.kind == TokenKind::Name) {
                if (auto object = parseDataObject(0))
                    document.objects.push_back(std::move(object));
            } else if (token.kind == TokenKind::Semicolon || token.kind == TokenKind::Comma) {
                ++pos_;
            } else {
                error_ = "unexpected token at top level";
            }
        }
        if (!error_.empty()) {
            // The number is the index of the token where parsing stopped, not a line or byte
            // offset.
            reason = error_ + " (token " + std::to_string(pos_) + ")";
            return D3DXERR_INVALIDDATA;
        }
        return S_OK;
    }

private:
    bool at(TokenKind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

    // Consumes the token on a match. On a mismatch pos_ stays put and an error recorded earlier is
    // kept, so the reason names the first cause.
    bool expect(TokenKind kind, const char* what)
    {
        if (at(kind)) {
            ++pos_;
            return true;
        }
        if (error_.empty())
            error_ = pos_ < tokens_.size() ? std::string("expected ") + what : "unexpected end of file";
        return false;
    }

    // template := 'template' name '{' <guid> members [restrictions] '}'
    // Members and restrictions hold no braces, so the body runs to the next '}'.
    void parseTemplate(XDocument& document)
    {
        TemplateDeclaration declaration;
        if (!at(TokenKind::Name)) {
            // The test above has already failed, so this call cannot match; it is made for its
            // error text, which differs at the end of the tokens.
            expect(TokenKind::Name, "template name");
            return;
        }
        declaration.name = tokens_[pos_++].text;
        if (!expect(TokenKind::OpenBrace, "'{' after template name"))
            return;
        // The guid is optional here; without one the declaration keeps an empty string.
        if (at(TokenKind::Guid))
            declaration.guid = tokens_[pos_++].text;
        while (pos_ < tokens_.size() && !at(TokenKind::CloseBrace)) {
            if (at(TokenKind::OpenBrace)) {
                error_ = "'{' inside template " + declaration.name;
                return;
            }
            ++pos_;
        }
        if (expect(TokenKind::CloseBrace, "'}' closing template"))
            document.templates.push_back(std::move(declaration));
    }

    // dataObject := type [name] [<guid>] '{' { value | separator | dataObject | reference } '}'
    std::unique_ptr<DataObject> parseDataObject(int depth)
    {
        // Top-level objects come in with depth 0 and each level adds one, so depths 0 to 63 pass
        // and a 65th level is refused before it recurses.
        if (depth >= kMaxNesting) {
            error_ = "data objects nested too deeply";
            return nullptr;
        }
        auto object = std::make_unique<DataObject>();
        // Precondition: the caller has seen a Name at pos_, so this read needs no bounds check.
        object->type = tokens_[pos_++].text;
        if (at(TokenKind::Name))
            object->name = tokens_[pos_++].text;
        // An instance guid is stepped over and not stored; later stages can find an object by type
        // and name only.
        if (at(TokenKind::Guid))
            ++pos_;
        if (!expect(TokenKind::OpenBrace, "'{' opening a data object"))
            return nullptr;
        // A nested call may set error_; the loop then ends and the half-built object is dropped by
        // returning null.
        while (error_.empty()) {
            if (pos_ >= tokens_.size()) {
                error_ = "unexpected end of file inside " + object->type;
                return nullptr;
            }
            const Token& token = tokens_[pos_];
            switch (token.kind) {
            case TokenKind::CloseBrace: ++pos_; return object;
            case TokenKind::Integer:
            // Integers and floats both become a double, so readers of the values must check for
            // whole numbers themselves.
            case TokenKind::Float: object->values.push_back({false, token.number, {}}); ++pos_; break;
            case TokenKind::String: object->values.push_back({true, 0, token.text}); ++pos_; break;
            case TokenKind::Comma:
            case TokenKind::Semicolon: ++pos_; break;
            // A brace with no type name in front can only open a reference, since a nested object
            // starts with its type.
            case TokenKind::OpenBrace: parseReference(*object); break;
            case TokenKind::Name:
                // A null child means error_ is set, so nothing is added and the loop condition
                // ends the object.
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
        // Steps over the opening brace that the caller has already recognised.
        ++pos_;
        std::string name;
        if (at(TokenKind::Name))
            name = tokens_[pos_++].text;
        if (at(TokenKind::Guid))
            ++pos_;
        if (expect(TokenKind::CloseBrace, "'}' closing a reference")) {
            // The reference joins the same child list as nested objects, with an empty type. One
            // given by guid alone has an empty name too.
            auto reference = std::make_unique<DataObject>();
            reference->name = std::move(name);
            reference->isReference = true;
            object.children.push_back(std::move(reference));
        }
    }

    // Borrowed, not copied: the token vector must outlive the parser.
    const std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

HRESULT parseDocument(const std::vector<Token>& tokens, XDocument& document, std::string& reason)
{
    return Parser(tokens).run(document, reason);
}

// Runs the stages in order: header, optional inflation, tokens, parsing. The first stage to fail
// ends the read with its own code and reason.
HRESULT readDocument(std::span<const std::byte> file, XDocument& document, std::string& reason)
{
    XHeader header{};
    HRESULT hr = readHeader(file, header, reason);
    if (FAILED(hr))
        return hr;
    // A successful readHeader guarantees at least kHeaderSize bytes, so the subspan stays in
    // range; it is empty when nothing follows the header.
    std::span<const std::byte> body = file.subspan(kHeaderSize);
    // Declared outside the branch because body may point into it until tokenizing is done.
    std::vector<std::byte> inflated;
    if (header.encoding == Encoding::CompressedText || header.encoding == Encoding::CompressedBinary) {
        hr = inflateMsZip(body, inflated, reason);
        if (FAILED(hr))
            return hr;
        body = inflated;
    }
    std::vector<Token> tokens;
    const bool text = header.encoding == Encoding::Text || header.encoding == Encoding::CompressedText;
    // The float width matters only to the binary encoding; text numbers carry their own precision.
    hr = text ? tokenizeText(body, tokens, reason) : tokenizeBinary(body, header.floatBits, tokens, reason);
    if (FAILED(hr))
        return hr;
    return parseDocument(tokens, document, reason);
}

}  // namespace glow::d3dx9::xfile
