#include "d3dx9/effect/parser.h"

#include "d3dx9/effect/preprocessor.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

namespace glow::effect {
namespace {

// Thrown inside the parser only; caught where parsing resynchronises.
struct SyntaxError {};

// Words that expectIdentifier and primary refuse as names, compared in exact case. State names,
// member names after '.', and the names of techniques and passes are checked only for being
// identifiers, so these words pass there.
const std::set<std::string> kReserved = {"if", "else", "for", "while", "do", "return", "break", "continue",
                                         "discard", "struct", "typedef", "technique", "pass", "compile",
                                         "true", "false", "sampler_state", "NULL", "asm"};

class Parser {
public:
    // The tokens must not be empty and must finish with an End token: tok falls back on the last
    // one, and the loops that skip or collect stop only when they see End.
    Parser(const std::vector<Token>& tokens, TypeTable& types, Diagnostics& diags)
        : toks_(tokens), types_(types), diags_(diags) {}

    // program := { top_level }
    Program run()
    {
        Program p;
        while (tok().kind != TokenKind::End) {
            size_t before = pos_;
            try {
                topLevel(p);
            } catch (SyntaxError&) {
                // What the failed declaration would have added is lost, but anything already
                // stored in p, named_ or intConstants_ stays and serves the declarations after it.
                resync(true);
            }
            if (pos_ == before) ++pos_;  // always make progress
        }
        return p;
    }

private:
    // --- token access ---
    const Token& tok(size_t ahead = 0) const
    {
        // Looking past the end gives the last token again, so callers can test several tokens
        // ahead without checking how many are left.
        size_t i = pos_ + ahead;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    bool is(const char* p, size_t ahead = 0) const { return tok(ahead).is(p); }
    bool isIdent(const char* n, size_t ahead = 0) const { return tok(ahead).isIdent(n); }
    // Effect keywords (technique, pass, compile, sampler_state) are read in any case.
    bool isKeyword(std::string_view n, size_t ahead = 0) const
    {
        // Only the token's letters are lowered, so n itself must be written in lower case or it
        // can match nothing.
        const Token& t = tok(ahead);
        return t.kind == TokenKind::Identifier && t.text.size() == n.size() &&
               std::equal(n.begin(), n.end(), t.text.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    }
    bool accept(const char* p)
    {
        if (!is(p)) return false;
        ++pos_;
        return true;
    }
    // Stays on the last token instead of stepping past it. The reference is to an element of
    // toks_, not to the current position, so it remains valid as parsing moves on.
    const Token& advance() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

    [[noreturn]] void fail(const Token& t, const std::string& text)
    {
        // An Error or End token gets its own message in place of the caller's text, so callers can
        // say what they expected without first testing for either.
        if (t.kind == TokenKind::Error) diags_.error(t.where, 3000, "syntax error: unexpected token '" + t.text + "'");
        else if (t.kind == TokenKind::End) diags_.error(t.where, 3000, "syntax error: unexpected end of file");
        else diags_.error(t.where, 3000, "syntax error: " + text);
        throw SyntaxError{};
    }
    // Inside a state value or compile arguments for as long as it lives.
    struct EffectValue {
        // A count and not a flag, because scopes can nest: a state value may hold a braced list
        // with a compile in it. The destructor also runs while a SyntaxError unwinds, so the count
        // is right again when parsing resumes.
        explicit EffectValue(Parser& p) : parser(p) { ++parser.inEffectValue_; }
        ~EffectValue() { --parser.inEffectValue_; }
        EffectValue(const EffectValue&) = delete;
        EffectValue& operator=(const EffectValue&) = delete;
        Parser& parser;
    };

    // One level deeper for as long as it lives; past kMaxNesting the construct is refused.
    class Nesting {
    public:
        Nesting(Parser& parser, int levels = 1) : parser_(parser), levels_(levels)
        {
            parser_.depth_ += levels_;
            if (parser_.depth_ > kMaxNesting) {
                // tooDeep throws out of this constructor, and the destructor does not run for an
                // object whose constructor threw. The levels must therefore be given back here, or
                // depth_ would stay raised for the rest of the parse.
                parser_.depth_ -= levels_;
                parser_.tooDeep();
            }
        }
        ~Nesting() { parser_.depth_ -= levels_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& parser_;
        int levels_;
    };

    // Reports at the current token and throws like fail. Besides Nesting, the loops in
    // arraySuffix, expression and postfix call it directly, since they deepen the result without
    // recursing.
    [[noreturn]] void tooDeep()
    {
        diags_.error(tok().where, 3090, "constructs nested more than " + std::to_string(kMaxNesting) +
                                            " levels deep (parentheses, operators, braces, blocks or member chains)");
        throw SyntaxError{};
    }

    void expect(const char* p)
    {
        if (!accept(p)) fail(tok(), "unexpected token '" + tok().text + "', expected '" + p + "'");
    }
    std::string expectIdentifier(const char* what)
    {
        // Type names are not refused, so a variable, member or semantic may share the name of a
        // type. Only the words in kReserved are turned away.
        if (tok().kind != TokenKind::Identifier || kReserved.count(tok().text))
            fail(tok(), "unexpected token '" + tok().text + "', expected " + what);
        return advance().text;
    }

    // Skips to just after the next ';' at this nesting level, or past a '}' closing it.
    void resync(bool topLevel)
    {
        // Counts the braces opened since the skip began, so a ';' inside a nested body does not
        // end it. In "x { a; } b;" with topLevel false, the first ';' is at depth 1 and is passed
        // over; the one after b stops the skip.
        int depth = 0;
        while (tok().kind != TokenKind::End) {
            if (is("{")) ++depth;
            if (is("}")) {
                if (depth == 0) {
                    // Inside a block, pass or sampler the '}' is left in place, because the loop
                    // that caught the error needs it to close its own list. At top level no loop
                    // is waiting for it, so it is consumed to get past it.
                    if (topLevel) ++pos_;
                    return;
                }
                // At top level a balanced group is taken as the body of the broken declaration, so
                // the skip ends with it and an optional ';'. Inside a body the skip goes on to the
                // next ';' or to the enclosing '}'.
                if (--depth == 0 && topLevel) {
                    ++pos_;
                    accept(";");
                    return;
                }
            }
            if (is(";") && depth == 0) {
                ++pos_;
                return;
            }
            ++pos_;
        }
    }

    // --- types ---

    bool isTypeStart(size_t ahead = 0) const
    {
        const Token& t = tok(ahead);
        if (t.kind != TokenKind::Identifier) return false;
        // A struct or typedef counts only once its declaration has been read into named_; before
        // that its name reads as an ordinary identifier.
        return t.text == "struct" || t.text == "vector" || t.text == "matrix" || named_.count(t.text) ||
               types_.byName(t.text) != nullptr;
    }

    bool isModifier(const Token& t) const
    {
        static const std::set<std::string> mods = {"static", "uniform", "const", "extern", "shared", "volatile",
                                                   "row_major", "column_major", "in", "out", "inout", "inline",
                                                   "precise", "centroid", "nointerpolation", "linear",
                                                   "noperspective", "groupshared"};
        return t.kind == TokenKind::Identifier && mods.count(t.text);
    }

    // modifiers := { static | uniform | const | extern | shared | volatile | row_major | column_major | in | out | inout ... }
    unsigned modifiers()
    {
        // Repeated modifiers simply set the same bit again, and inout sets both the in and the out
        // bit. linear, noperspective and groupshared are consumed but leave no bit, as they have
        // no branch below.
        unsigned m = 0;
        while (isModifier(tok())) {
            const std::string& n = advance().text;
            if (n == "static") m |= ModStatic;
            else if (n == "uniform") m |= ModUniform;
            else if (n == "const") m |= ModConst;
            else if (n == "extern") m |= ModExtern;
            else if (n == "shared") m |= ModShared;
            else if (n == "volatile") m |= ModVolatile;
            else if (n == "row_major") m |= ModRowMajor;
            else if (n == "column_major") m |= ModColumnMajor;
            else if (n == "in") m |= ModIn;
            else if (n == "out") m |= ModOut;
            else if (n == "inout") m |= ModIn | ModOut;
            else if (n == "inline") m |= ModInline;
            else if (n == "precise") m |= ModPrecise;
            else if (n == "centroid") m |= ModCentroid;
            else if (n == "nointerpolation") m |= ModNoInterpolation;
        }
        return m;
    }

    int integerLiteral()
    {
        if (tok().kind != TokenKind::Integer) fail(tok(), "expected an integer constant, found '" + tok().text + "'");
        // Base 0 lets the prefix choose the radix: "0x10" gives 16 and "010" gives 8.
        return static_cast<int>(std::strtol(advance().text.c_str(), nullptr, 0));
    }

    // type := struct_definition | vector '<' scalar ',' n '>' | matrix '<' scalar ',' r ',' c '>' | type_name
    const Type* type()
    {
        // The element type of a template and the members of a struct come back through this
        // method, so each level of either is counted.
        Nesting level(*this);
        const Token& t = tok();
        if (t.isIdent("struct")) return structDefinition();
        if ((t.isIdent("vector") || t.isIdent("matrix")) && is("<", 1)) {
            // A matrix takes rows and then columns: "matrix<float, 3, 4>" asks the table for 3
            // rows by 4 columns. For a vector b stays 1, which lets one range check below serve
            // both forms.
            bool isMatrix = t.isIdent("matrix");
            pos_ += 2;
            const Type* s = type();
            if (!s->isScalar()) fail(tok(), "expected a scalar type in template");
            expect(",");
            int a = integerLiteral();
            int b = 1;
            if (isMatrix) {
                expect(",");
                b = integerLiteral();
            }
            expect(">");
            if (a < 1 || a > 4 || b < 1 || b > 4) fail(t, "vector and matrix dimensions must be 1 to 4");
            return isMatrix ? types_.matrix(s->scalar, a, b) : types_.vector(s->scalar, a);
        }
        if (t.kind == TokenKind::Identifier) {
            // Declared names are looked up before the built-in ones, so a typedef that reuses a
            // built-in name hides it from here on.
            auto it = named_.find(t.text);
            if (it != named_.end()) {
                ++pos_;
                return it->second;
            }
            if (const Type* b = types_.byName(t.text)) {
                ++pos_;
                // "sampler2D<float4>" and "texture<float4>" style element types are ignored.
                if ((b->isSampler() || b->isTexture()) && is("<") && isTypeStart(1) && is(">", 2)) pos_ += 3;
                return b;
            }
        }
        fail(t, "unexpected token '" + t.text + "', expected a type");
    }

    // struct_definition := 'struct' [name] '{' { member_declaration } '}'
    const Type* structDefinition()
    {
        ++pos_;
        std::string name;
        if (tok().kind == TokenKind::Identifier && !is("{")) name = advance().text;
        // Without a body this is a use of an earlier struct, as in "struct Light key;", and the
        // name must already be known.
        if (!is("{")) {
            auto it = named_.find(name);
            if (it == named_.end()) fail(tok(), "undefined struct '" + name + "'");
            return it->second;
        }
        expect("{");
        std::vector<StructMember> members;
        while (!accept("}")) {
            unsigned mods = modifiers();
            (void)mods;
            const Type* base = type();
            do {
                StructMember m;
                m.name = expectIdentifier("a member name");
                // The suffix belongs to the single declarator, not to the base type: in "float
                // a[2], b;" a is an array and b a plain float.
                m.type = arraySuffix(base);
                if (accept(":")) m.semantic = expectIdentifier("a semantic");
                members.push_back(std::move(m));
            } while (accept(","));
            expect(";");
        }
        const Type* s = types_.structure(name, std::move(members));
        // Entered only after the members are read, so a struct cannot contain itself by name. An
        // unnamed struct is reachable only through the pointer returned here.
        if (!name.empty()) named_[name] = s;
        return s;
    }

    // array_suffix := { '[' [constant] ']' }
    const Type* arraySuffix(const Type* base)
    {
        std::vector<int> dims;
        while (accept("[")) {
            // Each dimension will wrap the type one level deeper, although this loop does not
            // recurse, so the ones collected so far count towards the limit.
            if (depth_ + static_cast<int>(dims.size()) >= kMaxNesting) tooDeep();
            if (is("]")) fail(tok(), "unsized arrays are not supported here");
            ExprPtr e = expression();
            int n = constantInteger(*e);
            if (n <= 0) {
                diags_.error(e->where, 3059, "array dimension must be a positive literal integer");
                // The error is already reported, so a size of 1 stands in and the rest of the
                // declaration can still be read and checked.
                n = 1;
            }
            dims.push_back(n);
            expect("]");
        }
        // Wraps from the last dimension outwards. "float a[2][3]" first makes an array of 3 floats
        // and then an array of 2 of those, so the first index written selects among the 2.
        for (auto it = dims.rbegin(); it != dims.rend(); ++it) base = types_.array(base, *it);
        return base;
    }

    // Folds the integer expressions written in array sizes and [unroll(n)]. A value outside
    // int's range on the way gives -1, which no size accepts.
    int constantInteger(const Expr& e)
    {
        // Values are tested before they are narrowed to int. Operands are ints and the running
        // value is held in 64 bits, so a single step cannot overflow: 65536 * 65536 gives
        // 4294967296, fails the test and yields -1.
        auto fits = [](auto v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); };
        std::vector<const Expr*> chain = binaryChain(e);
        if (!chain.empty()) {
            // The last entry of the chain is the operation done first, and its left operand starts
            // the sum. "8 - 2 - 1" starts at 8, then goes to 6 and 5. Walking the chain in a loop
            // keeps a long row of operators from recursing once for each of them.
            int64_t a = constantInteger(*chain.back()->operands[0]);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                const Expr& op = **it;
                const int64_t b = constantInteger(*op.operands[1]);
                if (op.text == "+") a += b;
                else if (op.text == "-") a -= b;
                else if (op.text == "*") a *= b;
                else if (op.text == "/" && b) a /= b;
                else return -1;
                if (!fits(a)) return -1;
            }
            return static_cast<int>(a);
        }
        if (e.kind == Expr::Kind::Literal) return fits(e.number) ? static_cast<int>(e.number) : -1;
        if (e.kind == Expr::Kind::Name) {
            auto it = intConstants_.find(e.text);
            if (it != intConstants_.end()) return it->second;
        }
        return -1;
    }

    // --- top level ---

    // top_level := typedef | struct_definition ';' | technique | function | global_declaration | pragma
    void topLevel(Program& p)
    {
        if (accept(";")) return;
        if (tok().isIdent(kPackMatrixPragma)) {
            ++pos_;
            packRowMajor_ = advance().text == "row_major";
            return;
        }
        if (isIdent("typedef")) {
            typedefDeclaration();
            return;
        }
        if (isKeyword("technique") || isKeyword("technique9")) {
            p.techniques.push_back(technique());
            return;
        }
        if (isIdent("struct") && (is("{", 1) || is("{", 2)) && (is("{", 1) || !is("(", 3))) {
            // A struct definition may be followed by declarators.
            size_t save = pos_;
            const Type* s = structDefinition();
            if (accept(";")) return;
            // Declarators follow the definition, as in "struct S { float4 a; } s;", so reading
            // starts again at 'struct'. type() below then reads the definition a second time and
            // the names take the common path, and named_ keeps the type from that second reading.
            pos_ = save;
            (void)s;
        }
        SourceLocation where = tok().where;
        unsigned mods = modifiers();
        const Type* t = type();
        mods |= modifiers();  // "float4x4 row_major" is not HLSL, but "const" after the type appears
        std::string name = expectIdentifier("an identifier");
        // Functions and variables look alike up to this token, which is why the type and name are
        // read before choosing. It is also why globalDeclarators is handed its first name instead
        // of reading it.
        if (is("(")) {
            p.functions.push_back(function(where, t, name));
            return;
        }
        globalDeclarators(p, where, mods, t, std::move(name));
    }

    // typedef := 'typedef' [const] type name array_suffix { ',' name array_suffix } ';'
    void typedefDeclaration()
    {
        // Shared by top level and function bodies. Each name takes its own suffix: "typedef float
        // A[4], B;" makes A an array of 4 floats and B a plain float. A name is usable as soon as
        // it is stored, even by the next declarator's array size or type.
        ++pos_;
        modifiers();
        const Type* base = type();
        do {
            std::string name = expectIdentifier("a type name");
            named_[name] = arraySuffix(base);
        } while (accept(","));
        expect(";");
    }

    // global_declaration := declarator { ',' declarator } ';'
    void globalDeclarators(Program& p, SourceLocation where, unsigned mods, const Type* base, std::string firstName)
    {
        std::string name = std::move(firstName);
        for (;;) {
            VarDecl d = declaratorRest(where, mods, base, name, true);
            // Only an initialiser that is a single literal is remembered. After "static const int
            // N = 4;" the size in "float a[N * 2];" folds to 8, while "static const int N = 2 *
            // 2;" leaves no entry because its initialiser is a Binary node.
            if (d.type->isScalar() && d.init && d.init->kind == Expr::Kind::Literal && (mods & (ModStatic | ModConst)))
                intConstants_[d.name] = static_cast<int>(d.init->number);
            // Stored one by one, so if a later declarator in the same statement fails, the earlier
            // ones remain in the program.
            p.globals.push_back(std::move(d));
            if (!accept(",")) break;
            where = tok().where;
            name = expectIdentifier("an identifier");
        }
        expect(";");
    }

    unsigned withDefaultPacking(unsigned mods) const
    {
        if (!(mods & (ModRowMajor | ModColumnMajor)) && packRowMajor_) mods |= ModRowMajor;
        return mods;
    }

    // declarator := name array_suffix [':' semantic | ':' register(...)] [annotations] ['=' initializer]
    VarDecl declaratorRest(SourceLocation where, unsigned mods, const Type* base, const std::string& name, bool global)
    {
        VarDecl d;
        d.where = where;
        d.name = name;
        d.modifiers = withDefaultPacking(mods);
        d.type = arraySuffix(base);
        // A loop because a semantic and registers may both appear, in either order, and register
        // may be given once for vertex and once for pixel shaders. A repeated entry of the same
        // sort replaces the one before.
        while (accept(":")) {
            if (isIdent("register")) {
                ++pos_;
                expect("(");
                std::string reg = expectIdentifier("a register");
                // The first word is the register itself unless a comma follows, in which case its
                // first two letters choose the target. "register(c3)" puts "c3" in
                // registerBinding; "register(ps_2_0, c3)" puts it in pixelRegister.
                std::string* binding = &d.registerBinding;
                if (accept(",")) {  // "register(ps, c0)", "register(vs_3_0, c0)"
                    if (reg.compare(0, 2, "vs") == 0) binding = &d.vertexRegister;
                    else if (reg.compare(0, 2, "ps") == 0) binding = &d.pixelRegister;
                    reg = expectIdentifier("a register");
                }
                // The bracketed spelling is joined to the plain one, so "c[5]" is stored as "c5".
                if (accept("[")) {
                    reg += std::to_string(integerLiteral());
                    expect("]");
                }
                expect(")");
                *binding = reg;
            } else if (isIdent("packoffset")) {
                fail(tok(), "packoffset is not supported by shader model 2 and 3 targets");
            } else {
                d.semantic = expectIdentifier("a semantic");
            }
        }
        if (global && is("<")) d.annotations = annotations();
        if (global && d.type->isSampler() && is("{")) {
            d.init = samplerState(false);  // "sampler2D s { Texture = <t>; };"
            return d;
        }
        if (accept("=")) {
            // These forms must be tried before assignment, which cannot read them as such.
            // assignment stops at a comma, so in "float a = 1, b = 2;" the comma is left to
            // separate the declarators.
            if (isKeyword("sampler_state") || isKeyword("samplerstate")) d.init = samplerState(true);
            else if (is("{")) d.init = initializerList();
            else if (isKeyword("compile")) d.init = compileExpression();
            else d.init = assignment();
        }
        return d;
    }

    // annotations := '<' { [modifiers] type name ['=' initializer] ';' } '>'
    std::vector<Annotation> annotations()
    {
        std::vector<Annotation> list;
        expect("<");
        // An annotation has to finish with ';', so a '>' closes the list only where another
        // annotation could begin.
        while (!accept(">")) {
            Annotation a;
            a.where = tok().where;
            modifiers();
            a.type = annotationType();
            a.name = expectIdentifier("an annotation name");
            a.type = arraySuffix(a.type);
            if (accept("=")) {
                if (is("{")) a.value = initializerList();
                else a.value = conditional();
            }
            expect(";");
            list.push_back(std::move(a));
        }
        return list;
    }

    // Annotation types are read in any case ("FLOAT UIMin", "String UIName").
    const Type* annotationType()
    {
        // The exact spelling is tried first, so a declared type keeps its own case. The lowered
        // name is looked up among the built-in types only, and if that fails too, type() reports
        // the original token.
        if (tok().kind == TokenKind::Identifier && !isTypeStart()) {
            std::string lower;
            for (char c : tok().text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const Type* t = types_.byName(lower)) {
                ++pos_;
                return t;
            }
        }
        return type();
    }

    // initializer_list := '{' [ initializer { ',' initializer } [','] ] '}'
    // initializer := initializer_list | compile | assignment
    ExprPtr initializerList()
    {
        // Nested braces call this method directly without passing through assignment, so they need
        // a level of their own.
        Nesting level(*this);
        auto e = node(Expr::Kind::InitList);
        expect("{");
        while (!accept("}")) {
            e->operands.push_back(is("{") ? initializerList() : isKeyword("compile") ? compileExpression() : assignment());
            // After a comma the loop tests for '}' again, which permits a trailing comma: "{1,
            // 2,}" holds two operands and "{}" none.
            if (!accept(",")) {
                expect("}");
                break;
            }
        }
        return e;
    }

    // sampler_state := 'sampler_state' '{' { state_assignment } '}'
    ExprPtr samplerState(bool keyword)
    {
        auto e = node(Expr::Kind::SamplerState);
        // With keyword false the current token is already the '{' of the short form, so there is
        // nothing to skip.
        if (keyword) ++pos_;
        expect("{");
        while (!accept("}")) {
            // Without this test the loop could not end on unfinished input: stateAssignment would
            // fail at End, resync would return at once, and the same would repeat. The test is
            // outside the try so that its error leaves this method.
            if (tok().kind == TokenKind::End) fail(tok(), "unexpected end of file in sampler_state");
            try {
                e->states.push_back(stateAssignment());
            } catch (SyntaxError&) {
                // Only the faulty assignment is dropped; the states before and after it are kept.
                resync(false);
            }
        }
        return e;
    }

    // state_assignment := name ['[' integer ']'] '=' state_value ';'
    StateAssignment stateAssignment()
    {
        StateAssignment s;
        s.where = tok().where;
        if (tok().kind != TokenKind::Identifier) fail(tok(), "unexpected token '" + tok().text + "', expected a state name");
        s.name = advance().text;
        if (accept("[")) {
            // The index must be a literal, not an expression. It is the fixed stage or slot in a
            // name such as "ColorOp[1]".
            s.index = integerLiteral();
            expect("]");
        }
        expect("=");
        s.value = stateValue();
        expect(";");
        return s;
    }

    // state_value := 'compile' profile call | '<' name '>' | 'asm' {...} | sampler_state
    //                | expression | initializer_list
    ExprPtr stateValue()
    {
        if (isKeyword("compile")) return compileExpression();
        if (isKeyword("sampler_state") || isKeyword("samplerstate")) return samplerState(true);  // Sampler[n] in a pass
        if (isIdent("asm")) fail(tok(), "assembly blocks in effects are not supported; use compile");
        // No expression can begin with '<', so "<name>" is recognised here as a reference to an
        // object.
        if (is("<")) {
            auto e = node(Expr::Kind::ObjectRef);
            ++pos_;
            e->text = expectIdentifier("an object name");
            expect(">");
            return e;
        }
        if (is("{")) return initializerList();
        // For the expression below, primary also accepts TRUE and null in any case and reads a
        // bare type name as a state constant. The forms that returned above do not enter this
        // scope here; compileExpression opens one for its own arguments.
        EffectValue scope(*this);
        return expression();
    }

    // compile := 'compile' profile name '(' [arguments] ')'
    ExprPtr compileExpression()
    {
        // The result is two nodes: "compile vs_2_0 Main(3, true)" gives a Compile node with the
        // text "vs_2_0", whose single operand is a Call of "Main" with two operands.
        auto e = node(Expr::Kind::Compile);
        ++pos_;
        e->text = expectIdentifier("a shader profile");
        auto call = node(Expr::Kind::Call);
        call->text = expectIdentifier("a function name");
        expect("(");
        EffectValue scope(*this);
        if (!accept(")")) {
            do call->operands.push_back(assignment());
            while (accept(","));
            expect(")");
        }
        e->operands.push_back(std::move(call));
        return e;
    }

    // technique := 'technique' [name] [annotations] '{' { pass } '}'
    Technique technique()
    {
        Technique t;
        t.where = tok().where;
        ++pos_;
        if (tok().kind == TokenKind::Identifier) t.name = advance().text;
        if (is("<")) t.annotations = annotations();
        expect("{");
        while (!accept("}")) {
            if (tok().kind == TokenKind::End) fail(tok(), "unexpected end of file in technique");
            // pass() handles errors in single states itself. Any other error in a pass leaves this
            // method before the technique is returned, so the whole technique, with its finished
            // passes, is left out of the program.
            t.passes.push_back(pass());
        }
        return t;
    }

    // pass := 'pass' [name] [annotations] '{' { state_assignment } '}'
    Pass pass()
    {
        Pass p;
        p.where = tok().where;
        if (!isKeyword("pass")) fail(tok(), "unexpected token '" + tok().text + "', expected 'pass'");
        ++pos_;
        if (tok().kind == TokenKind::Identifier) p.name = advance().text;
        if (is("<")) p.annotations = annotations();
        expect("{");
        while (!accept("}")) {
            if (tok().kind == TokenKind::End) fail(tok(), "unexpected end of file in pass");
            try {
                p.states.push_back(stateAssignment());
            } catch (SyntaxError&) {
                // resync leaves the closing '}' alone, so the accept in the loop condition still
                // finds it and ends the pass.
                resync(false);
            }
        }
        return p;
    }

    // function := type name '(' [parameter { ',' parameter }] ')' [':' semantic] (block | ';')
    Function function(SourceLocation where, const Type* returnType, std::string name)
    {
        Function f;
        f.where = where;
        f.name = std::move(name);
        f.returnType = returnType;
        expect("(");
        // "(void)" means no parameters. The ')' must follow directly, otherwise void is read as
        // the type of a parameter.
        if (isIdent("void") && is(")", 1)) ++pos_;
        if (!accept(")")) {
            do f.params.push_back(parameter());
            while (accept(","));
            expect(")");
        }
        if (accept(":")) f.semantic = expectIdentifier("a semantic");
        // A prototype is returned with a null body and joins the program's functions like a
        // definition, so users of the list must test the body.
        if (accept(";")) return f;
        f.body = block();
        return f;
    }

    // parameter := modifiers type name array_suffix [':' semantic] ['=' default]
    VarDecl parameter()
    {
        SourceLocation where = tok().where;
        unsigned mods = modifiers();
        const Type* t = type();
        // Modifiers may stand on either side of the type, so both sets are merged.
        mods |= modifiers();
        std::string n = expectIdentifier("a parameter name");
        VarDecl d = declaratorRest(where, mods, t, n, false);
        return d;
    }

    // --- statements ---

    // block := '{' { statement } '}'
    StmtPtr block()
    {
        auto s = stmt(Stmt::Kind::Block);
        expect("{");
        while (!accept("}")) {
            if (tok().kind == TokenKind::End) fail(tok(), "unexpected end of file, expected '}'");
            size_t before = pos_;
            try {
                s->body.push_back(statement());
            } catch (SyntaxError&) {
                // The broken statement is dropped and reading resumes after its ';' or at the '}'
                // of this block, so one mistake does not cost the function the rest of its body.
                resync(false);
                if (pos_ == before) ++pos_;
            }
        }
        return s;
    }

    // statement := attributes (block | if | for | while | do | return | break | continue | discard | declaration | expression ';')
    StmtPtr statement()
    {
        // Every nested statement passes through here, so blocks, loop bodies and branches all
        // count. So does each "else if", because the second if is the statement held by the first
        // one's else.
        Nesting level(*this);
        std::string attribute;
        int attributeCount = -1;
        // Looks three tokens ahead, so that only '[' name ']' or '[' name '(' is taken as an
        // attribute. "[unroll(4)]" gives "unroll" with a count of 4; "[loop]" gives "loop" and
        // leaves the count at -1, meaning none was written.
        while (is("[") && tok(1).kind == TokenKind::Identifier && (is("]", 2) || is("(", 2))) {
            pos_ += 1;
            attribute = advance().text;
            if (accept("(")) {
                attributeCount = integerLiteral();
                expect(")");
            }
            expect("]");
        }
        StmtPtr s = plainStatement();
        s->attribute = attribute;
        s->attributeCount = attributeCount;
        return s;
    }

    StmtPtr plainStatement()
    {
        if (is("{")) return block();
        if (accept(";")) return stmt(Stmt::Kind::Empty);
        if (isIdent("if")) return ifStatement();
        if (isIdent("for")) return forStatement();
        if (isIdent("while")) {
            auto s = stmt(Stmt::Kind::While);
            ++pos_;
            expect("(");
            s->condition = expression();
            expect(")");
            // The loop body is kept in then, as it is for do and for, and not in body, which holds
            // the statements of a block.
            s->then = statement();
            return s;
        }
        if (isIdent("do")) {
            auto s = stmt(Stmt::Kind::Do);
            ++pos_;
            s->then = statement();
            if (!isIdent("while")) fail(tok(), "unexpected token '" + tok().text + "', expected 'while'");
            ++pos_;
            expect("(");
            s->condition = expression();
            expect(")");
            expect(";");
            return s;
        }
        if (isIdent("return")) {
            auto s = stmt(Stmt::Kind::Return);
            ++pos_;
            if (!is(";")) s->expr = expression();
            expect(";");
            return s;
        }
        if (isIdent("break") || isIdent("continue") || isIdent("discard")) {
            auto s = stmt(isIdent("break") ? Stmt::Kind::Break : isIdent("continue") ? Stmt::Kind::Continue
                                                                                      : Stmt::Kind::Discard);
            ++pos_;
            expect(";");
            return s;
        }
        // Tested after the keywords and before expressions, since a declaration and an expression
        // can both begin with a type name.
        if (isDeclarationStart()) return declarationStatement();
        auto s = stmt(Stmt::Kind::Expression);
        s->expr = expression();
        expect(";");
        return s;
    }

    bool isDeclarationStart() const
    {
        if (isModifier(tok()) || isIdent("typedef")) return true;
        if (!isTypeStart()) return false;
        if (isIdent("struct")) return true;
        // "float4(1,2,3,4).x;" is an expression; "float4 v;" a declaration.
        size_t skip = (isIdent("vector") || isIdent("matrix")) && is("<", 1) ? 0 : 1;
        if (skip == 0) return true;
        return tok(1).kind == TokenKind::Identifier;
    }

    // declaration := modifiers type declarator { ',' declarator } ';'
    StmtPtr declarationStatement()
    {
        auto s = stmt(Stmt::Kind::Declaration);
        if (isIdent("typedef")) {
            typedefDeclaration();
            // A typedef acts only on the parser's own tables, so nothing of it has to appear in
            // the tree but an empty statement.
            s->kind = Stmt::Kind::Empty;
            return s;
        }
        unsigned mods = modifiers();
        const Type* t = type();
        if (accept(";")) {
            s->kind = Stmt::Kind::Empty;  // a local struct definition alone
            return s;
        }
        do {
            // Each variable is placed at its own name, so that errors about the second of "float
            // a, b;" do not point at the type.
            SourceLocation where = tok().where;
            std::string n = expectIdentifier("a variable name");
            s->decls.push_back(declaratorRest(where, mods, t, n, false));
        } while (accept(","));
        expect(";");
        return s;
    }

    // if := 'if' '(' expression ')' statement ['else' statement]
    StmtPtr ifStatement()
    {
        auto s = stmt(Stmt::Kind::If);
        ++pos_;
        expect("(");
        s->condition = expression();
        expect(")");
        s->then = statement();
        // The inner statement has already taken an else that follows it, so an else belongs to the
        // nearest if that can have one.
        if (isIdent("else")) {
            ++pos_;
            s->otherwise = statement();
        }
        return s;
    }

    // for := 'for' '(' [declaration | expression] ';' [expression] ';' [expression] ')' statement
    StmtPtr forStatement()
    {
        auto s = stmt(Stmt::Kind::For);
        ++pos_;
        expect("(");
        // Each of the three branches consumes the first ';' itself: accept does so here,
        // declarationStatement ends with it, and the expression branch expects it. There must be
        // no further expect before the condition.
        if (accept(";")) {
        } else if (isDeclarationStart()) {
            s->init = declarationStatement();
        } else {
            s->init = stmt(Stmt::Kind::Expression);
            s->init->expr = expression();
            expect(";");
        }
        if (!is(";")) s->condition = expression();
        expect(";");
        // The step expression is kept in expr. It and the condition may be left out, in which case
        // their pointers stay as the new statement had them.
        if (!is(")")) s->expr = expression();
        expect(")");
        s->then = statement();
        return s;
    }

    // --- expressions ---

    // expression := assignment { ',' assignment }
    ExprPtr expression()
    {
        ExprPtr e = assignment();
        int links = 0;
        while (is(",")) {
            // "a, b, c" becomes Comma(Comma(a, b), c), one level deeper for each comma, though the
            // loop itself does not recurse. The links are therefore added to depth_ for the test.
            if (depth_ + ++links > kMaxNesting) tooDeep();
            auto c = node(Expr::Kind::Comma);
            ++pos_;
            c->operands.push_back(std::move(e));
            c->operands.push_back(assignment());
            e = std::move(c);
        }
        return e;
    }

    // assignment := conditional [assign_op assignment]
    ExprPtr assignment()
    {
        // Parentheses, call arguments and indices all come back through here, so this one level
        // counts most nesting in expressions. Calling itself for the right side makes "a = b = c"
        // group as a = (b = c).
        Nesting level(*this);
        ExprPtr lhs = conditional();
        static const std::set<std::string> ops = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^="};
        if (tok().kind == TokenKind::Punct && ops.count(tok().text)) {
            auto a = node(Expr::Kind::Assign);
            // node() took the position of the operator, so it is replaced by the start of the left
            // side.
            a->where = lhs->where;
            a->text = advance().text;
            a->operands.push_back(std::move(lhs));
            a->operands.push_back(assignment());
            return a;
        }
        return lhs;
    }

    // conditional := binary ['?' assignment ':' conditional]
    ExprPtr conditional()
    {
        ExprPtr c = binary(0);
        if (is("?")) {
            auto e = node(Expr::Kind::Conditional);
            ++pos_;
            e->operands.push_back(std::move(c));
            e->operands.push_back(assignment());
            expect(":");
            // The last branch recurses without going through assignment, so a long row of "a ? b :
            // c ? d : e" needs a level here. It groups to the right, as a ? b : (c ? d : e).
            Nesting level(*this);
            e->operands.push_back(conditional());
            return e;
        }
        return c;
    }

    static int precedence(const Token& t)
    {
        // A higher number binds tighter. Tokens that are not in the table, among them '?', '=' and
        // ',', give -1, which ends the loop in binary and leaves them to the callers.
        static const std::map<std::string, int> table = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
        if (t.kind != TokenKind::Punct) return -1;
        auto it = table.find(t.text);
        return it == table.end() ? -1 : it->second;
    }

    // binary := unary { binary_op unary }, by precedence
    ExprPtr binary(int minPrec)
    {
        ExprPtr lhs = unary();
        for (;;) {
            int p = precedence(tok());
            if (p < 0 || p < minPrec) return lhs;
            // Inside an annotation list '>' closes it, never compares.
            auto b = node(Expr::Kind::Binary);
            b->where = tok().where;
            b->text = advance().text;
            b->operands.push_back(std::move(lhs));
            // Asking for p + 1 leaves operators of equal rank to this loop, so they group to the
            // left. In "1 - 2 * 3 - 4" the first '-' asks for rank 10 and gets 2 * 3; the second
            // '-' has rank 9 and returns here, giving (1 - (2 * 3)) - 4.
            b->operands.push_back(binary(p + 1));
            lhs = std::move(b);
        }
    }

    // Whether the current token can begin the operand of a cast.
    bool startsOperand() const
    {
        const Token& t = tok();
        // Names, numbers and strings can all begin an operand; of the punctuation, only the tokens
        // listed below can.
        if (t.kind != TokenKind::Punct) return t.kind != TokenKind::End && t.kind != TokenKind::Error;
        return t.is("(") || t.is("-") || t.is("+") || t.is("!") || t.is("~") || t.is("++") || t.is("--") || t.is("{");
    }

    // unary := ('-' | '+' | '!' | '~' | '++' | '--') unary | '(' type ')' unary | postfix
    ExprPtr unary()
    {
        if (is("-") || is("+") || is("!") || is("~")) {
            Nesting level(*this);
            auto e = node(Expr::Kind::Unary);
            e->text = advance().text;
            e->operands.push_back(unary());
            return e;
        }
        if (is("++") || is("--")) {
            Nesting level(*this);
            // Used for both "++" and "--"; the text tells them apart, and the same holds for
            // PostIncrement.
            auto e = node(Expr::Kind::PreIncrement);
            e->text = advance().text;
            e->operands.push_back(unary());
            return e;
        }
        // A parenthesis followed by a type is read as a cast on trial. "(float3)v" passes, while
        // "(float3(1, 2, 3))" is kept out by the test for a second '('.
        if (is("(") && isTypeStart(1) && !isCallOfTypeName()) {
            size_t save = pos_;
            auto e = node(Expr::Kind::Cast);
            ++pos_;
            modifiers();
            const Type* t = type();
            t = arraySuffix(t);
            // "(Texture)" before ';' or another closing token names an object in parentheses.
            if (accept(")") && startsOperand()) {
                Nesting level(*this);
                e->literalType = t;
                // The operand is a unary expression, so the cast covers postfix parts but not
                // binary operators: "(int)a.x * b" casts a.x and then multiplies.
                e->operands.push_back(unary());
                return e;
            }
            // It was no cast after all, so reading goes back to the '(' and primary takes it as a
            // parenthesised expression. The Cast node made above is simply discarded.
            pos_ = save;
        }
        return postfix(primary());
    }

    // "(float4(1,2,3,4))" starts with a type but is a parenthesised constructor.
    bool isCallOfTypeName() const { return is("(", 2); }

    // postfix := primary { '.' name | '[' expression ']' | '++' | '--' }
    ExprPtr postfix(ExprPtr e)
    {
        for (int links = 0;; ++links) {
            // Each link puts everything before it one level down: "m[1].x" becomes Member(Index(m,
            // 1)). The links are counted because the loop builds depth without recursing.
            if (depth_ + links > kMaxNesting) tooDeep();
            if (is(".")) {
                auto m = node(Expr::Kind::Member);
                ++pos_;
                m->where = tok().where;  // reported at the member name
                if (tok().kind != TokenKind::Identifier) fail(tok(), "unexpected token '" + tok().text + "', expected a member name");
                m->text = advance().text;
                m->operands.push_back(std::move(e));
                e = std::move(m);
            } else if (is("[")) {
                auto i = node(Expr::Kind::Index);
                ++pos_;
                i->operands.push_back(std::move(e));
                i->operands.push_back(expression());
                expect("]");
                e = std::move(i);
            } else if (is("++") || is("--")) {
                auto p = node(Expr::Kind::PostIncrement);
                p->text = advance().text;
                p->operands.push_back(std::move(e));
                e = std::move(p);
            } else {
                return e;
            }
        }
    }

    // primary := literal | name | name '(' args ')' | type '(' args ')' | '(' expression ')' | '{' ... '}'
    ExprPtr primary()
    {
        // Refers to the token in toks_ and not to the current position, so t still names the first
        // token after pos_ has moved.
        const Token& t = tok();
        if (t.kind == TokenKind::Integer || t.kind == TokenKind::Float) {
            auto e = node(Expr::Kind::Literal);
            ++pos_;
            // Integers take their radix from the prefix, as in integerLiteral. Both readings stop
            // at the first character that does not belong to the number, so "1.5f" gives 1.5.
            e->number = t.kind == TokenKind::Integer ? static_cast<double>(std::strtoll(t.text.c_str(), nullptr, 0))
                                                     : std::strtod(t.text.c_str(), nullptr);
            e->literalType = types_.scalar(t.kind == TokenKind::Integer ? ScalarKind::Int : ScalarKind::Float);
            return e;
        }
        // Effect states and compile arguments also spell these TRUE, False, null.
        bool anyCase = inEffectValue_ > 0;
        if (t.isIdent("true") || t.isIdent("false") || (anyCase && (isKeyword("true") || isKeyword("false")))) {
            auto e = node(Expr::Kind::Literal);
            ++pos_;
            // The length is enough to tell the two words apart in any case: "TRUE" has 4 letters
            // and gives 1, "False" has 5 and gives 0.
            e->number = t.text.size() == 4 ? 1 : 0;
            e->literalType = types_.scalar(ScalarKind::Bool);
            return e;
        }
        if (t.isIdent("NULL") || (anyCase && isKeyword("null"))) {
            ++pos_;
            return node(Expr::Kind::Null);
        }
        if (t.kind == TokenKind::String) {
            auto e = node(Expr::Kind::Literal);
            ++pos_;
            e->text = t.text;
            e->literalType = types_.object(ObjectKind::String);
            return e;
        }
        if (accept("(")) {
            // Parentheses leave no node of their own, so "(a - b) - c" and "a - b - c" give the
            // same tree.
            ExprPtr e = expression();
            expect(")");
            return e;
        }
        if (is("{")) return initializerList();
        // In a state value a type's name with no constructor after it is a state constant:
        // `ColorArg1[0] = Texture;` names D3DTA_TEXTURE, not the texture type.
        if (anyCase && t.kind == TokenKind::Identifier && isTypeStart() && !is("(", 1) && !is("<", 1)) {
            auto e = node(Expr::Kind::Name);
            e->where = t.where;
            e->text = advance().text;
            return e;
        }
        // Must come before the plain names below, because type names are identifiers too and
        // "float4(...)" would otherwise be read as a function call.
        if (isTypeStart()) {
            auto e = node(Expr::Kind::Constructor);
            const Type* ty = type();
            e->literalType = ty;
            expect("(");
            if (!accept(")")) {
                do e->operands.push_back(assignment());
                while (accept(","));
                expect(")");
            }
            return e;
        }
        if (t.kind == TokenKind::Identifier && !kReserved.count(t.text)) {
            std::string name = advance().text;
            if (is("(")) {
                auto c = node(Expr::Kind::Call);
                // The name has been consumed by now, so node() recorded the '('. The call is
                // placed at its name instead.
                c->where = t.where;
                c->text = name;
                ++pos_;
                if (!accept(")")) {
                    do c->operands.push_back(assignment());
                    while (accept(","));
                    expect(")");
                }
                return c;
            }
            auto e = node(Expr::Kind::Name);
            e->where = t.where;
            e->text = name;
            return e;
        }
        fail(t, "unexpected token '" + t.text + "'");
    }

    // Takes its position from the current token, so it should be called before the construct's
    // first token is consumed. Callers that cannot do so set where themselves afterwards.
    ExprPtr node(Expr::Kind k)
    {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->where = tok().where;
        return e;
    }
    StmtPtr stmt(Stmt::Kind k)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->where = tok().where;
        return s;
    }

    // Held by reference, like the type table and the diagnostics, so all three must outlive the
    // parser.
    const std::vector<Token>& toks_;
    TypeTable& types_;
    Diagnostics& diags_;
    size_t pos_ = 0;
    std::map<std::string, const Type*> named_;  // structs and typedefs
    std::map<std::string, int> intConstants_;   // static const ints usable as array sizes
    bool packRowMajor_ = false;
    int depth_ = 0;  // constructs open around the current token
    int inEffectValue_ = 0;  // state values and compile arguments being read
};

}  // namespace

// A SyntaxError does not get out of here: run catches each one. After errors the program holds
// only what could be read, so the caller has to look in diags to know whether it is complete. The
// Type pointers in the tree are those handed out by types.
Program parse(const std::vector<Token>& tokens, TypeTable& types, Diagnostics& diags)
{
    return Parser(tokens, types, diags).run();
}

}  // namespace glow::effect
