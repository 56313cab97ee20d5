/*
 * Turns effect source text into one flat token list with directives carried out and macros
 * expanded. preprocess() stores the given macros, runs the main file and closes the list with an
 * End token. Ordinary lines gather in a chunk that is expanded into the output before the next
 * directive is handled, so text sees the macros in force where it stands. An #include runs the
 * same file loop one level deeper, sharing macros, open conditionals, output and counters with the
 * file that named it. Passing a limit on nesting, files or tokens sets one flag that winds up the
 * loops and leaves the result empty but for End.
 */
#include "d3dx9/effect/preprocessor.h"

#include "win32/kernel/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace glow::effect {

// Exactly one of the two strings is written: text on success, reason on failure. The other keeps
// what the caller had in it.
bool readWholeFile(const std::string& path, std::string& text, std::string& reason)
{
    kernel::InputFile file = kernel::readInputFile(path, kernel::kEffectFile);
    if (!file) {
        reason = std::move(file.reason);
        return false;
    }
    text = std::move(file.bytes);
    return true;
}

// Tries the candidates in order and takes the first that opens. A rooted name is tried alone; a
// quoted one is looked for beside the including file before dirs_; a <system> one in dirs_ only.
// If every candidate is merely missing, failure_ stays empty and the caller reports the error
// without a reason.
bool FileIncludeLoader::load(bool systemInclude, const std::string& written, const std::string& includingFile,
                             std::string& text, std::string& path)
{
    // Effects name files with either separator, as Windows paths do.
    std::string name = written;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        if (!systemInclude) {
            // The directory keeps its final separator: "fx/main.fx" naming "a.fxh" gives
            // "fx/a.fxh". Without a separator the name is used as it stands.
            size_t slash = includingFile.find_last_of("/\\");
            candidates.push_back(slash == std::string::npos ? name : includingFile.substr(0, slash + 1) + name);
        }
        for (const std::string& d : dirs_) candidates.push_back(d + "/" + name);
    }
    // A candidate that is there but cannot be used ends the search: its reason is the answer.
    failure_.clear();
    for (const std::string& c : candidates) {
        kernel::InputFile file = kernel::readInputFile(c, kernel::kEffectFile);
        if (file) {
            text = std::move(file.bytes);
            path = c;
            return true;
        }
        if (file.refusal != kernel::InputFile::Refusal::Missing) {
            failure_ = std::move(file.reason);
            return false;
        }
    }
    return false;
}

namespace {

// functionLike is kept apart from params because "F()" takes no parameters yet still needs
// parentheses to be expanded. A "..." sets variadic and adds nothing to params.
struct Macro {
    bool functionLike = false;
    bool variadic = false;
    std::vector<std::string> params;
    std::vector<Token> body;
};

// The main file runs at depth 0, so a chain of 32 includes is accepted and an #include met at
// depth 32 is refused.
constexpr int kMaxIncludeDepth = 32;
// Files may include the same header many times over; past this many the text is refused.
constexpr int kMaxIncludedFiles = 1024;
// Macros expanding inside macros (and inside their own arguments), one level per expansion.
constexpr int kMaxExpansionDepth = 256;
// Every token the preprocessor writes, its output and the expanded macro arguments: a few
// lines of macros can otherwise ask for billions ("#define B A A", "#define C B B", ...).
constexpr size_t kMaxExpandedTokens = size_t{1} << 19;
// Parentheses and unary operators in one #if expression.
constexpr int kMaxConditionDepth = 256;

// Made for one run: the token and file counters are not reset and halted_ is not cleared, so a
// second text needs a new object.
class Preprocessor {
public:
    Preprocessor(IncludeLoader* loader, Diagnostics& diags) : loader_(loader), diags_(diags) {}

    // Makes an object-like macro, even from an empty value, which becomes 1 so that "#if NAME"
    // holds. A later definition of the same name replaces the earlier one.
    void define(const MacroDefinition& d)
    {
        Macro m;
        int file = diags_.addFile("<command line>");
        for (Token& t : tokenize(d.value.empty() ? "1" : d.value, file))
            if (t.kind != TokenKind::End) m.body.push_back(t);
        macros_[d.name] = std::move(m);
    }

    // Relies on tokenize() ending the list with an End token, since the loops index without
    // checking the size. The depth of conds_ on entry is remembered because the stack also holds
    // the conditionals of the including files.
    void runFile(const std::string& text, const std::string& name, int depth)
    {
        int file = diags_.addFile(name);
        std::vector<Token> tokens = tokenize(text, file);
        FileState fs{name, file, 0};
        size_t i = 0;
        std::vector<Token> chunk;
        size_t condDepthAtStart = conds_.size();
        while (tokens[i].kind != TokenKind::End && !halted_) {
            // A "#" opens a directive only as the first token of its line; elsewhere it is
            // ordinary text. The directive runs up to the next token that starts a line.
            if (tokens[i].startsLine && tokens[i].is("#")) {
                flushText(chunk);
                size_t end = i + 1;
                while (tokens[end].kind != TokenKind::End && !tokens[end].startsLine) ++end;
                std::vector<Token> line(tokens.begin() + i + 1, tokens.begin() + end);
                directive(tokens[i], line, fs, depth);
                i = end;
                continue;
            }
            // Text in a skipped section is dropped here, while directives above are still examined
            // there so that nested #if and #endif pair up.
            if (active()) {
                Token t = tokens[i];
                applyLine(t, fs);
                chunk.push_back(std::move(t));
            }
            ++i;
        }
        flushText(chunk);
        if (halted_) return;
        if (conds_.size() > condDepthAtStart) {
            diags_.error(tokens[i].where, 1504, "unexpected end of file in conditional section (missing #endif)");
            // Drops what this file left open, so that the including file carries on with its own
            // conditionals.
            conds_.resize(condDepthAtStart);
        }
    }

    // The output, or nothing once a limit stopped the work (what came out is cut short).
    std::vector<Token> take() { return halted_ ? std::vector<Token>{} : std::move(out_); }

private:
    // Each run of a file has its own copy, so a #line in a header does not disturb the numbering
    // of the file that includes it.
    struct FileState {
        std::string name;
        int file;
        int lineDelta;  // from #line
    };
    // parentActive is fixed when the #if is met. anyTaken records that a branch was already
    // chosen, which shuts out later #elif and #else branches.
    struct Conditional {
        bool parentActive;
        bool taking;
        bool anyTaken;
        bool elseSeen;
    };

    // Looking at the innermost entry is enough, as its parentActive already sums up all the levels
    // around it.
    bool active() const { return conds_.empty() || (conds_.back().parentActive && conds_.back().taking); }

    static void applyLine(Token& t, const FileState& fs)
    {
        t.where.line += fs.lineDelta;
        t.where.file = fs.file;
    }

    void flushText(std::vector<Token>& chunk)
    {
        if (chunk.empty()) return;
        std::set<std::string> hidden;
        expand(chunk, hidden, out_);
        chunk.clear();
    }

    // Conditionals are dealt with before the active() test, since they must be tracked in skipped
    // text too. The tokens after the "#" get their #line position first; lineDirective relies on
    // that.
    void directive(const Token& hash, std::vector<Token>& line, FileState& fs, int depth)
    {
        for (Token& t : line) applyLine(t, fs);
        if (line.empty()) return;  // the null directive
        const std::string name = line[0].text;
        std::vector<Token> rest(line.begin() + 1, line.end());
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            // Inside skipped text the condition is neither evaluated nor checked, but an entry is
            // still pushed for the matching #endif to pop.
            bool parent = active();
            bool value = false;
            if (parent) {
                if (name == "if") value = evaluateCondition(rest, line[0]);
                else if (rest.empty() || rest[0].kind != TokenKind::Identifier)
                    diags_.error(line[0].where, 1507, "#" + name + " expects a macro name");
                else value = (macros_.count(rest[0].text) != 0) == (name == "ifdef");
            }
            // A condition that failed with an error counts as false, so a following #else is
            // taken.
            conds_.push_back({parent, value, value, false});
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            if (conds_.empty()) {
                diags_.error(line[0].where, 1505, "#" + name + " without #if");
                return;
            }
            Conditional& c = conds_.back();
            if (name == "endif") {
                conds_.pop_back();
            } else if (name == "else") {
                if (c.elseSeen) diags_.error(line[0].where, 1506, "#else after #else");
                c.elseSeen = true;
                // With a skipped parent anyTaken is false, so taking becomes true here;
                // parentActive still keeps the section inactive. Setting anyTaken afterwards stops
                // a stray second #else or a late #elif from being taken.
                c.taking = !c.anyTaken;
                c.anyTaken = true;
            } else {
                if (c.elseSeen) diags_.error(line[0].where, 1506, "#elif after #else");
                // The order of the tests matters: once a branch was taken, or when the parent is
                // skipped, the expression is not evaluated and cannot raise an error.
                bool v = !c.anyTaken && c.parentActive && evaluateCondition(rest, line[0]);
                c.taking = v;
                c.anyTaken = c.anyTaken || v;
            }
            return;
        }
        // From here on directives have effects, so skipped sections stop at this point; even an
        // unknown directive there goes unreported.
        if (!active()) return;
        if (name == "define") defineDirective(rest, line[0]);
        else if (name == "undef") {
            if (!rest.empty()) macros_.erase(rest[0].text);
        } else if (name == "include") includeDirective(rest, line[0], fs, depth);
        else if (name == "line") lineDirective(rest, line[0], fs);
        else if (name == "error") {
            std::string text;
            for (const Token& t : rest) text += (text.empty() ? "" : " ") + t.text;
            diags_.error(hash.where, 1503, "#error " + text);
        } else if (name == "pragma") pragmaDirective(rest, line[0]);
        else diags_.error(line[0].where, 1501, "unknown preprocessor directive '#" + name + "'");
    }

    // Stores the body unexpanded; macros named in it are looked up at each use, so they may be
    // defined later. A new definition replaces an old one without a message, and a faulty one
    // leaves the old one in place.
    void defineDirective(const std::vector<Token>& rest, const Token& at)
    {
        if (rest.empty() || rest[0].kind != TokenKind::Identifier) {
            diags_.error(at.where, 1507, "#define expects a macro name");
            return;
        }
        Macro m;
        size_t i = 1;
        // The space decides: "#define F(x) x" takes a parameter, while "#define F (x)" is an
        // object-like macro whose body is "(x)".
        if (rest.size() > 1 && rest[1].is("(") && !rest[1].spaceBefore) {
            m.functionLike = true;
            i = 2;
            while (i < rest.size() && !rest[i].is(")")) {
                if (rest[i].is("...")) m.variadic = true;
                else if (rest[i].kind == TokenKind::Identifier) m.params.push_back(rest[i].text);
                else if (!rest[i].is(",")) {
                    diags_.error(rest[i].where, 1508, "invalid macro parameter list");
                    return;
                }
                ++i;
            }
            if (i >= rest.size()) {
                diags_.error(at.where, 1508, "missing ')' in macro parameter list");
                return;
            }
            ++i;
        }
        // Here i is 1 for an object-like macro and just past the ')' for a function-like one.
        m.body.assign(rest.begin() + i, rest.end());
        macros_[rest[0].text] = std::move(m);
    }

    // An operand that starts with an identifier is macro-expanded first, so "#include HEADER"
    // works when HEADER stands for a quoted or bracketed name.
    void includeDirective(std::vector<Token>& rest, const Token& at, const FileState& fs, int depth)
    {
        if (!rest.empty() && rest[0].kind == TokenKind::Identifier) {
            std::vector<Token> expanded;
            std::set<std::string> hidden;
            expand(rest, hidden, expanded);
            rest = expanded;
        }
        std::string name;
        bool system = false;
        if (!rest.empty() && rest[0].kind == TokenKind::String) {
            name = rest[0].text;
        } else if (!rest.empty() && rest[0].is("<")) {
            system = true;
            // The bracketed name arrives as separate tokens and is joined again without spaces.
            for (size_t i = 1; i < rest.size() && !rest[i].is(">"); ++i) name += rest[i].text;
        } else {
            diags_.error(at.where, 1507, "#include expects \"file\" or <file>");
            return;
        }
        if (depth >= kMaxIncludeDepth) {
            diags_.error(at.where, 1510, "#include of '" + name + "' nested more than " +
                                             std::to_string(kMaxIncludeDepth) + " files deep");
            halted_ = true;  // most likely a file that includes itself: every level would say so
            return;
        }
        // Counts over the whole run, not per file, and before loading, so a failed #include uses
        // up one of the 1024 as well.
        if (++includedFiles_ > kMaxIncludedFiles) {
            diags_.error(at.where, 1510, "#include of '" + name + "': more than " + std::to_string(kMaxIncludedFiles) +
                                             " files included");
            halted_ = true;
            return;
        }
        std::string text, path;
        // A null loader is allowed: every #include then fails, with no reason added to the
        // message.
        if (!loader_ || !loader_->load(system, name, fs.name, text, path)) {
            const std::string why = loader_ ? loader_->failure() : std::string();
            diags_.error(at.where, 1507, "failed to open source file: '" + name + "'" + (why.empty() ? "" : ": " + why));
            return;
        }
        // The path the loader settled on becomes the new file's name, so quoted includes inside it
        // are resolved against its own directory.
        runFile(text, path, depth + 1);
    }

    void lineDirective(const std::vector<Token>& rest, const Token& at, FileState& fs)
    {
        if (rest.empty() || rest[0].kind != TokenKind::Integer) {
            diags_.error(at.where, 1507, "#line expects a line number");
            return;
        }
        // The line after the directive gets the given number.
        int physicalNext = at.where.line - fs.lineDelta + 1;
        fs.lineDelta = std::atoi(rest[0].text.c_str()) - physicalNext;
        if (rest.size() > 1 && rest[1].kind == TokenKind::String) {
            // The name also goes to the loader as the including file, so it changes the directory
            // where later quoted includes are looked for first.
            fs.name = rest[1].text;
            fs.file = diags_.addFile(rest[1].text);
        }
    }

    void pragmaDirective(const std::vector<Token>& rest, const Token& at)
    {
        if (!rest.empty() && rest[0].isIdent("pack_matrix")) {
            for (const Token& t : rest) {
                if (t.isIdent("row_major") || t.isIdent("column_major")) {
                    Token marker = t;
                    marker.text = kPackMatrixPragma;
                    out_.push_back(marker);
                    out_.push_back(t);
                    return;
                }
            }
            diags_.error(at.where, 1519, "pack_matrix expects row_major or column_major");
            return;
        }
        if (!rest.empty() && rest[0].isIdent("once")) return;
        diags_.warning(at.where, 1519, "ignoring unknown pragma '" + (rest.empty() ? std::string() : rest[0].text) + "'");
    }

    // --- macro expansion ---

    // Counts tokens written by expansion; false (reported once, all work stopped) past the limit.
    bool spend(size_t tokens, const Token& at)
    {
        expandedTokens_ += tokens;
        if (expandedTokens_ <= kMaxExpandedTokens) return true;
        // The total stays above the limit, so later calls also get here; this keeps them from
        // reporting again.
        if (halted_) return false;
        std::string text = "preprocessed text exceeds " + std::to_string(kMaxExpandedTokens) + " tokens";
        if (!expanding_.empty()) text += " while expanding macro '" + expanding_.front()->text + "'";
        diags_.error(expanding_.empty() ? at.where : expanding_.front()->where, 1011, text);
        halted_ = true;
        return false;
    }

    bool emit(const Token& t, std::vector<Token>& out)
    {
        if (!spend(1, t)) return false;
        out.push_back(t);
        return true;
    }

    // Macro expansion recurses once per macro inside a macro: the frame is kept small by
    // doing the rarer work (function-like calls, messages) in functions of their own.
    void expand(const std::vector<Token>& in, std::set<std::string>& hidden, std::vector<Token>& out)
    {
        for (size_t i = 0; i < in.size() && !halted_; ++i) {
            const Token& t = in[i];
            auto it = t.kind == TokenKind::Identifier && !hidden.count(t.text) ? macros_.find(t.text) : macros_.end();
            if (it == macros_.end()) {
                if (!emit(t, out)) return;
                continue;
            }
            // expanding_ grows both for replacements and for arguments being expanded, so its size
            // measures the nesting of the two together.
            if (expanding_.size() >= static_cast<size_t>(kMaxExpansionDepth)) {
                expansionTooDeep(t);
                return;
            }
            const Macro& m = it->second;
            std::vector<Token> replaced;
            if (m.functionLike) {
                Call call = functionLikeCall(m, in, i, hidden, replaced);
                // Plain writes the bare name and moves on, Skip moves on with i already at the
                // ')', and Stop leaves at once.
                if (call == Call::Stop || (call == Call::Plain && !emit(t, out))) return;
                if (call != Call::Expand) continue;
            } else {
                replaced = m.body;
            }
            for (Token& r : replaced) {
                r.where = t.where;  // expansion results are reported at the invocation
                r.startsLine = false;
            }
            // Hidden only now, after the arguments were substituted, so that in F(F(1)) the inner
            // call is still expanded.
            hidden.insert(t.text);
            // The pointer refers to an element of in, which outlives the nested call, and it is
            // popped before the loop moves on.
            expanding_.push_back(&t);
            expand(replaced, hidden, out);
            expanding_.pop_back();
            hidden.erase(t.text);
        }
    }

    enum class Call { Expand, Plain, Skip, Stop };

    // The replacement of the function-like macro named at in[i], with i moved to its ')'.
    // Plain: no arguments follow, the name stands for itself; Skip: the call is dropped (the
    // argument count is wrong); Stop: give up.
    [[gnu::noinline]] Call functionLikeCall(const Macro& m, const std::vector<Token>& in, size_t& i,
                                            std::set<std::string>& hidden, std::vector<Token>& replaced)
    {
        const Token& t = in[i];
        if (i + 1 >= in.size() || !in[i + 1].is("(")) return Call::Plain;
        std::vector<std::vector<Token>> args;
        // Zero can stand for "not closed" because a closing parenthesis cannot be at index 0: the
        // macro name and the '(' come before it.
        size_t close = collectArguments(in, i + 1, args);
        if (close == 0) {
            diags_.error(t.where, 1004, "unexpected end of file in macro expansion");
            return Call::Stop;
        }
        // The copied arguments count: nested calls "F(F(F(...)))" copy them per level.
        if (!spend(close - i, t)) return Call::Stop;
        if (!checkArgumentCount(m, args, t)) {
            i = close;
            return Call::Skip;
        }
        // Listed while its arguments are expanded, so that nesting inside arguments counts toward
        // the depth limit and messages can name the outermost macro.
        expanding_.push_back(&t);
        replaced = substitute(m, args, hidden);
        expanding_.pop_back();
        i = close;
        return Call::Expand;
    }

    [[gnu::noinline]] void expansionTooDeep(const Token& t)
    {
        diags_.error(t.where, 1012, "macro '" + t.text + "' expanded more than " + std::to_string(kMaxExpansionDepth) +
                                        " levels deep (inside '" + expanding_.front()->text + "')");
        halted_ = true;
    }

    // Splits at commas outside nested parentheses and returns the index of the matching ')', or 0
    // if there is none. "F(a,(b,c))" has two arguments, "F()" has none and "F(,)" has two empty
    // ones.
    [[gnu::noinline]] static size_t collectArguments(const std::vector<Token>& in, size_t open,
                                                     std::vector<std::vector<Token>>& args)
    {
        int depth = 0;
        args.emplace_back();
        for (size_t j = open + 1; j < in.size(); ++j) {
            const Token& a = in[j];
            if (a.is("(")) ++depth;
            if (a.is(")")) {
                if (depth == 0) {
                    if (args.size() == 1 && args[0].empty()) args.clear();
                    return j;
                }
                --depth;
            }
            if (a.is(",") && depth == 0) args.emplace_back();
            else args.back().push_back(a);
        }
        return 0;
    }

    [[gnu::noinline]] bool checkArgumentCount(const Macro& m, std::vector<std::vector<Token>>& args, const Token& at)
    {
        if (args.size() == m.params.size() || (m.variadic && args.size() >= m.params.size())) return true;
        // "F()" was collected as no arguments; for a macro with one parameter it means one empty
        // argument.
        if (m.params.size() == 1 && args.empty()) {
            args.emplace_back();
            return true;
        }
        diags_.error(at.where, 1510, "macro '" + at.text + "' expects " + std::to_string(m.params.size()) +
                                         " arguments, got " + std::to_string(args.size()));
        return false;
    }

    // Builds the replacement from the body: parameters give way to their arguments, "#" makes
    // strings and "##" joins neighbours. The result is not yet rescanned; expand() does that.
    std::vector<Token> substitute(const Macro& m, const std::vector<std::vector<Token>>& args,
                                  std::set<std::string>& hidden)
    {
        auto paramIndex = [&](const Token& t) -> int {
            if (t.kind != TokenKind::Identifier) return -1;
            for (size_t p = 0; p < m.params.size(); ++p)
                if (m.params[p] == t.text) return static_cast<int>(p);
            // __VA_ARGS__ gets the index just past the named parameters, which is also where the
            // extra arguments start in args.
            if (m.variadic && t.text == "__VA_ARGS__") return static_cast<int>(m.params.size());
            return -1;
        };
        // A named parameter gives its one argument. The variadic index gathers all the rest with
        // the commas put back: for parameters (f, ...) and the call (1,2,3), index 1 gives "2 ,
        // 3". Without extra arguments it gives nothing.
        auto argTokens = [&](int p) {
            std::vector<Token> a;
            for (size_t k = static_cast<size_t>(p); k < args.size(); ++k) {
                if (k > static_cast<size_t>(p)) a.push_back(commaToken());
                a.insert(a.end(), args[k].begin(), args[k].end());
                if (p < static_cast<int>(m.params.size())) break;
            }
            return a;
        };
        std::vector<Token> out;
        const std::vector<Token>& body = m.body;
        for (size_t b = 0; b < body.size(); ++b) {
            if (body[b].is("#") && b + 1 < body.size() && paramIndex(body[b + 1]) >= 0) {
                Token s = body[b];
                s.kind = TokenKind::String;
                s.text.clear();
                // Uses the argument as written, not expanded, with single spaces between tokens:
                // a+b becomes "a + b".
                for (const Token& a : argTokens(paramIndex(body[b + 1]))) s.text += (s.text.empty() ? "" : " ") + a.text;
                out.push_back(s);
                ++b;
                continue;
            }
            bool pasteNext = b + 1 < body.size() && body[b + 1].is("##");
            bool pastePrev = b > 0 && body[b - 1].is("##");
            if (body[b].is("##")) continue;
            int p = paramIndex(body[b]);
            std::vector<Token> piece;
            if (p >= 0) {
                // Operands of "##" are taken as written: with "a##b", the arguments A and 1 give
                // A1 even if A is a macro. Elsewhere the argument is fully expanded before it goes
                // in.
                if (pasteNext || pastePrev) piece = argTokens(p);
                else expand(argTokens(p), hidden, piece);
            } else {
                piece.push_back(body[b]);
            }
            // Joins only the tokens that touch: "a b" pasted with "c d" gives "a bc d". The joined
            // text is tokenized again to get its proper kind, and if it makes several tokens they
            // are all kept.
            if (pastePrev && !out.empty() && !piece.empty()) {
                std::string joined = out.back().text + piece.front().text;
                std::vector<Token> relexed = tokenize(joined, out.back().where.file);
                out.pop_back();
                for (Token& r : relexed)
                    if (r.kind != TokenKind::End) out.push_back(r);
                piece.erase(piece.begin());
            }
            // The empty result is harmless to the caller: a refused spend() has set halted_, which
            // ends the expansion loop.
            if (!spend(piece.size(), body[b])) return {};
            out.insert(out.end(), piece.begin(), piece.end());
        }
        return out;
    }

    // Has no location of its own; expand() gives the substituted tokens that of the invocation.
    static Token commaToken()
    {
        Token c;
        c.kind = TokenKind::Punct;
        c.text = ",";
        return c;
    }

    // --- #if expressions ---

    bool evaluateCondition(const std::vector<Token>& rest, const Token& at)
    {
        std::vector<Token> resolved;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i].isIdent("defined")) {
                size_t j = i + 1;
                bool paren = j < rest.size() && rest[j].is("(");
                if (paren) ++j;
                if (j >= rest.size() || rest[j].kind != TokenKind::Identifier) {
                    diags_.error(rest[i].where, 1507, "'defined' expects a macro name");
                    return false;
                }
                Token v = rest[j];
                v.kind = TokenKind::Integer;
                v.text = macros_.count(rest[j].text) ? "1" : "0";
                resolved.push_back(v);
                i = paren ? j + 1 : j;
            } else {
                resolved.push_back(rest[i]);
            }
        }
        std::vector<Token> expanded;
        std::set<std::string> hidden;
        expand(resolved, hidden, expanded);
        // The limit was already reported, so no second message follows.
        if (halted_) return false;
        pos_ = 0;
        expr_ = &expanded;
        exprError_ = conditionTooDeep_ = false;
        long long v = ternary();
        // The expression must use up every token: "1 2" stops after the first and is invalid, as
        // is an empty one.
        if (pos_ < expanded.size() || expanded.empty()) exprError_ = true;
        // Tested first because excessive depth sets exprError_ too, and one message is enough.
        if (conditionTooDeep_) {
            diags_.error(at.where, 1507, "#" + at.text + " expression nested more than " +
                                             std::to_string(kMaxConditionDepth) + " levels deep");
            return false;
        }
        if (exprError_) {
            diags_.error(at.where, 1507, "invalid preprocessor expression");
            return false;
        }
        return v != 0;
    }

    const Token* cur() const { return pos_ < expr_->size() ? &(*expr_)[pos_] : nullptr; }
    bool accept(const char* p)
    {
        if (cur() && cur()->is(p)) {
            ++pos_;
            return true;
        }
        return false;
    }

    // One level of an #if expression for as long as it lives; past the limit the expression
    // is refused rather than followed deeper.
    class ConditionLevel {
    public:
        // The count goes up even when the level is refused, so that the destructor's decrement
        // always matches.
        explicit ConditionLevel(Preprocessor& p) : p_(p) { ok_ = ++p_.conditionDepth_ <= kMaxConditionDepth; }
        ~ConditionLevel() { --p_.conditionDepth_; }
        ConditionLevel(const ConditionLevel&) = delete;
        ConditionLevel& operator=(const ConditionLevel&) = delete;
        bool tooDeep()
        {
            if (ok_) return false;
            p_.exprError_ = p_.conditionTooDeep_ = true;
            return true;
        }

    private:
        Preprocessor& p_;
        bool ok_;
    };

    // The last arm calls ternary() again, so "a ? b : c ? d : e" groups as "a ? b : (c ? d : e)".
    long long ternary()
    {
        ConditionLevel level(*this);
        if (level.tooDeep()) return 0;
        long long c = binary(0);
        if (accept("?")) {
            long long a = ternary();
            if (!accept(":")) exprError_ = true;
            long long b = ternary();
            return c ? a : b;
        }
        return c;
    }

    // A higher number binds tighter. -1 marks a token that is no binary operator, such as ")" or
    // "?", where binary() hands back to its caller.
    static int precedence(const std::string& op)
    {
        static const std::map<std::string, int> table = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
        auto it = table.find(op);
        return it == table.end() ? -1 : it->second;
    }

    // Precedence climbing: the right side takes only operators that bind tighter than the current
    // one. "1 + 2 * 3" gives 1 + 6, while "1 - 2 - 3" groups from the left as -1 - 3 = -4. It
    // needs no ConditionLevel, as its own recursion can go no deeper than the precedence table.
    long long binary(int minPrec)
    {
        long long lhs = unary();
        for (;;) {
            const Token* t = cur();
            if (!t || t->kind != TokenKind::Punct) return lhs;
            int p = precedence(t->text);
            if (p < 0 || p <= minPrec - 1 || p < minPrec) return lhs;
            std::string op = t->text;
            ++pos_;
            long long rhs = binary(p + 1);
            lhs = apply(op, lhs, rhs);
        }
    }

    long long apply(const std::string& op, long long a, long long b)
    {
        if (op == "||") return a || b;
        if (op == "&&") return a && b;
        if (op == "|") return a | b;
        if (op == "^") return a ^ b;
        if (op == "&") return a & b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        // The mask keeps the count within 0 to 63, since shifting a 64-bit value further is
        // undefined in C++. A count of 64 acts as 0.
        if (op == "<<") return a << (b & 63);
        if (op == ">>") return a >> (b & 63);
        // Arithmetic wraps around in 64 bits, as the written numbers do when they overflow.
        auto ua = static_cast<unsigned long long>(a), ub = static_cast<unsigned long long>(b);
        if (op == "+") return wrapped(ua + ub);
        if (op == "-") return wrapped(ua - ub);
        if (op == "*") return wrapped(ua * ub);
        // The 0 just lets parsing finish; exprError_ makes evaluateCondition() reject the whole
        // expression.
        if ((op == "/" || op == "%") && b == 0) {
            exprError_ = true;
            return 0;
        }
        // The lowest long long divided by -1 does not fit. Negating it without sign wraps back to
        // the same value, and the remainder by -1 is always 0.
        if (b == -1) return op == "/" ? wrapped(0ull - ua) : 0;  // the one quotient that overflows
        return op == "/" ? a / b : a % b;
    }

    static long long wrapped(unsigned long long v) { return static_cast<long long>(v); }

    // Prefix operators apply from the right: "!-1" first gives -1, then 0. Parentheses take their
    // level from ternary(), so 255 nested pairs around a value reach the limit of 256.
    long long unary()
    {
        const Token* op = cur();
        if (op && (op->is("!") || op->is("-") || op->is("+") || op->is("~"))) {
            ConditionLevel level(*this);
            if (level.tooDeep()) return 0;
            ++pos_;
            long long v = unary();
            if (op->is("!")) return !v;
            if (op->is("-")) return wrapped(0ull - static_cast<unsigned long long>(v));
            return op->is("~") ? ~v : v;
        }
        if (accept("(")) {
            long long v = ternary();
            if (!accept(")")) exprError_ = true;
            return v;
        }
        const Token* t = cur();
        if (!t) {
            exprError_ = true;
            return 0;
        }
        ++pos_;
        // Base 0 reads the prefix: 0x10 is 16 and 010 is 8.
        if (t->kind == TokenKind::Integer) return std::strtoll(t->text.c_str(), nullptr, 0);
        if (t->kind == TokenKind::Float) {
            // Truncated toward zero; values beyond long long (and NaN) stop at its ends.
            const double d = std::strtod(t->text.c_str(), nullptr);
            constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
            // Written with "!" because comparisons with NaN are false, which sends NaN to this
            // return. Converting a double outside the range of long long would be undefined.
            if (!(d > -kLimit)) return std::numeric_limits<long long>::min();
            if (!(d < kLimit)) return std::numeric_limits<long long>::max();
            return static_cast<long long>(d);
        }
        if (t->kind == TokenKind::Identifier) return t->text == "true" ? 1 : 0;  // undefined names are 0
        exprError_ = true;
        return 0;
    }

    IncludeLoader* loader_;
    Diagnostics& diags_;
    std::map<std::string, Macro> macros_;
    std::vector<Conditional> conds_;
    std::vector<Token> out_;
    // Points at a local of evaluateCondition() and is valid only while that call is parsing.
    const std::vector<Token>* expr_ = nullptr;
    size_t pos_ = 0;
    bool exprError_ = false;
    // Not reset for each expression: the ConditionLevel destructors bring it back to 0.
    int conditionDepth_ = 0;
    bool conditionTooDeep_ = false;
    int includedFiles_ = 0;
    size_t expandedTokens_ = 0;
    std::vector<const Token*> expanding_;  // macro invocations being expanded, outermost first
    bool halted_ = false;                  // a limit was passed: the rest of the text is dropped
};

}  // namespace

// A later entry in defines wins over an earlier one of the same name, and loader may be null if
// includes are to fail. The list returned always ends with End, even for empty input.
std::vector<Token> preprocess(const std::string& source, const std::string& fileName,
                              const std::vector<MacroDefinition>& defines, IncludeLoader* loader,
                              Diagnostics& diags)
{
    Preprocessor pp(loader, diags);
    for (const MacroDefinition& d : defines) pp.define(d);
    pp.runFile(source, fileName, 0);
    std::vector<Token> out = pp.take();
    Token end;
    end.kind = TokenKind::End;
    // End takes the place of the last token so that errors at the end of the text have a location;
    // it is read before End is appended.
    end.where = out.empty() ? SourceLocation{} : out.back().where;
    out.push_back(end);
    return out;
}

}  // namespace glow::effect
