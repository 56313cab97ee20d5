// The preprocessor and lexer: comments, #include, #define/#undef, #if/#ifdef/#ifndef/#elif/
// #else/#endif, and expansion of object-like macros.
#include "tokens.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace glow::rc {

// Throws a CompileError, so it never returns. Callers rely on this: the code after a failed check
// assumes that the check held, and readString ends in a call to it with no return statement.
// compileScript catches the error and makes it the one entry in Result::errors.
void fail(const std::string& file, int line, const std::string& message)
{
    throw CompileError{{file, line, message}};
}

// Takes the position from the token. A token that came out of a macro carries the place where the
// macro was used, because emit restamps it, so the message names that line and not the #define.
void fail(const Token& where, const std::string& message) { fail(where.file, where.line, message); }

namespace {

// The cast matters in these character tests: passing a negative char to the <cctype> functions is
// undefined, and bytes above 0x7F are negative where char is signed.
bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A string literal with C escapes; "" inside stands for one quote, as in resource scripts.
size_t readString(std::string_view line, size_t at, std::string& out, const std::string& file, int lineNumber)
{
    // at is the index of the opening quote, so reading starts one past it. The value returned is
    // the index just past the closing quote, where tokenizeLine goes on.
    for (size_t i = at + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // The pair has to be tested before a quote is taken as the end: "a""b" yields the
            // three characters a"b.
            if (i + 1 < line.size() && line[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            return i + 1;
        }
        if (c == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                int value = 0, digits = 0;
                // At most two digits are taken, so \x41B gives 4 * 16 + 1 = 65, the letter A,
                // followed by a plain B.
                while (digits < 2 && i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                    value = value * 16 + std::stoi(std::string(1, line[++i]), nullptr, 16);
                    ++digits;
                }
                if (!digits)
                    fail(file, lineNumber, "\\x needs hexadecimal digits");
                out += char(value);
                break;
            }
            // An unknown escape keeps its backslash: \w stays two characters.
            default: out += '\\'; out += e; break;
            }
            continue;
        }
        out += c;
    }
    fail(file, lineNumber, "unterminated string");
}

}  // namespace

std::vector<Token> tokenizeLine(std::string_view line, const std::string& file, int lineNumber)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token token;
        token.file = file;
        token.line = lineNumber;
        if (c == '"') {
            token.kind = TokenKind::String;
            i = readString(line, i, token.text, file, lineNumber);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t end = i;
            int base = 10;
            if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                base = 16;
                end = i + 2;
            }
            // For 0x1F the digits start two characters in. A decimal number has at least the digit
            // that led here, so only a bare 0x can leave end equal to digitsStart.
            size_t digitsStart = end;
            while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])) &&
                   (base == 16 || std::isdigit(static_cast<unsigned char>(line[end]))))
                ++end;
            if (end == digitsStart)
                fail(file, lineNumber, "malformed number");
            token.kind = TokenKind::Number;
            std::string digits(line.substr(digitsStart, end - digitsStart));
            // strtoull sets errno only on failure, so an old value must be cleared first. The base
            // is passed explicitly, so a leading zero does not mean octal: 010 is ten.
            errno = 0;
            unsigned long long value = std::strtoull(digits.c_str(), nullptr, base);
            // 0xFFFFFFFF is the largest value accepted and 4294967296 the first one refused. Held
            // as int64_t, a value such as 0x80000000 stays positive.
            if (errno == ERANGE || value > 0xFFFFFFFFull)
                fail(file, lineNumber, "number " + digits + " does not fit 32 bits");
            token.value = int64_t(value);
            while (end < line.size() && (line[end] == 'L' || line[end] == 'l' || line[end] == 'U' || line[end] == 'u'))
                ++end;
            // A number that runs straight into a name is an error, not two tokens: in 12ab the
            // digits stop after 12 and the a is refused.
            if (end < line.size() && identifierChar(line[end]))
                fail(file, lineNumber, "malformed number '" + std::string(line.substr(i, end - i + 1)) + "'");
            token.text = std::string(line.substr(i, end - i));
            i = end;
        } else if (identifierStart(c)) {
            size_t end = i;
            while (end < line.size() && identifierChar(line[end]))
                ++end;
            token.kind = TokenKind::Identifier;
            token.text = std::string(line.substr(i, end - i));
            i = end;
        } else {
            static const char* kTwoChar[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
            token.kind = TokenKind::Punct;
            token.text = std::string(1, c);
            // The text starts as the single character and is replaced when the next two characters
            // form a pair, so << becomes one token and i moves on by two.
            for (const char* two : kTwoChar)
                if (line.substr(i, 2) == two)
                    token.text = two;
            // Checking c alone is enough for the pairs too, since the first character of each is
            // in this list.
            if (std::string_view(",|&+-~()!*/%^<>=?{}").find(c) == std::string_view::npos)
                fail(file, lineNumber, std::string("unexpected character '") + c + "'");
            i += token.text.size();
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

namespace {

// The body is stored as written and expanded at each use, so it also sees macros defined after it.
struct Macro {
    std::vector<Token> body;
    // A macro with parameters is accepted when it is defined and refused only when it is used, so
    // a header may define some as long as the script does not name them.
    bool functionLike = false;
};

// One object handles the script and its includes: include() calls run() again, and the nested
// calls share macros_ and out_. A macro from a header therefore holds for the rest of the script.
// The stack of conditionals belongs to a single run() call, so an #if must be closed in the file
// that opened it.
class Preprocessor {
    // The depth limit in emit does not bound the size: a chain of 20 macros, each naming the one
    // before it twice, stays within 32 levels yet yields 2^20 = 1,048,576 tokens.
    static constexpr size_t kMaxTokens = 1'000'000;

public:
    explicit Preprocessor(const Options& options) : options_(options) {}

    void run(std::string_view text, const std::string& file, bool directivesOnly, int depth)
    {
        if (depth > 16)
            fail(file, 0, "#include nested too deeply");
        std::vector<Conditional> conditions;
        int lineNumber = 0;
        std::string pending;  // a line continued with a backslash
        int pendingStart = 0;
        bool inComment = false;
        std::istringstream in{std::string(text)};
        for (std::string raw; std::getline(in, raw);) {
            ++lineNumber;
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            // Tokens and errors of a continued line carry the number of the physical line it began
            // on.
            if (pending.empty())
                pendingStart = lineNumber;
            // Lines are joined before comments are removed, so a // comment that ends in a
            // backslash takes the next line with it, as in C.
            if (!raw.empty() && raw.back() == '\\') {
                pending += raw.substr(0, raw.size() - 1);
                continue;
            }
            // inComment lives outside the loop, so a block comment can span lines. Stripping
            // before the search for '#' keeps directives inside comments from being run.
            std::string line = stripComments(pending + raw, inComment);
            pending.clear();
            size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] == '#') {
                directive(std::string_view(line).substr(first + 1), file, pendingStart, conditions, depth);
                continue;
            }
            // Skipped text is never tokenized, so it may hold characters the lexer would refuse.
            // This is also how the C declarations in a header are passed over.
            if (directivesOnly || !active(conditions))
                continue;
            for (Token& token : tokenizeLine(line, file, pendingStart))
                emit(std::move(token), 0);
        }
        if (!conditions.empty())
            fail(file, lineNumber, "#if without #endif");
    }

    std::vector<Token> take() { return std::move(out_); }

private:
    // For #if 0, #elif 1, #else the entry goes from active and anyTaken both false, to both true,
    // to active false with anyTaken still true, which is what keeps the #else off.
    struct Conditional {
        bool active;     // this branch is taken
        bool anyTaken;   // some branch of this #if was taken
        // Whether the code around the #if was active. Without it, an #else inside a skipped block
        // would switch its lines on.
        bool outerActive;
        bool sawElse;
    };

    // The innermost entry is enough, since its outerActive already holds the answer for the levels
    // around it.
    static bool active(const std::vector<Conditional>& conditions)
    {
        return conditions.empty() || (conditions.back().active && conditions.back().outerActive);
    }

    static std::string stripComments(const std::string& line, bool& inComment)
    {
        std::string result;
        bool inString = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (inComment) {
                if (line.compare(i, 2, "*/") == 0) {
                    inComment = false;
                    ++i;
                }
                continue;
            }
            if (line[i] == '"')
                inString = !inString;
            if (!inString && line.compare(i, 2, "//") == 0)
                break;
            if (!inString && line.compare(i, 2, "/*") == 0) {
                inComment = true;
                ++i;
                result += ' ';
                continue;
            }
            result += line[i];
        }
        return result;
    }

    // Expands depth first: body tokens go through emit again until plain tokens reach out_. No
    // parentheses are added: after #define W 4 and #define H W+1, H*2 becomes 4 + 1 * 2.
    void emit(Token token, int depth)
    {
        if (token.kind == TokenKind::Identifier) {
            if (auto m = macros_.find(token.text); m != macros_.end()) {
                if (m->second.functionLike)
                    fail(token, "macro '" + token.text + "' takes arguments, which resource scripts do not support");
                // A macro that names itself, directly or through others, ends here: A defined as A
                // recurses until depth 33.
                if (depth > 32)
                    fail(token, "macro '" + token.text + "' expands into itself");
                if (out_.size() > kMaxTokens)
                    fail(token, "macro expansion makes the script too large");
                for (Token inner : m->second.body) {
                    inner.file = token.file;
                    inner.line = token.line;
                    emit(std::move(inner), depth + 1);
                }
                return;
            }
        }
        out_.push_back(std::move(token));
    }

    // Expands macros in a directive's expression, turning defined(X) into 0 or 1 first.
    std::vector<Token> expandCondition(const std::vector<Token>& tokens)
    {
        std::vector<Token> expanded;
        for (size_t i = 0; i < tokens.size(); ++i) {
            // This must come before expansion; otherwise the X in defined(X) would be replaced by
            // its body and the name lost.
            if (tokens[i].kind == TokenKind::Identifier && tokens[i].text == "defined") {
                bool paren = i + 1 < tokens.size() && tokens[i + 1].text == "(";
                size_t nameAt = i + (paren ? 2 : 1);
                if (nameAt >= tokens.size() || tokens[nameAt].kind != TokenKind::Identifier)
                    fail(tokens[i], "defined needs a name");
                Token value = tokens[i];
                value.kind = TokenKind::Number;
                value.value = isDefined(tokens[nameAt].text) ? 1 : 0;
                expanded.push_back(value);
                // Leaves i on the last token used, as the loop adds one: for defined(X) the name
                // is at i + 2 and the closing parenthesis at i + 3.
                i = nameAt + (paren ? 1 : 0);
                continue;
            }
            // emit writes only to out_, so the script's tokens are set aside while one condition
            // token is expanded, then put back. The clear() is needed because the contents of a
            // moved-from vector are unspecified.
            std::vector<Token> saved = std::move(out_);
            out_.clear();
            emit(tokens[i], 0);
            for (Token& t : out_) {
                if (t.kind == TokenKind::Identifier) {  // unknown names count as 0, as in C
                    t.kind = TokenKind::Number;
                    t.value = builtinConstant(t.text).value_or(0);
                }
                expanded.push_back(t);
            }
            out_ = std::move(saved);
        }
        return expanded;
    }

    // The optional is tested for presence, not value, so a built-in constant equal to 0 still
    // counts as defined, and an #ifndef on its name skips the block.
    bool isDefined(const std::string& name) const { return macros_.contains(name) || builtinConstant(name); }

    bool conditionValue(const std::vector<Token>& tokens, const std::string& file, int line)
    {
        std::vector<Token> expanded = expandCondition(tokens);
        if (expanded.empty())
            fail(file, line, "#if needs an expression");
        size_t at = 0;
        int64_t value = evaluate(expanded, at);
        if (at != expanded.size())
            fail(expanded[at], "unexpected '" + expanded[at].text + "' in #if expression");
        return value != 0;
    }

    void directive(std::string_view rest, const std::string& file, int line, std::vector<Conditional>& conditions,
                   int depth)
    {
        size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return;  // a lone '#'
        size_t end = start;
        while (end < rest.size() && identifierChar(rest[end]))
            ++end;
        const std::string name(rest.substr(start, end - start));
        std::string_view argumentText = rest.substr(end);
        // The state before this directive acts. For #elif and #else it describes the branch that
        // is ending, so they go by outerActive and anyTaken instead.
        bool on = active(conditions);
        // Only directives that take expressions or names are split into tokens, and only
        // where they count: #include names, #pragma and #error texts are not tokens.
        static const std::string_view kTokenized[] = {"if", "elif", "ifdef", "ifndef", "define", "undef"};
        bool tokenized = std::find(std::begin(kTokenized), std::end(kTokenized), name) != std::end(kTokenized);
        // An #elif is met with on false when the branches before it were skipped, which is just
        // when its expression may be needed.
        bool evaluated = on || name == "elif";
        std::vector<Token> args = tokenized && evaluated ? tokenizeLine(argumentText, file, line) : std::vector<Token>{};
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            bool value = false;
            // Inside a skipped block the condition is not evaluated, but an entry is still pushed,
            // so that the matching #endif has something to pop.
            if (on) {
                if (name == "if")
                    value = conditionValue(args, file, line);
                else if (args.empty() || args[0].kind != TokenKind::Identifier)
                    fail(file, line, "#" + name + " needs a name");
                else
                    value = isDefined(args[0].text) == (name == "ifdef");
            }
            conditions.push_back({value, value, on, false});
        } else if (name == "elif" || name == "else") {
            if (conditions.empty() || conditions.back().sawElse)
                fail(file, line, "#" + name + " without #if");
            Conditional& c = conditions.back();
            bool value = false;
            if (c.outerActive && !c.anyTaken)
                value = name == "else" ? true : conditionValue(args, file, line);
            c.active = value;
            c.anyTaken = c.anyTaken || value;
            c.sawElse = name == "else";
        } else if (name == "endif") {
            if (conditions.empty())
                fail(file, line, "#endif without #if");
            conditions.pop_back();
        } else if (!on) {
            // The conditionals above come first to keep the nesting right. The rest is dropped in
            // a skipped block, #error and unknown names included.
            return;
        } else if (name == "define") {
            if (args.empty() || args[0].kind != TokenKind::Identifier)
                fail(file, line, "#define needs a name");
            Macro macro;
            size_t bodyStart = 1;
            // "NAME(" without a space makes a function-like macro.
            std::string_view text = argumentText.substr(argumentText.find(args[0].text) + args[0].text.size());
            // For F(x) x the tokens are F ( x ) x: bodyStart stops on the ")" at index 3 and moves
            // to 4, leaving x as the body. For F (1), with a space, the body is (1).
            if (!text.empty() && text[0] == '(') {
                macro.functionLike = true;
                while (bodyStart < args.size() && args[bodyStart].text != ")")
                    ++bodyStart;
                ++bodyStart;
            }
            // Without a ")" bodyStart ends one past args.size(), hence the min. A bare #define X
            // gets an empty body: X expands to nothing but counts as defined.
            macro.body.assign(args.begin() + std::min(bodyStart, args.size()), args.end());
            macros_[args[0].text] = std::move(macro);
        } else if (name == "undef") {
            // Erasing an unknown name does nothing. Built-in constants are not in macros_, so
            // #undef leaves them known.
            if (!args.empty())
                macros_.erase(args[0].text);
        } else if (name == "include") {
            include(rest, file, line, depth);
        } else if (name == "pragma") {
            return;  // #pragma once and the code-page pragma need nothing here
        } else if (name == "error") {
            fail(file, line, "#error" + std::string(argumentText));
        } else {
            fail(file, line, "unknown directive '#" + name + "'");
        }
    }

    void include(std::string_view rest, const std::string& file, int line, int depth)
    {
        size_t open = rest.find_first_of("\"<");
        if (open == std::string_view::npos)
            fail(file, line, "#include needs \"file\" or <file>");
        char close = rest[open] == '"' ? '"' : '>';
        size_t end = rest.find(close, open + 1);
        if (end == std::string_view::npos)
            fail(file, line, "#include name is not closed");
        std::string name(rest.substr(open + 1, end - open - 1));
        if (close == '>')
            return;  // system headers: their constants are built in
        // The folder of the including file is tried first, then the -I folders in the order given;
        // the first file that can be read wins.
        std::vector<std::string> candidates{directoryOf(file) + name};
        for (const std::string& dir : options_.includeDirectories)
            candidates.push_back(dir + "/" + name);
        for (const std::string& path : candidates) {
            if (auto text = read(path)) {
                bool header = name.size() > 2 && (name.ends_with(".h") || name.ends_with(".hpp"));
                // The path found becomes the current file of the nested run, so includes inside it
                // start from its own folder.
                run(*text, path, header, depth + 1);
                return;
            }
        }
        fail(file, line, "cannot open include file \"" + name + "\"");
    }

public:
    static std::string directoryOf(const std::string& file)
    {
        size_t slash = file.find_last_of('/');
        return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    }

    std::optional<std::string> read(const std::string& path) const
    {
        // A reader in the options replaces the file system entirely: when it returns nothing, the
        // disk is not tried. The disk read is binary because icon files come through here too.
        if (options_.readFile)
            return options_.readFile(path);
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    const Options& options_;
    std::map<std::string, Macro> macros_;
    std::vector<Token> out_;
};

}  // namespace

std::vector<Token> preprocess(std::string_view text, const Options& options)
{
    Preprocessor pre(options);
    pre.run(text, options.fileName, false, 0);
    return pre.take();
}

std::optional<std::string> readScriptFile(const Options& options, const std::string& name)
{
    // Made only for its read(). A relative name starts from the main script's folder, even when
    // the statement that names it came from an include elsewhere.
    Preprocessor pre(options);
    return pre.read(name.starts_with("/") ? name : Preprocessor::directoryOf(options.fileName) + name);
}

}  // namespace glow::rc
