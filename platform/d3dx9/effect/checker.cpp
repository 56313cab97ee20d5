/*
 * Type-checks the functions and effect expressions of a parsed program, writing into a CheckedTree
 * the types found and what names and calls refer to. A Checker walks statements down to
 * expressions, and a null type passed back up means the failure is already reported, so callers
 * stop without adding a message. Function bodies go first and report to Diagnostics at once; the
 * calls they collect are then searched for recursion. Expressions of globals, techniques and
 * passes follow, with their errors stored in the tree instead. Types are compared by address, so
 * equal types must share one Type object.
 */
#include "d3dx9/effect/checker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace glow::effect {

namespace {

// How far an argument is from a parameter: 0 exact, 1 a promotion (another scalar kind, or a
// scalar spread), 2 a truncation; -1 when it does not convert.
int conversionRank(const Type* from, const Type* to)
{
    // Address equality is the exact match, and it also lets structs and samplers match themselves,
    // which the numeric tests below would refuse.
    if (from == to) return 0;
    // A null from is an argument whose own check failed; it fits no parameter.
    if (!from || !from->isNumeric() || !to->isNumeric()) return -1;
    // The shape is the same and just the scalar kind differs, such as int3 to float3.
    if (from->rows == to->rows && from->columns == to->columns) return 1;
    if (from->isScalar()) return 1;
    // Scalars and vectors count as one kind here, so the test separates matrices from everything
    // else.
    bool sameKind = (from->kind == Type::Kind::Matrix) == (to->kind == Type::Kind::Matrix);
    // Any numeric value can shrink to a scalar, and a larger shape to a smaller one of its kind:
    // float4 to float3 ranks 2, while float3 to float4 falls through to -1.
    if (to->isScalar() || (sameKind && to->rows <= from->rows && to->columns <= from->columns)) return 2;
    return -1;
}

bool sameParameters(const Function& a, const Function& b)
{
    // Return types are left out of the comparison, so two functions that differ in nothing else
    // count as the same signature.
    if (a.params.size() != b.params.size()) return false;
    for (size_t i = 0; i < a.params.size(); ++i)
        if (a.params[i].type != b.params[i].type) return false;
    return true;
}

// The user functions a call of this name and argument count may mean, prototypes included.
std::vector<const Function*> callCandidates(const Program& program, const Expr& call)
{
    // The result points into program.functions, so that vector must not change while the
    // candidates are in use.
    std::vector<const Function*> candidates;
    for (const Function& f : program.functions) {
        if (f.name != call.text || f.params.size() < call.operands.size()) continue;
        bool fits = true;
        // Parameters past the last argument need a default: f(a, b = 1) fits a call with one
        // argument, f(a, b) does not. callFunction relies on this when it reads init for the
        // missing arguments.
        for (size_t i = call.operands.size(); i < f.params.size(); ++i) fits = fits && f.params[i].init;
        if (fits) candidates.push_back(&f);
    }
    return candidates;
}

// Whether the candidates differ in their parameters, so that the arguments choose.
bool isOverloaded(const std::vector<const Function*>& candidates)
{
    // Comparing with the first is enough, since candidates that all equal it equal each other. For
    // an empty list the loop does not run and front() is not reached.
    for (const Function* f : candidates)
        if (!sameParameters(*candidates.front(), *f)) return true;
    return false;
}

// The function the call means when there is no choice to make: a definition before a prototype.
const Function* onlyCandidate(const std::vector<const Function*>& candidates)
{
    // Stays null for an empty list, which call() takes as the sign to try the intrinsics.
    const Function* best = nullptr;
    for (const Function* f : candidates)
        if (!best || (f->body && !best->body)) best = f;
    return best;
}

// Picks among candidates by the arguments' types: the least total conversion, exact before
// promotion before truncation. Null, reported, when none fits or two fit equally.
const Function* chooseOverload(const Expr& call, const std::vector<const Function*>& candidates,
                               const std::vector<const Type*>& argTypes, Diagnostics& diags)
{
    const Function* best = nullptr;
    // The value -1 is not compared with a real cost, because each comparison first makes sure that
    // best is set.
    int bestCost = -1;
    bool tie = false;
    for (const Function* f : candidates) {
        int cost = 0;
        // A negative cost marks a candidate that does not fit and ends the loop. Indexing params
        // by argument is in range because callCandidates dropped functions with fewer parameters
        // than arguments.
        for (size_t i = 0; i < argTypes.size() && cost >= 0; ++i) {
            int rank = conversionRank(argTypes[i], f->params[i].type);
            cost = rank < 0 ? -1 : cost + rank;
        }
        if (cost < 0) continue;
        // A prototype and its definition have equal costs, so they must be recognised before the
        // tie test or each call of a declared and defined function would be ambiguous.
        if (best && cost == bestCost && sameParameters(*best, *f)) {
            if (f->body && !best->body) best = f;  // a definition over its prototype
        } else if (!best || cost < bestCost) {
            // A cheaper candidate also clears a tie between dearer ones. With a float4 argument,
            // f(float3) costs 2 and f(float4) costs 0, so the second replaces the first.
            best = f, bestCost = cost, tie = false;
        } else if (cost == bestCost) {
            // For example, a bool argument costs 1 against both f(int) and f(float). The tie
            // stands unless a later candidate is cheaper.
            tie = true;
        }
    }
    if (!best) {
        diags.error(call.where, 3013, "'" + call.text + "': no overload takes these arguments");
        return nullptr;
    }
    if (tie) {
        diags.error(call.where, 3067, "'" + call.text + "': ambiguous function call");
        return nullptr;
    }
    return best;
}

// Holds the state of one walk over a program. It keeps references and pointers to the program,
// type table, diagnostics and tree, so these must outlive it.
class Checker {
public:
    Checker(const Program& program, TypeTable& types, Diagnostics& diags, CheckedTree& tree)
        : program_(program), types_(types), diags_(&diags), tree_(tree) {}

    void functions()
    {
        // Every body is checked before recursion() runs, because a cycle can close through a
        // function that stands later in the program.
        for (const Function& f : program_.functions) function(f);
        recursion();
    }

    // The effect's expressions: what is wrong with them is kept for the passes that
    // evaluate them, as an effect's expressions are judged only when used.
    void effectExpressions()
    {
        // From here to the reset below, fail() files errors in the tree instead of reporting them.
        deferring_ = true;
        // One empty scope drops the locals of the last function, so names in these expressions
        // resolve to globals.
        scopes_.assign(1, {});
        for (const VarDecl& g : program_.globals) {
            annotations(g.annotations);
            // The declared type goes along so that an initializer list can be counted against it.
            if (g.init) globalExpression(*g.init, g.type);
        }
        for (const Technique& t : program_.techniques) {
            annotations(t.annotations);
            for (const Pass& p : t.passes) {
                annotations(p.annotations);
                for (const StateAssignment& s : p.states)
                    if (s.value) globalExpression(*s.value, nullptr);
            }
        }
        deferring_ = false;
    }

    // Checks a single expression as if it stood at effect level, with no locals in scope and its
    // errors deferred.
    void detached(const Expr& e)
    {
        deferring_ = true;
        scopes_.assign(1, {});
        globalExpression(e, nullptr);
        deferring_ = false;
    }

private:
    // A call of a user function, in the function whose body holds it (null: a default
    // argument, read at global scope).
    struct Call {
        // The caller is the value of function_ at the time of the call, which is why function()
        // sets and clears that field with care.
        const Function* caller;
        const Expr* call;
        const Function* callee;
    };

    // Calls are inlined, so no function may reach itself: each call on a cycle is refused.
    void recursion()
    {
        // Builds the call graph from caller to callees. Calls without a caller have no body to
        // form a cycle with and are left out.
        std::map<const Function*, std::vector<const Function*>> callees;
        for (const Call& c : calls_)
            if (c.caller) callees[c.caller].push_back(c.callee);
        std::map<const Function*, std::set<const Function*>> reachable;
        // Collects what a function can reach, directly or through others, and keeps the set for
        // later queries. The returned reference stays valid because inserting into a std::map does
        // not move its other elements.
        auto reach = [&](const Function* from) -> const std::set<const Function*>& {
            auto found = reachable.find(from);
            if (found != reachable.end()) return found->second;
            std::set<const Function*>& seen = reachable[from];
            // An explicit work list replaces recursion. The start is not put into seen, so it
            // appears there just when some path leads back to it.
            std::vector<const Function*> pending{from};
            while (!pending.empty()) {
                const Function* f = pending.back();
                pending.pop_back();
                // A function is queued only when first seen, which makes the search end even on
                // cyclic graphs.
                for (const Function* g : callees[f])
                    if (seen.insert(g).second) pending.push_back(g);
            }
            return seen;
        };
        // A call lies on a cycle when its callee can get back to its caller. With a calling b and
        // b calling a, both calls are reported; a call from c into that pair is not, as neither
        // reaches c.
        for (const Call& c : calls_)
            if (c.caller && (c.callee == c.caller || reach(c.callee).count(c.caller)))
                fail(c.call->where, 3500, "'" + c.callee->name + "': recursive functions are not allowed");
    }

    // What a name in scope stands for; scopes_ maps names to these.
    struct Local {
        const Type* type;
        bool constant;  // declared const: never assigned after its initialiser
    };

    // The outcome of resolving an assignment target. A default-made value is the failure result,
    // so callers test type before going on.
    struct LValue {
        const Type* type = nullptr;  // null: not assignable, reported
        bool swizzled = false;
    };

    // An annotation's value is checked against the type the annotation declares.
    void annotations(const std::vector<Annotation>& list)
    {
        for (const Annotation& a : list)
            if (a.value) globalExpression(*a.value, a.type);
    }

    // Sorts out the forms that are valid at effect level but not inside a shader expression, and
    // hands the rest to expression(). The target matters to initializer lists alone and is null
    // where no type is declared.
    void globalExpression(const Expr& e, const Type* target)
    {
        // The operands hold the entry call. Its arguments are checked one by one, but the call
        // itself is not, so the entry name is not resolved here.
        if (e.kind == Expr::Kind::Compile) {
            // compile <target> entry(args): the arguments are read at global scope.
            for (const ExprPtr& call : e.operands)
                if (call)
                    for (const ExprPtr& a : call->operands) globalExpression(*a, nullptr);
            return;
        }
        // Each state of a sampler block carries its own value, and none has a declared type to
        // compare with.
        if (e.kind == Expr::Kind::SamplerState) {
            for (const StateAssignment& s : e.states)
                if (s.value) globalExpression(*s.value, nullptr);
            return;
        }
        if (e.kind == Expr::Kind::InitList && target) {
            initList(e, target);
        } else if (e.kind == Expr::Kind::InitList) {
            // A state's list of values: each item is folded on its own.
            for (const ExprPtr& item : e.operands) globalExpression(*item, nullptr);
        } else {
            expression(e);
        }
    }

    // Checks default arguments and then, for a definition, the body. The order of the steps
    // decides which names and which caller the nested checks see.
    void function(const Function& f)
    {
        // Defaults are checked while the scope is still empty, so a default cannot name another
        // parameter, and while function_ is null, so its calls have no caller.
        scopes_.assign(1, {});
        for (const VarDecl& p : f.params)
            if (p.init) expression(*p.init);
        // A prototype ends here, after its defaults have been checked.
        if (!f.body) return;
        function_ = &f;
        loops_ = 0;
        // Parameters go into the outer scope and block() opens another for the body, so a local of
        // the body can hide a parameter.
        for (const VarDecl& p : f.params) scopes_.back()[p.name] = {p.type, (p.modifiers & ModConst) != 0};
        block(*f.body);
        // Effect expressions checked later must not be taken for part of this function.
        function_ = nullptr;
    }

    // The single way out for errors. It returns null so that callers can report and give up in one
    // return statement.
    const Type* fail(SourceLocation where, int code, const std::string& text)
    {
        // A deferred error is filed under current_, the expression being checked, so whoever uses
        // that expression later can find it.
        if (!deferring_) diags_->error(where, code, text);
        else if (current_) tree_.defer(*current_, {Severity::Error, where, code, std::string(text)});
        return nullptr;
    }

    // --- statements ---

    void block(const Stmt& s)
    {
        // Names declared in the block go into this new scope and vanish with it, which uncovers
        // any outer names they hid.
        scopes_.emplace_back();
        for (const StmtPtr& st : s.body) statement(*st);
        scopes_.pop_back();
    }

    // Dispatches on the statement kind. Only blocks and loops open a scope, so a declaration that
    // is the bare branch of an if lands in the scope around it.
    void statement(const Stmt& s)
    {
        switch (s.kind) {
        case Stmt::Kind::Block: block(s); break;
        case Stmt::Kind::Declaration:
            for (const VarDecl& d : s.decls) declaration(d);
            break;
        case Stmt::Kind::Expression: expression(*s.expr); break;
        case Stmt::Kind::If:
            // The condition may be any numeric type, and the else branch may be null.
            condition(*s.condition);
            statement(*s.then);
            if (s.otherwise) statement(*s.otherwise);
            break;
        case Stmt::Kind::For:
        case Stmt::Kind::While:
        case Stmt::Kind::Do: loop(s); break;
        case Stmt::Kind::Break:
        case Stmt::Kind::Continue:
            // loops_ counts the loops around this statement, so zero means there is nothing to
            // break out of or continue.
            if (loops_ == 0)
                fail(s.where, 3518, std::string(s.kind == Stmt::Kind::Break ? "break" : "continue") + " must be inside a loop");
            break;
        case Stmt::Kind::Return: returnStatement(s); break;
        case Stmt::Kind::Discard:  // whether the target may discard is the lowering's to say
        case Stmt::Kind::Empty: break;
        }
    }

    // Checks the initialiser first and then enters the name, so in "float x = x;" the right-hand x
    // means an outer one.
    void declaration(const VarDecl& d)
    {
        if (d.init) {
            if (d.init->kind == Expr::Kind::InitList) {
                // A list has no type of its own and is judged against the declared type by its
                // number of values.
                initList(*d.init, d.type);
            } else if (const Type* t = expression(*d.init)) {
                convert(t, d.type, d.init->where, false);
            }
        }
        // The name is entered even when its initialiser failed; otherwise each later use would add
        // an undeclared identifier error.
        scopes_.back()[d.name] = {d.type, (d.modifiers & ModConst) != 0};
    }

    // Conversion to a scalar bool accepts any numeric type, vectors included, and refuses structs,
    // arrays and samplers.
    void condition(const Expr& e)
    {
        if (const Type* t = expression(e)) convert(t, types_.scalar(ScalarKind::Bool), e.where, false);
    }

    // Covers for, while and do. The parts a loop may lack are null and are skipped.
    void loop(const Stmt& s)
    {
        // The loop's own scope keeps a variable declared in the for header visible to the
        // condition, body and step, and hides it afterwards.
        scopes_.emplace_back();
        if (s.init) statement(*s.init);
        ++loops_;
        // A do loop is checked body first, to match the order in which its parts are written and
        // run.
        if (s.kind == Stmt::Kind::Do) {
            statement(*s.then);
            if (s.condition) condition(*s.condition);
        } else {
            if (s.condition) condition(*s.condition);
            statement(*s.then);
        }
        --loops_;
        // The step is checked before the scope is popped because it normally names the loop
        // variable.
        if (s.expr) expression(*s.expr);
        scopes_.pop_back();
    }

    void returnStatement(const Stmt& s)
    {
        // Needs function_ to be set, which holds because statements are reached solely through
        // function().
        const bool returnsValue = function_->returnType->kind != Type::Kind::Void;
        if (!s.expr) {
            if (returnsValue) fail(s.where, 3080, "function must return a value");
            return;
        }
        // The value is checked even in a void function, so mistakes inside it are reported first.
        const Type* t = expression(*s.expr);
        if (!t) return;
        if (!returnsValue) {
            fail(s.where, 3079, "void functions cannot return a value");
            return;
        }
        convert(t, function_->returnType, s.expr->where, false);
    }

    // --- conversions ---

    // The type a value of type from takes converted to to; null, reported, when it does not.
    const Type* convert(const Type* from, const Type* to, SourceLocation where, bool explicitCast)
    {
        // Types that are the same object need no conversion. For a struct this is the one implicit
        // conversion that succeeds.
        if (from == to) return to;
        // Sampler types convert freely among themselves, and so do texture types, but a sampler
        // does not convert to a texture.
        if (from->kind == Type::Kind::Object && to->kind == Type::Kind::Object &&
            ((from->isSampler() && to->isSampler()) || (from->isTexture() && to->isTexture())))
            return to;
        if (explicitCast && from->isScalar() && (to->kind == Type::Kind::Struct || to->kind == Type::Kind::Array))
            return scalarToAggregate(from, to, where);
        const std::string refused = "cannot convert from '" + from->spelling() + "' to '" + to->spelling() + "'";
        // From here an aggregate or a non-numeric type on either side can pass only as an explicit
        // cast with equal leaf counts.
        if (from->kind == Type::Kind::Struct || to->kind == Type::Kind::Struct || from->kind == Type::Kind::Array ||
            to->kind == Type::Kind::Array || !from->isNumeric() || !to->isNumeric()) {
            // Same layout is accepted for casts between equal-sized aggregates.
            if (explicitCast && leafCount(from) == leafCount(to) && from->kind != Type::Kind::Object &&
                to->kind != Type::Kind::Object)
                return to;
            return fail(where, 3017, refused);
        }
        // A scalar spreads over any shape, and any shape shrinks to a scalar, so float to float4x4
        // and float4 to float both pass.
        if (from->isScalar() || to->isScalar()) return to;
        if (from->kind == Type::Kind::Vector && to->kind == Type::Kind::Vector) {
            // Vectors may lose components but not gain them: float4 to float3 passes, float3 to
            // float4 is refused. The same goes for an explicit cast, as explicitCast is not looked
            // at here.
            if (to->columns > from->columns)
                return fail(where, 3017, "cannot implicitly convert from '" + from->spelling() + "' to '" + to->spelling() + "'");
            return to;
        }
        if (from->kind == Type::Kind::Matrix && to->kind == Type::Kind::Matrix) {
            // A matrix may shrink in either direction, but growth in just one of them is enough to
            // refuse it.
            if (to->rows > from->rows || to->columns > from->columns) return fail(where, 3017, refused);
            return to;
        }
        // What is left is one vector and one matrix, which convert only when their component
        // counts agree, as 4 and 2 times 2 do.
        if (from->componentCount() == to->componentCount()) return to;  // float4 <-> float2x2
        return fail(where, 3017, refused);
    }

    // "(VSOutput)0": every member and element must take the scalar.
    const Type* scalarToAggregate(const Type* scalar, const Type* to, SourceLocation where)
    {
        bool ok = true;
        // The lambda receives itself as a parameter because a lambda cannot call itself by name.
        // It descends through arrays and structs to the numeric leaves.
        auto walk = [&](auto& self, const Type* x) -> void {
            if (x->isNumeric()) ok = ok && convert(scalar, x, where, true);
            else if (x->kind == Type::Kind::Array) {
                for (int e = 0; e < x->elements && ok; ++e) self(self, x->element);
            } else if (x->kind == Type::Kind::Struct) {
                for (const StructMember& m : x->members) self(self, m.type);
            } else {
                // A leaf that is neither numeric nor an aggregate, such as a sampler member, makes
                // the whole cast fail.
                ok = false;
            }
        };
        walk(walk, to);
        // This message names the whole aggregate, where the walk saw just one member or element at
        // a time.
        if (!ok) return fail(where, 3017, "cannot convert from '" + scalar->spelling() + "' to '" + to->spelling() + "'");
        return to;
    }

    // --- expressions ---

    const Type* record(const Expr& e, const Type* t, Symbol symbol = Symbol::None, int global = -1,
                       const Function* callee = nullptr)
    {
        // A null type is recorded as well. It marks the expression as checked and failed, so
        // expression() does not report it again.
        tree_.record(e, {t, symbol, global, callee});
        return t;
    }

    // Each expression is checked once: the arguments a call's overload was chosen by are
    // checked again as its arguments, and nesting such calls must not multiply the work.
    const Type* expression(const Expr& e)
    {
        // A recorded result is returned as it is, even when null. The paths of expressionBody
        // therefore record before they return; one that did not would be checked, and could
        // report, twice.
        if (const CheckedExpr* done = tree_.find(e)) return done->type;
        // Saving the outer expression lets an error found after a subexpression returns be filed
        // under the outer one again.
        const Expr* outer = current_;
        current_ = &e;
        const Type* t = expressionBody(e);
        current_ = outer;
        return t;
    }

    // Picks the check for the expression's kind. Names, binary chains and calls record themselves,
    // as they have a symbol, several nodes or a callee to store; the others are recorded here.
    const Type* expressionBody(const Expr& e)
    {
        switch (e.kind) {
        case Expr::Kind::Literal:
            // The number is narrowed to float before the test, so 1e39 is refused although a
            // double can hold it: it lies above the largest float, about 3.4e38.
            if (e.literalType->kind == Type::Kind::Scalar && e.literalType->scalar == ScalarKind::Float &&
                std::isinf(static_cast<float>(e.number)))
                return record(e, fail(e.where, 4579, "NaN and infinity literals not allowed by shader model"));
            return record(e, e.literalType);
        case Expr::Kind::Name: return name(e);
        case Expr::Kind::Unary: return record(e, unary(e));
        case Expr::Kind::Binary: return binary(e);
        case Expr::Kind::Assign: return record(e, assign(e));
        case Expr::Kind::Conditional: return record(e, conditional(e));
        case Expr::Kind::Call: return call(e);
        case Expr::Kind::Constructor: return record(e, constructor(e));
        case Expr::Kind::Cast: {
            // For a cast, literalType holds the type to convert to. The explicit flag opens the
            // aggregate conversions in convert().
            const Type* t = expression(*e.operands[0]);
            return record(e, t ? convert(t, e.literalType, e.where, true) : nullptr);
        }
        case Expr::Kind::Member: return record(e, member(e));
        case Expr::Kind::Index: return record(e, index(e));
        case Expr::Kind::PreIncrement: return record(e, increment(e, false));
        case Expr::Kind::PostIncrement: return record(e, increment(e, true));
        case Expr::Kind::Comma:
            // The left side is checked for its errors alone; its type, even a null one, does not
            // affect the result.
            expression(*e.operands[0]);
            return record(e, expression(*e.operands[1]));
        case Expr::Kind::InitList:
            return record(e, fail(e.where, 3000, "an initializer list is only valid in a declaration"));
        // Forms such as compile and sampler_state end here when nested in another expression,
        // because globalExpression() handles them just where it meets them itself.
        default: return record(e, fail(e.where, 3000, "this expression is not valid in a shader"));
        }
    }

    // Searches from the innermost scope outwards, so the nearest declaration hides others of that
    // name. Null means that no local matches.
    const Local* findLocal(const std::string& text) const
    {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto found = it->find(text);
            if (found != it->end()) return &found->second;
        }
        return nullptr;
    }

    // The type alone, for reads, where constness does not matter.
    const Type* local(const std::string& text) const
    {
        const Local* l = findLocal(text);
        return l ? l->type : nullptr;
    }

    // The position in program_.globals, or a negative number when there is no such global.
    int global(const std::string& text) const { return findGlobal(program_, text); }

    // Locals are looked up first and so hide globals. For a global its index is recorded too, so
    // that users of the tree can reach the declaration.
    const Type* name(const Expr& e)
    {
        if (const Type* t = local(e.text)) return record(e, t, Symbol::Local);
        if (int g = global(e.text); g >= 0) return record(e, program_.globals[static_cast<size_t>(g)].type, Symbol::Global, g);
        return record(e, fail(e.where, 3004, "undeclared identifier '" + e.text + "'"));
    }

    const Type* unary(const Expr& e)
    {
        const Type* t = expression(*e.operands[0]);
        if (!t) return nullptr;
        if (!t->isNumeric()) return fail(e.where, 3022, "scalar, vector, or matrix expected");
        // Negating a bool gives an int of the same shape, since -1 does not fit in a bool.
        if (e.text == "-" && t->scalar == ScalarKind::Bool) return types_.numeric(ScalarKind::Int, t->rows, t->columns);
        if (e.text == "!") return types_.numeric(ScalarKind::Bool, t->rows, t->columns);
        return t;  // '~' folds only literals: whether it can is the lowering's to say
    }

    // Works out the shape and scalar kind two operands meet in. It serves operators and both arms
    // of a conditional.
    const Type* binaryShape(const Type* a, const Type* b, SourceLocation where)
    {
        if (!a->isNumeric() || !b->isNumeric()) return fail(where, 3022, "scalar, vector, or matrix expected");
        // Float wins over the rest, bool remains only when both sides are bool, and other mixes
        // give int: bool with int is int, int with float is float.
        ScalarKind k = (a->scalar == ScalarKind::Float || b->scalar == ScalarKind::Float) ? ScalarKind::Float
                       : (a->scalar == ScalarKind::Bool && b->scalar == ScalarKind::Bool) ? ScalarKind::Bool
                                                                                          : ScalarKind::Int;
        // A scalar takes the other side's shape, so int with float3 gives float3.
        if (a->isScalar()) return types_.numeric(k, b->rows, b->columns);
        if (b->isScalar()) return types_.numeric(k, a->rows, a->columns);
        if (a->kind == Type::Kind::Matrix || b->kind == Type::Kind::Matrix) {
            if (a->kind != b->kind)
                return fail(where, 3020, "type mismatch between '" + a->spelling() + "' and '" + b->spelling() + "'");
            // Two matrices meet in the smaller extent of each dimension: float4x3 with float3x4
            // gives float3x3.
            return types_.matrix(k, std::min(a->rows, b->rows), std::min(a->columns, b->columns));
        }
        // The longer vector is cut to the shorter one, so float4 with float3 gives float3.
        return types_.vector(k, std::min(a->columns, b->columns));
    }

    // Turns the common shape into the operator's result type; a null shape has been reported by
    // binaryShape().
    const Type* binaryResult(const std::string& op, const Type* a, const Type* b, SourceLocation where)
    {
        const Type* shape = binaryShape(a, b, where);
        if (!shape) return nullptr;
        bool logical = op == "&&" || op == "||";
        bool comparison = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
        // Comparisons and logical operators work per component, so float3 < float gives bool3.
        if (logical || comparison) return types_.numeric(ScalarKind::Bool, shape->rows, shape->columns);
        // Arithmetic on two bools is done in int, so bool + bool has type int.
        ScalarKind k = shape->scalar == ScalarKind::Bool ? ScalarKind::Int : shape->scalar;
        return types_.numeric(k, shape->rows, shape->columns);
    }

    // "a + b + c ...": along the chain in a loop, innermost operator first.
    const Type* binary(const Expr& e)
    {
        // The chain runs from the outermost operator to the innermost, and the loop goes through
        // it backwards. For a + b + c it checks a and b, records a + b, then checks c and records
        // the whole. The loop keeps long sums from nesting one call per operator.
        std::vector<const Expr*> chain = binaryChain(e);
        const Type* a = expression(*chain.back()->operands[0]);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Expr& op = **it;
            const Type* b = expression(*op.operands[1]);
            // After a failure the type stays null for the rest of the chain, yet the remaining
            // right operands are still checked for their own errors.
            a = a && b ? binaryResult(op.text, a, b, op.where) : nullptr;
            record(op, a);
        }
        return a;
    }

    // Resolves an assignment target by recursing through members and indices down to the name at
    // its root. Whether the target may be written is decided at that name and holds for whatever
    // part is selected from it. Anything not built on a name is refused.
    LValue lvalue(const Expr& e)
    {
        if (e.kind == Expr::Kind::Name) {
            if (const Local* l = findLocal(e.text)) {
                record(e, l->type, Symbol::Local);
                if (!l->constant) return {l->type};
                fail(e.where, 3025, "l-value specifies const object ('" + e.text + "')");
                return {};
            }
            int g = global(e.text);
            if (g >= 0) {
                const VarDecl& decl = program_.globals[static_cast<size_t>(g)];
                record(e, decl.type, Symbol::Global, g);
                // Of the globals, a static one that is not const can be written. Static const gets
                // the const message, and a non-static one the message about implicit constants.
                if ((decl.modifiers & ModStatic) && (decl.modifiers & ModConst)) {
                    fail(e.where, 3025, "l-value specifies const object ('" + e.text + "')");
                    return {};
                }
                if (decl.modifiers & ModStatic) return {decl.type};
                fail(e.where, 3025,
                     "global variables are implicitly constant, enable compatibility mode to allow modification ('" + e.text + "')");
                return {};
            }
            record(e, nullptr);
            fail(e.where, 3004, "undeclared identifier '" + e.text + "'");
            return {};
        }
        if (e.kind == Expr::Kind::Member) {
            LValue base = lvalue(*e.operands[0]);
            // The failure below has been reported, so it is passed up unchanged.
            if (!base.type) return base;
            const std::string invalid = "invalid subscript '" + e.text + "'";
            if (base.type->kind == Type::Kind::Struct && !base.swizzled) {
                for (const StructMember& m : base.type->members)
                    if (m.name == e.text) return {m.type};
                fail(e.where, 3018, invalid);
                return {};
            }
            if (base.type->kind == Type::Kind::Vector || base.type->kind == Type::Kind::Scalar) {
                std::vector<int> comps;
                // A scalar goes the same way as a vector with one column, so x.x is a valid
                // target.
                if (!swizzleComponents(e.text, base.type->columns, false, 0, comps)) {
                    fail(e.where, 3018, invalid);
                    return {};
                }
                // Reading v.xx is fine, but as a target it would give one component two values.
                // Reordering without repeats, as in v.yx, passes.
                for (size_t i = 0; i < comps.size(); ++i)
                    for (size_t k = 0; k < i; ++k)
                        if (comps[i] == comps[k]) {
                            fail(e.where, 3035, "destination swizzle '" + e.text + "' repeats a component");
                            return {};
                        }
                return {types_.vector(base.type->scalar, static_cast<int>(comps.size())), true};
            }
            fail(e.where, 3018, invalid);
            return {};
        }
        if (e.kind == Expr::Kind::Index) {
            LValue base = lvalue(*e.operands[0]);
            if (!base.type) return base;
            // The index is an ordinary read and is checked as one, even though the whole is a
            // target.
            if (!expression(*e.operands[1])) return {};
            const Type* t = base.type;
            // The bound depends on what an index selects: an element of an array, a row of a
            // matrix or a component of a vector.
            int bound = t->kind == Type::Kind::Array ? t->elements : t->kind == Type::Kind::Matrix ? t->rows : t->columns;
            if (!inBounds(*e.operands[1], bound)) return {};
            if (t->kind == Type::Kind::Array) return {t->element};
            if (t->kind == Type::Kind::Matrix) return {types_.vector(t->scalar, t->columns)};
            return {types_.scalar(t->scalar), true};
        }
        fail(e.where, 3025, "l-value required as the target of an assignment");
        return {};
    }

    // A literal index must name an element; a computed one is the lowering's to judge.
    bool inBounds(const Expr& index, int bound)
    {
        // Anything but a numeric literal passes here without a range check.
        if (index.kind != Expr::Kind::Literal || index.literalType->kind == Type::Kind::Object) return true;
        // The conversion to int drops the fraction, so 2.7 selects element 2. With a bound of 3,
        // the literals 0 to 2 pass and 3 is refused.
        int k = static_cast<int>(static_cast<float>(index.number));
        if (k >= 0 && k < bound) return true;
        fail(index.where, 3504, "array index out of bounds");
        return false;
    }

    // Both sides are checked before either result is tested, so one pass can report errors in
    // each. The expression takes the type of the target.
    const Type* assign(const Expr& e)
    {
        LValue lv = lvalue(*e.operands[0]);
        const Type* rhs = expression(*e.operands[1]);
        if (!lv.type || !rhs) return nullptr;
        if (e.text != "=") {
            // Dropping the final "=" turns "+=" into "+". The result must then convert back to the
            // target: a float3 times an int gives float3, which fits a float3 target.
            rhs = binaryResult(e.text.substr(0, e.text.size() - 1), lv.type, rhs, e.where);
            if (!rhs) return nullptr;
        }
        return convert(rhs, lv.type, e.operands[1]->where, false);
    }

    // Checked as adding or subtracting an int. The two forms can differ in type: for a bool b, ++b
    // is int, as bool with int gives int, while b++ keeps bool.
    const Type* increment(const Expr& e, bool post)
    {
        LValue lv = lvalue(*e.operands[0]);
        if (!lv.type) return nullptr;
        if (!lv.type->isNumeric()) return fail(e.where, 3022, "scalar, vector, or matrix expected");
        const Type* after = binaryResult(e.text == "++" ? "+" : "-", lv.type, types_.scalar(ScalarKind::Int), e.where);
        if (!after) return nullptr;
        return post ? lv.type : after;
    }

    // The type comes from the two arms alone; the condition only has to fit it.
    const Type* conditional(const Expr& e)
    {
        const Type* c = expression(*e.operands[0]);
        const Type* a = expression(*e.operands[1]);
        const Type* b = expression(*e.operands[2]);
        if (!c || !a || !b) return nullptr;
        // Both arms must be numeric, as binaryShape() refuses structs, arrays and samplers.
        const Type* shape = binaryShape(a, b, e.where);
        if (!shape) return nullptr;
        // A scalar condition picks a whole arm, while a wider one picks per component and must
        // convert to the arms' shape. With float3 arms a bool4 condition is cut to bool3 and a
        // bool2 is refused.
        const Type* condType = c->isScalar() ? types_.scalar(ScalarKind::Bool)
                                             : types_.numeric(ScalarKind::Bool, shape->rows, shape->columns);
        if (!convert(c, condType, e.operands[0]->where, false)) return nullptr;
        return shape;
    }

    // Reads a struct member or a swizzle. Unlike in lvalue(), a swizzle may repeat components
    // here.
    const Type* member(const Expr& e)
    {
        const Type* t = expression(*e.operands[0]);
        if (!t) return nullptr;
        const std::string invalid = "invalid subscript '" + e.text + "'";
        if (t->kind == Type::Kind::Struct) {
            for (const StructMember& m : t->members)
                if (m.name == e.text) return m.type;
            return fail(e.where, 3018, invalid);
        }
        std::vector<int> comps;
        if (t->kind == Type::Kind::Matrix) {
            if (!swizzleComponents(e.text, 0, true, t->columns, comps)) return fail(e.where, 3018, invalid);
            // Each component is row times columns plus column, so the division gives back the row.
            // On a float2x4, _m20 becomes 8, and 8 / 4 = 2 is past the last row.
            for (int c : comps)
                if (c / t->columns >= t->rows) return fail(e.where, 3018, invalid);
            return types_.vector(t->scalar, static_cast<int>(comps.size()));
        }
        if (t->kind == Type::Kind::Scalar || t->kind == Type::Kind::Vector) {
            // A scalar counts as having one column, so f.xxx spreads it into three components.
            if (!swizzleComponents(e.text, t->columns, false, 0, comps)) return fail(e.where, 3018, invalid);
            return types_.vector(t->scalar, static_cast<int>(comps.size()));
        }
        return fail(e.where, 3018, invalid);
    }

    // Reads an element of an array, a row of a matrix or a component of a vector, with the
    // matching bound kept for literal indices.
    const Type* index(const Expr& e)
    {
        const Type* t = expression(*e.operands[0]);
        const Type* i = expression(*e.operands[1]);
        if (!t || !i) return nullptr;
        const Type* element;
        int bound;
        if (t->kind == Type::Kind::Array) element = t->element, bound = t->elements;
        else if (t->kind == Type::Kind::Matrix) element = types_.vector(t->scalar, t->columns), bound = t->rows;
        else if (t->kind == Type::Kind::Vector) element = types_.scalar(t->scalar), bound = t->columns;
        else return fail(e.where, 3121, "array, matrix, vector, or indexable object type expected in index expression");
        // A vector is let through as an index along with scalars; matrices, aggregates and
        // samplers are refused.
        if (!i->isScalar() && i->kind != Type::Kind::Vector)
            return fail(e.operands[1]->where, 3120, "invalid type for index - index must be a scalar");
        if (!inBounds(*e.operands[1], bound)) return nullptr;
        return element;
    }

    // Lists are reached from declarations and effect expressions without passing through
    // expression(), so current_ is set and restored here to file deferred errors under the list.
    const Type* initList(const Expr& e, const Type* target)
    {
        const Expr* outer = current_;
        current_ = &e;
        const Type* t = initListBody(e, target);
        current_ = outer;
        return t;
    }

    const Type* initListBody(const Expr& e, const Type* target)
    {
        int count = 0;
        // Nested braces are flattened, so {{1, 2}, {3, 4}} and {1, 2, 3, 4} both count 4. The walk
        // stops at the first item that fails.
        auto gather = [&](auto& self, const Expr& x) -> bool {
            if (x.kind == Expr::Kind::InitList) {
                for (const ExprPtr& op : x.operands)
                    if (!self(self, *op)) return false;
                return true;
            }
            const Type* t = expression(x);
            if (t) count += scalarCount(t);
            return t != nullptr;
        };
        if (!gather(gather, e)) return record(e, nullptr);
        int needed = scalarCount(target);
        // The count must match exactly: a float4 takes {v, 1} with a float3 v, as 3 + 1 = 4, but
        // not {1, 2, 3}.
        if (count != needed)
            return record(e, fail(e.where, 3017, "initializer has " + std::to_string(count) + " values, '" + target->spelling() +
                                                     "' needs " + std::to_string(needed)));
        return record(e, target);
    }

    // Adds up the components of the arguments and compares the sum with the type's size. Here
    // literalType holds the type being built.
    const Type* constructor(const Expr& e)
    {
        const Type* t = e.literalType;
        if (!t->isNumeric()) return fail(e.where, 3037, "constructors only defined for numeric base types");
        int count = 0;
        for (const ExprPtr& op : e.operands) {
            const Type* v = expression(*op);
            if (!v) return nullptr;
            if (!v->isNumeric()) return fail(op->where, 3014, "incorrect number of arguments to numeric-type constructor");
            count += v->componentCount();
        }
        int needed = t->rows * t->columns;
        // A single component is spread over the whole type, so float3(0) passes. A float2 alone
        // does not fill a float4, as 2 is neither 1 nor 4.
        if (count == 1 && needed > 1) count = needed;
        if (count != needed) return fail(e.where, 3014, "incorrect number of arguments to numeric-type constructor");
        return t;
    }

    // --- calls ---

    const Type* call(const Expr& e)
    {
        // User functions are tried before intrinsics, so one with this name and a fitting argument
        // count hides the intrinsic.
        std::vector<const Function*> candidates = callCandidates(program_, e);
        if (isOverloaded(candidates)) {
            std::vector<const Type*> argTypes;
            // The choice needs each argument's type in advance. A null type may be among them and
            // then rules out the candidates.
            for (const ExprPtr& a : e.operands) argTypes.push_back(expression(*a));
            // Errors of the choice are gathered apart and passed on through fail(), so that they
            // too are deferred within effect expressions.
            Diagnostics refusal;
            const Function* chosen = chooseOverload(e, candidates, argTypes, refusal);
            for (const Diagnostic& d : refusal.all()) fail(d.where, d.code, d.text);
            if (!chosen) return record(e, nullptr, Symbol::Function);
            calls_.push_back({function_, &e, chosen});
            return record(e, callFunction(*chosen, e), Symbol::Function, -1, chosen);
        }
        // With one signature there is nothing to choose, and a bad argument gets a conversion
        // error from callFunction() instead of "no overload".
        if (const Function* f = onlyCandidate(candidates)) {
            calls_.push_back({function_, &e, f});
            return record(e, callFunction(*f, e), Symbol::Function, -1, f);
        }
        std::vector<const Type*> args;
        for (const ExprPtr& a : e.operands) {
            args.push_back(expression(*a));
            // The arguments come before the name, so a call with a faulty argument stops here even
            // when its function is unknown.
            if (!args.back()) return record(e, nullptr, Symbol::Intrinsic);
        }
        // Becomes false when no intrinsic has this name; that separates an unknown name from a
        // known intrinsic with wrong arguments.
        bool found = true;
        const Type* t = intrinsic(e, args, found);
        if (!found) return record(e, fail(e.where, 3004, "undeclared identifier '" + e.text + "'"));
        return record(e, t, Symbol::Intrinsic);
    }

    // Checks the arguments of a call whose function is settled: first their types, then the
    // conversion into the parameters, then the way back for out parameters. Null means an argument
    // failed.
    const Type* callFunction(const Function& f, const Expr& call)
    {
        // Calls are inlined, so a body is needed. A prototype gets here when no matching
        // definition was found.
        if (!f.body) return fail(call.where, 3080, "'" + f.name + "': function is declared but not defined");
        std::vector<const Type*> args;
        // Runs parallel to the parameters, with null for those that pass nothing back.
        std::vector<const Type*> outTargets;
        for (size_t i = 0; i < f.params.size(); ++i) {
            const VarDecl& p = f.params[i];
            outTargets.push_back(nullptr);
            if (i >= call.operands.size()) {
                // callCandidates() made sure that a parameter without an argument has a default.
                args.push_back(expression(*p.init));
            } else if (p.modifiers & ModOut) {
                outTargets.back() = lvalue(*call.operands[i]).type;
                if (!outTargets.back()) return nullptr;
                // An inout argument also travels inwards, so its own type is used. For a plain out
                // nothing goes in, and the parameter's own type makes the inward conversion below
                // succeed.
                args.push_back((p.modifiers & ModIn) ? outTargets.back() : p.type);
            } else {
                args.push_back(expression(*call.operands[i]));
            }
            if (!args.back()) return nullptr;
        }
        for (size_t i = 0; i < f.params.size(); ++i)
            if (!convert(args[i], f.params[i].type, i < call.operands.size() ? call.operands[i]->where : call.where, false))
                return nullptr;
        // The parameter's value must fit the caller's variable. An inout float3 given a float4
        // passes inwards by truncation but is refused here, as float3 does not widen to float4.
        // The error is reported, yet the call keeps its result type.
        for (size_t i = 0; i < f.params.size(); ++i)
            if (outTargets[i]) convert(f.params[i].type, outTargets[i], call.where, false);
        return f.returnType->kind == Type::Kind::Void ? types_.voidType() : f.returnType;
    }

    // The intrinsic functions' argument rules and result types. Which targets have an
    // intrinsic at all (clip, ddx, the lod and grad samplers) is the lowering's to say.
    const Type* intrinsic(const Expr& call, std::vector<const Type*>& args, bool& found)
    {
        const std::string& n = call.text;
        SourceLocation at = call.where;
        // These helpers report a failure themselves and return false, so the && chains below stop
        // at the first bad argument and just yield null.
        auto argCount = [&](size_t want) {
            if (args.size() == want) return true;
            fail(at, 3013, "'" + n + "': no matching " + std::to_string(args.size()) + " parameter intrinsic function");
            return false;
        };
        auto numeric = [&](size_t i) {
            if (args[i]->isNumeric()) return true;
            fail(at, 3013, "'" + n + "': no matching intrinsic overload for argument of type '" + args[i]->spelling() + "'");
            return false;
        };
        // The common float shape of the first count arguments; scalars adopt the others' shape.
        auto commonShape = [&](size_t count) -> const Type* {
            // Starts as a scalar; the first argument that is not scalar sets the shape and later
            // ones can only shrink it. For lerp(float3, float4, float) the result is float3.
            int rows = 1, cols = 1;
            bool any = false;
            for (size_t i = 0; i < count; ++i) {
                if (!numeric(i)) return nullptr;
                const Type* t = args[i];
                if (t->isScalar()) continue;
                if (!any) {
                    rows = t->rows, cols = t->columns, any = true;
                } else {
                    if ((t->kind == Type::Kind::Matrix) != (rows > 1)) return fail(at, 3020, "'" + n + "': type mismatch");
                    rows = std::min(rows, t->rows), cols = std::min(cols, t->columns);
                }
            }
            const Type* shape = types_.numeric(ScalarKind::Float, rows, cols);
            for (size_t i = 0; i < count; ++i) {
                // The arguments are replaced by the common type. Since the shape is the smallest
                // of them, this spreads scalars or cuts larger arguments, and int becomes float.
                args[i] = convert(args[i], shape, at, args[i]->isScalar() || args[i] == shape);
                if (!args[i]) return nullptr;
            }
            return shape;
        };
        auto elementwise = [&](size_t count) -> const Type* { return argCount(count) ? commonShape(count) : nullptr; };
        // Accepts vectors and also scalars, which become one column wide, and rewrites the
        // argument as a float vector. Results built from args[0] below are therefore float even
        // for int input.
        auto vectorArg = [&](size_t i) {
            if (!numeric(i) || args[i]->kind == Type::Kind::Matrix) {
                fail(at, 3013, "'" + n + "': no matching intrinsic overload (vector expected)");
                return false;
            }
            args[i] = types_.vector(ScalarKind::Float, args[i]->columns);
            return true;
        };
        const Type* floatScalar = types_.scalar(ScalarKind::Float);

        // Maps a name to its argument count. An entry is checked by elementwise() alone, so a
        // function belongs here only if all its arguments share one shape and its result is that
        // float shape.
        static const std::map<std::string, size_t> kElementwise = {
            {"abs", 1}, {"saturate", 1}, {"frac", 1}, {"floor", 1}, {"ceil", 1}, {"trunc", 1}, {"round", 1},
            {"sqrt", 1}, {"rsqrt", 1}, {"rcp", 1}, {"exp2", 1}, {"log2", 1}, {"exp", 1}, {"log", 1}, {"log10", 1},
            {"sign", 1}, {"degrees", 1}, {"radians", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"sinh", 1},
            {"cosh", 1}, {"tanh", 1}, {"acos", 1}, {"asin", 1}, {"atan", 1}, {"ddx", 1}, {"ddy", 1},
            {"atan2", 2}, {"min", 2}, {"max", 2}, {"step", 2}, {"pow", 2}, {"fmod", 2}, {"ldexp", 2},
            {"clamp", 3}, {"lerp", 3}, {"mad", 3}, {"smoothstep", 3}};
        if (auto it = kElementwise.find(n); it != kElementwise.end()) return elementwise(it->second);
        if (n == "isnan" || n == "isinf" || n == "isfinite") {
            const Type* s = elementwise(1);
            // The shape of the argument is kept, so isnan(float3) gives bool3.
            return s ? types_.numeric(ScalarKind::Bool, s->rows, s->columns) : nullptr;
        }
        if (n == "dot" || n == "distance") return argCount(2) && vectorArg(0) && vectorArg(1) ? floatScalar : nullptr;
        if (n == "length") return argCount(1) && vectorArg(0) ? floatScalar : nullptr;
        if (n == "normalize") return argCount(1) && vectorArg(0) ? args[0] : nullptr;
        if (n == "reflect") return argCount(2) && vectorArg(0) && vectorArg(1) ? args[0] : nullptr;
        if (n == "refract") return argCount(3) && vectorArg(0) && vectorArg(1) && numeric(2) ? args[0] : nullptr;
        if (n == "faceforward") return argCount(3) && vectorArg(0) && vectorArg(1) && vectorArg(2) ? args[0] : nullptr;
        if (n == "cross") {
            if (!argCount(2) || !vectorArg(0) || !vectorArg(1)) return nullptr;
            // Both vectors must have exactly three components; a float4 is not cut down here.
            if (args[0]->columns != 3 || args[1]->columns != 3)
                return fail(at, 3013, "'cross': no matching intrinsic overload (float3 expected)");
            return types_.vector(ScalarKind::Float, 3);
        }
        if (n == "all" || n == "any") return argCount(1) && numeric(0) ? types_.scalar(ScalarKind::Bool) : nullptr;
        if (n == "clip") return argCount(1) && numeric(0) ? types_.voidType() : nullptr;
        if (n == "sincos") {
            if (args.size() != 3) return fail(at, 3013, "'sincos': no matching 3 parameter intrinsic function");
            // Only the angle takes part in the shape, because the other two arguments are outputs.
            const Type* s = commonShape(1);
            if (!s) return nullptr;
            // call() has already checked these arguments as values; now they are resolved again as
            // targets, so constants and plain expressions are refused.
            const Type* sinTarget = lvalue(*call.operands[1]).type;
            const Type* cosTarget = lvalue(*call.operands[2]).type;
            if (!sinTarget || !cosTarget) return nullptr;
            convert(s, sinTarget, at, false);
            convert(s, cosTarget, at, false);
            return types_.voidType();
        }
        if (n == "modf" || n == "frexp") {
            if (args.size() != 2) return fail(at, 3013, "'" + n + "': no matching 2 parameter intrinsic function");
            const Type* s = commonShape(1);
            if (!s) return nullptr;
            // The second argument receives part of the result and must be assignable. The returned
            // value has the shape of the first.
            const Type* target = lvalue(*call.operands[1]).type;
            if (!target) return nullptr;
            convert(s, target, at, false);
            return s;
        }
        if (n == "lit") return argCount(3) && numeric(0) && numeric(1) && numeric(2) ? types_.vector(ScalarKind::Float, 4) : nullptr;
        if (n == "D3DCOLORtoUBYTE4") return argCount(1) && vectorArg(0) ? types_.vector(ScalarKind::Int, 4) : nullptr;
        if (n == "transpose") {
            if (!argCount(1) || !numeric(0)) return nullptr;
            const Type* t = args[0];
            // A float2x3 becomes a float3x2 with its scalar kind kept; a scalar or vector is
            // returned unchanged.
            return t->kind == Type::Kind::Matrix ? types_.numeric(t->scalar, t->columns, t->rows) : t;
        }
        if (n == "determinant") {
            if (!argCount(1) || !numeric(0)) return nullptr;
            if (args[0]->kind != Type::Kind::Matrix || args[0]->rows != args[0]->columns)
                return fail(at, 3013, "'determinant': square matrix expected");
            return floatScalar;
        }
        if (n == "noise") return fail(at, 3082, "'noise' is not supported by shader model 2 and 3 targets (texture-shader only)");
        if (n == "mul") return multiply(args, at, argCount, numeric);
        // Must come last, because it clears found for each name it does not know. A new intrinsic
        // has to be tested before this line or be added to the tables in sampling().
        return sampling(n, args, at, found, numeric);
    }

    // A template because the helpers passed in are lambdas, whose types cannot be written out.
    template <class ArgCount, class Numeric>
    const Type* multiply(const std::vector<const Type*>& args, SourceLocation at, ArgCount& argCount, Numeric& numeric)
    {
        if (!argCount(2) || !numeric(0) || !numeric(1)) return nullptr;
        const Type* a = args[0];
        const Type* b = args[1];
        // With a scalar on either side this is plain scaling, so the result follows the rules of
        // the "*" operator.
        if (a->isScalar() || b->isScalar()) return binaryResult("*", a, b, at);
        // Vectors are 1×N on the left and N×1 on the right.
        const bool aVector = a->kind == Type::Kind::Vector, bVector = b->kind == Type::Kind::Vector;
        // The outer dimensions remain: two vectors give a scalar, mul(float4, float4x3) a float3,
        // mul(float4x3, float3) a float4, and float2x3 by float3x4 a float2x4.
        if (aVector && bVector) return types_.scalar(ScalarKind::Float);
        if (aVector) return types_.vector(ScalarKind::Float, b->columns);
        if (bVector) return types_.vector(ScalarKind::Float, a->rows);
        return types_.matrix(ScalarKind::Float, a->rows, b->columns);
    }

    // Checks the texture lookups. They differ in argument count but share one result, a float4.
    template <class Numeric>
    const Type* sampling(const std::string& n, const std::vector<const Type*>& args, SourceLocation at, bool& found,
                         Numeric& numeric)
    {
        static const char* const kPlain[] = {"tex1D", "tex2D", "tex3D", "texCUBE", "tex1Dproj", "tex2Dproj", "tex3Dproj",
                                             "texCUBEproj", "tex1Dbias", "tex2Dbias", "tex3Dbias", "texCUBEbias",
                                             "tex1Dlod", "tex2Dlod", "tex3Dlod", "texCUBElod"};
        static const char* const kGradient[] = {"tex1Dgrad", "tex2Dgrad", "tex3Dgrad", "texCUBEgrad"};
        const bool plain = std::find(std::begin(kPlain), std::end(kPlain), n) != std::end(kPlain);
        const bool gradient = std::find(std::begin(kGradient), std::end(kGradient), n) != std::end(kGradient);
        if (!plain && !gradient) {
            found = false;
            return nullptr;
        }
        // The gradient forms take two derivatives after the sampler and the coordinate, which
        // makes four arguments.
        size_t wantArgs = gradient ? 4 : 2;
        if (args.size() != wantArgs)
            return fail(at, 3013, "'" + n + "': no matching " + std::to_string(args.size()) + " parameter intrinsic function");
        if (!args[0]->isSampler()) return fail(at, 3013, "'" + n + "': the first argument must be a sampler");
        return numeric(1) ? types_.vector(ScalarKind::Float, 4) : nullptr;
    }

    // Maps and call records hold pointers into the program, so it must stay unchanged while a
    // Checker is in use.
    const Program& program_;
    TypeTable& types_;
    Diagnostics* diags_;
    CheckedTree& tree_;
    // The innermost scope is last. Code that calls back() needs at least one, which each entry
    // point provides before checking anything.
    std::vector<std::map<std::string, Local>> scopes_;
    // The function whose body is being checked, and null outside bodies.
    const Function* function_ = nullptr;
    int loops_ = 0;
    // Filled by call() as bodies are walked and read by recursion() afterwards.
    std::vector<Call> calls_;
    bool deferring_ = false;         // in an expression of the effect: errors wait for its use
    const Expr* current_ = nullptr;  // the innermost expression being checked
};

}  // namespace

// Errors in functions arrive in diags. Those in effect expressions are left in the tree, so empty
// diagnostics do not mean that every expression passed.
void checkProgram(const Program& program, TypeTable& types, Diagnostics& diags, CheckedTree& tree)
{
    Checker checker(program, types, diags, tree);
    checker.functions();
    checker.effectExpressions();
}

// Checks one expression against an existing program, whose globals and functions it may name. The
// caller finds any errors in the tree.
void checkDetached(const Program& program, TypeTable& types, CheckedTree& tree, const Expr& e)
{
    Diagnostics unused;  // every error is deferred
    Checker checker(program, types, unused, tree);
    checker.detached(e);
}

// Turns a swizzle or matrix subscript into component numbers for member() and lvalue(). For a
// matrix, columns is used and available is not; otherwise it is the reverse. On failure, out may
// hold the components read so far and should be ignored.
bool swizzleComponents(const std::string& text, int available, bool isMatrix, int columns, std::vector<int>& out)
{
    out.clear();
    if (isMatrix) {
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '_') return false;
            ++i;
            // With the letter m the digits count from 0, without it from 1, so _m00 and _11 name
            // the same component.
            bool zeroBased = i < text.size() && text[i] == 'm';
            if (zeroBased) ++i;
            // Two digits must follow; this also keeps the reads below inside the string.
            if (i + 2 > text.size()) return false;
            // With four columns, _m12 gives 1 * 4 + 2 = 6, and _23 gives the same after 1 is taken
            // from each digit.
            int r = text[i] - '0' - (zeroBased ? 0 : 1), c = text[i + 1] - '0' - (zeroBased ? 0 : 1);
            // Characters that are not digits fall outside 0 to 3 as well, so they need no test of
            // their own.
            if (r < 0 || r > 3 || c < 0 || c > 3) return false;
            out.push_back(r * columns + c);
            i += 2;
        }
        // One to four components make a valid subscript, as the result becomes a vector.
        return !out.empty() && out.size() <= 4;
    }
    if (text.empty() || text.size() > 4) return false;
    const std::string xyzw = "xyzw", rgba = "rgba";
    // The first letter chooses the set for the whole text, so a mix such as "xg" fails at the g.
    const std::string& set = xyzw.find(text[0]) != std::string::npos ? xyzw : rgba;
    for (char ch : text) {
        size_t p = set.find(ch);
        // A letter of the set must also exist in the value: z is position 2 and is refused on a
        // float2.
        if (p == std::string::npos || static_cast<int>(p) >= available) return false;
        out.push_back(static_cast<int>(p));
    }
    return true;
}

}  // namespace glow::effect
