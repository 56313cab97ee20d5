/*
 * Turns a checked shader tree into linear instructions by walking it once and executing it
 * symbolically, with calls expanded in place. A value is a list of leaves whose components are
 * registers or literals, so literal operands can fold without code. Variables live in slots that
 * scopes map names to, and a store under a condition becomes a select on the current predicate.
 * lowerEntry declares the parameters, lowers the body and then gathers the outputs from their
 * slots. An empty Object means failure and passes up through the callers, while the shared depth
 * and step counters end runaway expansion.
 */
#include "d3dx9/effect/lowering.h"
#include "d3dx9/effect/matrix_columns.h"

#include "d3dx9/effect/checker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>

namespace glow::effect {

namespace {
// Statements and expressions open at once, counted across inlined calls: each function may
// nest up to kMaxNesting, and calls inside nested code stack on top of that.
constexpr int kMaxLoweringDepth = 2 * kMaxNesting;
// Statements and expressions evaluated for one shader. Inlining and unrolling multiply the
// source: calls that call twice ten levels down, or loops in loops, soon ask for billions.
constexpr long kMaxLoweringSteps = 1L << 19;

// Two predicates match only when both have one component and that component is the same register
// or literal. store uses this to see whether a variable is still written under the condition it
// was declared in.
bool samePredicate(const Value& a, const Value& b) { return a.count == 1 && b.count == 1 && a.c[0] == b.c[0]; }
}  // namespace

Lowering::Lowering(const Program& program, CheckedTree& checked, TypeTable& types, const Profile& profile, unsigned flags,
                   Diagnostics& diags)
    : program_(program), checked_(checked), types_(types), profile_(profile), flags_(flags), diags_(diags), ir_(profile, diags)
{
    // A predicate of constant one means the code runs unconditionally, which lets store replace
    // values without a select.
    predicate_ = Value::splat(1, 1);
    // The table reaches 4096 entries past the profile's register count, so a binding above that
    // count can still be marked without indexing outside the vector.
    constUsed_.assign(static_cast<size_t>(profile.floatConstants) + 4096, false);
    samplerUsed_.assign(16, false);
    intUsed_.assign(16, false);
    // Explicit register bindings are reserved up front, so automatic placement avoids them.
    for (const VarDecl& g : program_.globals) {
        // A usable binding is a letter followed by a number, hence at least two characters. With
        // "c12" the kind is 'c' and n is 12, so a variable that takes 4 registers reserves 12 to
        // 15. The 's' and 'i' kinds reserve one register each.
        const std::string& reg = binding(g);
        if (reg.size() < 2) continue;
        int n = std::atoi(reg.c_str() + 1);
        char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(reg[0])));
        if (kind == 'c' && n >= 0)
            for (int k = 0; k < g.type->registerCount(columnMajor(g.modifiers)) && n + k < static_cast<int>(constUsed_.size()); ++k)
                constUsed_[static_cast<size_t>(n + k)] = true;
        if (kind == 's' && n >= 0 && n < 16) samplerUsed_[static_cast<size_t>(n)] = true;
        if (kind == 'i' && n >= 0 && n < 16) intUsed_[static_cast<size_t>(n)] = true;
    }
}

Object Lowering::fail(SourceLocation where, int code, const std::string& text)
{
    // The empty Object is the failure value: callers test ok() and pass it upwards without
    // reporting a second error.
    diags_.error(where, code, text);
    return Object{};
}

// What the checker should have refused: said as the compiler's own fault, never lowered.
Object Lowering::unchecked(SourceLocation where)
{
    return fail(where, 3000, "internal compiler error: this construct reached code generation unchecked");
}

// The leaves must already be in the order zeroOf produces for the type, because nothing here
// compares their number or widths with it.
Object Lowering::makeObject(const Type* t, std::vector<Value> leaves)
{
    Object o;
    o.type = t;
    o.leaves = std::move(leaves);
    return o;
}

// This walk defines the leaf layout the rest of the code relies on: one leaf for a scalar or
// vector, one per matrix row, array elements in order and struct members in order. A struct of a
// float, a float3x3 and a float2[2] has 1 + 3 + 2 = 6 leaves. Samplers and textures add none.
Object Lowering::zeroOf(const Type* t)
{
    Object o;
    o.type = t;
    std::vector<Value> leaves;
    std::function<void(const Type*)> walk = [&](const Type* x) {
        if (x->kind == Type::Kind::Scalar || x->kind == Type::Kind::Vector) leaves.push_back(Value::splat(0, x->columns));
        else if (x->kind == Type::Kind::Matrix)
            for (int r = 0; r < x->rows; ++r) leaves.push_back(Value::splat(0, x->columns));
        else if (x->kind == Type::Kind::Array)
            for (int e = 0; e < x->elements; ++e) walk(x->element);
        else if (x->kind == Type::Kind::Struct)
            for (const StructMember& m : x->members) walk(m.type);
    };
    walk(t);
    o.leaves = std::move(leaves);
    return o;
}

// --- entry ---

bool Lowering::lowerEntry(const Function& entry, const std::vector<const Expr*>& uniformArgs, SourceLocation where)
{
    ir_.where = where;
    if (!entry.body) {
        diags_.error(where, 3080, "'" + entry.name + "': function is declared but not defined");
        return false;
    }
    // Many errors are reported while lowering carries on, so success is judged at the end by
    // whether the error count has grown.
    int errorsBefore = diags_.errorCount();
    // The outermost scope outlives calls: static globals are registered in it through front(), and
    // callFunction cuts the stack back to it while a callee is lowered.
    scopes_.emplace_back();
    functions_.push_back({Value::splat(1, 1), -1, entry.returnType});
    int returnSlot = -1;
    if (entry.returnType->kind != Type::Kind::Void) {
        // The return value is an ordinary variable that starts at zero, so it has defined contents
        // even when some path returns nothing.
        returnSlot = declare("$return", entry.returnType, zeroOf(entry.returnType));
        functions_.back().returnSlot = returnSlot;
    }
    scopes_.emplace_back();
    size_t nextUniformArg = 0;
    std::vector<std::pair<int, const VarDecl*>> outParams;
    for (const VarDecl& p : entry.params) {
        ir_.where = p.where;
        // Uniform parameters take the compile statement's arguments in order, and other parameters
        // do not use one up. When a value fails to lower or convert, the parameter is still
        // declared as zero, so the body can be lowered and its own errors reported.
        if (p.modifiers & ModUniform) {
            if (nextUniformArg >= uniformArgs.size()) {
                diags_.error(p.where, 3013, "'" + entry.name + "': uniform parameter '" + p.name +
                                                "' needs a value in the compile statement");
                continue;
            }
            const Expr& arg = *uniformArgs[nextUniformArg++];
            Object v = checkedExpression(arg) ? expr(arg) : Object{};
            if (v.ok()) v = convert(v, p.type, p.where, false);
            declare(p.name, p.type, v.ok() ? v : zeroOf(p.type));
            continue;
        }
        // A parameter marked neither in nor out counts as an input. One marked both is loaded from
        // the shader input and also collected as an output, while a pure out parameter starts at
        // zero.
        bool isOut = (p.modifiers & ModOut) != 0;
        bool isIn = (p.modifiers & ModIn) != 0 || !isOut;
        Object init = isIn ? inputObject(p.type, p.semantic, p.where) : zeroOf(p.type);
        int slot = declare(p.name, p.type, init.ok() ? init : zeroOf(p.type));
        if (isOut) outParams.push_back({slot, &p});
    }
    if (nextUniformArg < uniformArgs.size())
        diags_.error(where, 3013, "'" + entry.name + "': too many arguments in the compile statement");
    block(*entry.body);
    ir_.where = entry.where;
    // Outputs are read only after the whole body is lowered, when the slots hold their final
    // values. They are reached by slot number because references into slots_ do not survive its
    // growth.
    if (returnSlot >= 0) collectOutputs(slots_[static_cast<size_t>(returnSlot)].value, entry.semantic, entry.where);
    for (auto& [slot, p] : outParams) collectOutputs(slots_[static_cast<size_t>(slot)].value, p->semantic, p->where);
    writeOutputs();
    return diags_.errorCount() == errorsBefore;
}

// Constants are evaluated by lowering the expression as usual and then requiring that the result
// is all literals and that no instruction was emitted. A null target keeps the expression's own
// type. On failure `out` may be untouched or hold just the leading values, so use it only when the
// result is true.
bool Lowering::evaluate(const Expr& e, const Type* target, std::vector<float>& out)
{
    if (!checkedExpression(e)) return false;
    // Constants can be evaluated before an entry point is lowered, and a static global needs an
    // outermost scope to be registered in.
    if (scopes_.empty()) scopes_.emplace_back();
    size_t codeBefore = ir_.code.size();
    Object v = e.kind == Expr::Kind::InitList && target ? initList(e, target) : expr(e);
    if (!v.ok()) return false;
    if (target) v = convert(v, target, e.where, true);
    if (!v.ok()) return false;
    out.clear();
    for (const Value& l : v.leaves) {
        if (!l.allLiteral() || ir_.code.size() != codeBefore) {
            diags_.error(e.where, 3039, "expression must be a constant here");
            return false;
        }
        for (int i = 0; i < l.count; ++i) out.push_back(l.c[i].literal);
    }
    return true;
}

// An expression of the effect, read by this pass: the checker's errors for it are said now.
bool Lowering::checkedExpression(const Expr& e)
{
    // expr refuses an expression that is absent from checked_, so one the checker has not met yet
    // is checked here first.
    if (!checked_.find(e)) checkDetached(program_, types_, checked_, e);
    return checked_.reportDeferred(e, diags_);
}

// --- symbols ---

int Lowering::declare(const std::string& name, const Type* type, Object value)
{
    // The declared type replaces whatever type the initial value carried.
    value.type = type;
    // The current predicate is kept with the slot so that store can recognise writes made under
    // the same condition.
    slots_.push_back({type, std::move(value), predicate_});
    int slot = static_cast<int>(slots_.size()) - 1;
    scopes_.back()[name] = slot;
    return slot;
}

int Lowering::findVariable(const std::string& name) const
{
    // The innermost scope is searched first, so a local hides an outer variable or a static global
    // of the same name.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto f = it->find(name);
        if (f != it->end()) return f->second;
    }
    return -1;
}

int Lowering::findGlobal(const std::string& name) const { return effect::findGlobal(program_, name); }

Object Lowering::globalValue(int global, SourceLocation where)
{
    // Callers must try findVariable first. A static global gets its slot and its entry in the
    // outermost scope here, so later lookups find that slot; calling again for the same global
    // would initialise a second copy.
    const VarDecl& g = program_.globals[static_cast<size_t>(global)];
    bool isStatic = (g.modifiers & ModStatic) != 0;
    if (!isStatic) return uniformObject(global, where);
    // A static global behaves as a variable of the shader, initialised at its start.
    Object init = zeroOf(g.type);
    if (g.init && checkedExpression(*g.init)) {
        // The first use may sit inside a condition, yet the initialiser belongs to the start of
        // the shader. Under the current predicate, assignments inside a function it calls would be
        // made conditional.
        Value savedPredicate = predicate_;
        predicate_ = Value::splat(1, 1);
        Object v = g.init->kind == Expr::Kind::InitList ? initList(*g.init, g.type) : expr(*g.init);
        predicate_ = savedPredicate;
        if (v.ok()) init = convert(v, g.type, g.where, false);
    }
    // The slot is registered by hand because declare would put the name in the innermost scope,
    // where it would vanish at the end of the block and the next use would initialise it again.
    slots_.push_back({g.type, init});
    int slot = static_cast<int>(slots_.size()) - 1;
    scopes_.front()[g.name] = slot;
    return slots_.back().value;
}

// --- statements ---

Lowering::Checkpoint Lowering::checkpoint() const
{
    // The values are listed by position and must follow the order of Checkpoint's fields. Of the
    // scopes only the outermost is saved, so restore has to happen at the same block nesting.
    // steps_ is left out, so work that is later thrown away still counts towards the limit.
    return {ir_.code.size(), slots_, scopes_.front(), predicate_, loops_, functions_, constants.size(), samplers.size(),
            uniformBase_, samplerIndex_, intRegister_, constUsed_, samplerUsed_, intUsed_};
}

void Lowering::restore(Checkpoint& c)
{
    // Shrinking drops what was appended since the checkpoint but does not undo a change to an
    // instruction that already existed. The other state is moved out of the checkpoint, so a
    // checkpoint can be restored only once.
    ir_.code.resize(c.code);
    slots_ = std::move(c.slots);
    scopes_.front() = std::move(c.globalScope);
    predicate_ = c.predicate;
    loops_ = std::move(c.loops);
    functions_ = std::move(c.functions);
    constants.resize(c.constants);
    samplers.resize(c.samplers);
    uniformBase_ = std::move(c.uniformBase);
    samplerIndex_ = std::move(c.samplerIndex);
    intRegister_ = std::move(c.intRegister);
    constUsed_ = std::move(c.constUsed);
    samplerUsed_ = std::move(c.samplerUsed);
    intUsed_ = std::move(c.intUsed);
}

void Lowering::declareStatics(const Stmt& s)
{
    // Gives the static globals named in a statement their slots before the statement itself is
    // lowered, so that their initialisers are placed ahead of its code.
    for (const StmtPtr& b : s.body) declareStatics(*b);
    for (const VarDecl& d : s.decls)
        if (d.init) declareStatics(*d.init);
    for (const Expr* e : {s.expr.get(), s.condition.get()})
        if (e) declareStatics(*e);
    for (const Stmt* c : {s.init.get(), s.then.get(), s.otherwise.get()})
        if (c) declareStatics(*c);
}

void Lowering::declareStatics(const Expr& e)
{
    visitExpressions(e, [&](const Expr& x) {
        // Locals declared inside the statement are not in scope yet, so a static global that
        // shares such a name gets a slot too. Lookup still prefers the local once it is declared.
        if (x.kind == Expr::Kind::Name && findVariable(x.text) < 0) {
            int g = findGlobal(x.text);
            if (g >= 0 && (program_.globals[static_cast<size_t>(g)].modifiers & ModStatic)) globalValue(g, x.where);
        }
        return true;
    });
}

bool Lowering::enter(SourceLocation where)
{
    // A true result must be paired with a decrement of depth_ by the caller, while a false one
    // leaves depth_ alone. After a limit is hit, stopped_ turns away all further work silently, so
    // the error appears once instead of once per remaining statement.
    if (stopped_) return false;
    if (depth_ >= kMaxLoweringDepth) {
        diags_.error(where, 3091, "code nested more than " + std::to_string(kMaxLoweringDepth) +
                                      " levels deep once function calls are inlined");
        stopped_ = true;
        return false;
    }
    // The counter is never lowered, so it measures total work: 1 << 19 allows 524288 statements
    // and expressions, with a loop body counted again each time it is lowered.
    if (++steps_ > kMaxLoweringSteps) {
        diags_.error(where, 3092, "more than " + std::to_string(kMaxLoweringSteps) +
                                      " statements and expressions to evaluate once calls are inlined and loops unrolled");
        stopped_ = true;
        return false;
    }
    ++depth_;
    return true;
}

void Lowering::statement(const Stmt& s)
{
    if (isZero(predicate_)) return;  // unreachable after return, break or continue
    if (!enter(s.where)) return;
    statementBody(s);
    --depth_;
}

void Lowering::statementBody(const Stmt& s)
{
    ir_.where = s.where;
    switch (s.kind) {
    case Stmt::Kind::Block: block(s); break;
    case Stmt::Kind::Declaration:
        for (const VarDecl& d : s.decls) declaration(d);
        break;
    case Stmt::Kind::Expression: expr(*s.expr); break;
    case Stmt::Kind::If: ifStatement(s); break;
    case Stmt::Kind::For:
    case Stmt::Kind::While:
    case Stmt::Kind::Do: loop(s); break;
    case Stmt::Kind::Break:
    case Stmt::Kind::Continue: {
        if (loops_.empty()) {
            unchecked(s.where);
            return;
        }
        LoopFrame& f = loops_.back();
        // A loop that exists as real instructions can be left directly. An unrolled loop has
        // nothing to jump out of, and a continue has no jump in either kind, so those cases go
        // through the flags below.
        if (f.real && s.kind == Stmt::Kind::Break) {
            leaveLoop();
            break;
        }
        Value& flag = s.kind == Stmt::Kind::Break ? f.alive : f.iterationAlive;
        // The flag stays set only where this point was not reached. If the loop is alive and the
        // predicate is 1, the flag becomes 1 && !1 = 0; if the predicate is 0, it stays 1.
        flag = ir_.logicalAnd(flag, ir_.logicalNot(predicate_));
        // A constant zero predicate makes statement skip whatever follows in the same block.
        predicate_ = Value::splat(0, 1);
        break;
    }
    case Stmt::Kind::Return: returnStatement(s); break;
    case Stmt::Kind::Discard: {
        if (!profile_.pixel) {
            diags_.error(s.where, 3077, "discard is only valid in pixel shaders");
            return;
        }
        // texkill tests a register as written: gather the value into a temporary first.
        Value kill = ir_.materialize(ir_.broadcast(ir_.negate(predicate_), 4));
        // texkill drops the pixel when a tested component is negative. The negated predicate is -1
        // where the discard is reached and 0 elsewhere, so the condition needs no branch.
        ir_.emitTo(RegVirtual, -1, 0xF, OpTexKill, {ir_.operand(kill, 0xF)});
        break;
    }
    case Stmt::Kind::Empty: break;
    }
}

void Lowering::block(const Stmt& s)
{
    // Leaving the block forgets the names but keeps the slots, so slot numbers held elsewhere,
    // such as a callee's parameters, can still be read afterwards.
    scopes_.emplace_back();
    for (const StmtPtr& st : s.body) statement(*st);
    scopes_.pop_back();
}

void Lowering::declaration(const VarDecl& d)
{
    ir_.where = d.where;
    // A variable with no initialiser, or with one that failed, starts at zero, so reading it
    // before a write still finds a complete set of leaves.
    Object init = zeroOf(d.type);
    if (d.init) {
        Object v = d.init->kind == Expr::Kind::InitList ? initList(*d.init, d.type) : expr(*d.init);
        if (v.ok()) {
            Object c = convert(v, d.type, d.init->where, false);
            if (c.ok()) init = c;
        }
    }
    // The name is declared only after its initialiser is lowered, so in an inner `float x = x;`
    // the right-hand side still means the outer x.
    declare(d.name, d.type, init);
}

// --- lvalues ---

Lowering::LValue Lowering::lvalue(const Expr& e)
{
    // Builds a description of a place to write: a slot, a run of leaves inside it and, for part of
    // a vector, the chosen components. Member and index steps narrow the description of their
    // base. A negative slot means failure, already reported. The stored value is not read here,
    // though index expressions are lowered.
    LValue lv;
    if (e.kind == Expr::Kind::Name) {
        int slot = findVariable(e.text);
        if (slot < 0) {
            int g = findGlobal(e.text);
            if (g >= 0 && (program_.globals[static_cast<size_t>(g)].modifiers & ModStatic)) {
                // A static global may be touched for the first time as an assignment target. It is
                // initialised now, because a partial or conditional store has to merge with its
                // starting value.
                globalValue(g, e.where);
                slot = findVariable(e.text);
            } else if (g >= 0) {
                unchecked(e.where);  // a uniform: the checker refuses the assignment
                return lv;
            }
        }
        if (slot < 0) {
            unchecked(e.where);
            return lv;
        }
        lv.slot = slot;
        lv.type = slots_[static_cast<size_t>(slot)].type;
        lv.leafCount = leafCount(lv.type);
        return lv;
    }
    if (e.kind == Expr::Kind::Member) {
        LValue base = lvalue(*e.operands[0]);
        if (base.slot < 0) return base;
        if (base.type->kind == Type::Kind::Struct && base.components.empty()) {
            int offset = 0;
            for (const StructMember& m : base.type->members) {
                if (m.name == e.text) {
                    // Leaves of the preceding members are skipped. In a struct of a float4, a
                    // float3x3 and a float2, the last member starts at leaf 1 + 3 = 4.
                    base.leafOffset += offset;
                    base.leafCount = leafCount(m.type);
                    base.type = m.type;
                    return base;
                }
                offset += leafCount(m.type);
            }
            unchecked(e.where);
            base.slot = -1;
            return base;
        }
        if ((base.type->kind == Type::Kind::Vector || base.type->kind == Type::Kind::Scalar)) {
            std::vector<int> comps;
            if (!swizzleComponents(e.text, base.type->columns, false, 0, comps)) {
                unchecked(e.where);
                base.slot = -1;
                return base;
            }
            // A component named twice, as in `v.xx = a`, would receive two values, so repeats are
            // refused for targets although reads allow them.
            for (size_t i = 0; i < comps.size(); ++i)
                for (size_t k = 0; k < i; ++k)
                    if (comps[i] == comps[k]) {
                        unchecked(e.where);
                        base.slot = -1;
                        return base;
                    }
            if (!base.components.empty())
                for (int& c : comps) c = base.components[static_cast<size_t>(c)];
            // When swizzles are stacked, the components have been mapped back to the original
            // vector: for `v.zyx.x` the base holds {2, 1, 0}, the new swizzle asks for 0, and the
            // target is component 2. The type shrinks with them, so the next step is bounded by
            // the swizzle's width.
            base.components = comps;
            base.type = types_.vector(base.type->scalar, static_cast<int>(comps.size()));
            return base;
        }
        unchecked(e.where);
        base.slot = -1;
        return base;
    }
    if (e.kind == Expr::Kind::Index) {
        LValue base = lvalue(*e.operands[0]);
        if (base.slot < 0) return base;
        Object idx = expr(*e.operands[1]);
        if (!idx.ok()) {
            base.slot = -1;
            return base;
        }
        // Leaf offsets are fixed while lowering, so the position has to be known now. Unlike a
        // read in index, a write has no path for a computed position.
        if (!idx.leaves[0].allLiteral()) {
            diags_.error(e.operands[1]->where, 3500, "array index of an assignment target must be a literal expression on this target");
            base.slot = -1;
            return base;
        }
        int i = static_cast<int>(idx.leaves[0].c[0].literal);
        const Type* t = base.type;
        int bound = t->kind == Type::Kind::Array ? t->elements : t->kind == Type::Kind::Matrix ? t->rows : t->columns;
        if (i < 0 || i >= bound) {
            diags_.error(e.operands[1]->where, 3504, "array index out of bounds");  // a folded index
            base.slot = -1;
            return base;
        }
        if (t->kind == Type::Kind::Array) {
            // In an array of float3x3 each element owns 3 leaves, so element 2 starts 6 leaves in.
            int per = leafCount(t->element);
            base.leafOffset += i * per;
            base.leafCount = per;
            base.type = t->element;
        } else if (t->kind == Type::Kind::Matrix) {
            base.leafOffset += i;
            base.leafCount = 1;
            base.type = types_.vector(t->scalar, t->columns);
        } else {
            // After a swizzle the index counts within the swizzle: `v.zyx[0]` is component 2 of v.
            base.components = {base.components.empty() ? i : base.components[static_cast<size_t>(i)]};
            base.type = types_.scalar(t->scalar);
        }
        return base;
    }
    unchecked(e.where);
    return lv;
}

Object Lowering::load(const LValue& lv)
{
    // Components can be chosen only within a scalar or vector, so when any are listed the range is
    // a single leaf and leaves[0] is the one to pick from.
    const Object& whole = slots_[static_cast<size_t>(lv.slot)].value;
    std::vector<Value> leaves(whole.leaves.begin() + lv.leafOffset, whole.leaves.begin() + lv.leafOffset + lv.leafCount);
    if (!lv.components.empty()) {
        Value v;
        v.count = static_cast<int>(lv.components.size());
        for (int i = 0; i < v.count; ++i) v.c[i] = leaves[0].c[lv.components[static_cast<size_t>(i)]];
        leaves = {v};
    }
    Object o = makeObject(lv.type, leaves);
    // Samplers and textures have no leaves; the global is what tells which one the value stands
    // for.
    o.global = whole.global;
    return o;
}

void Lowering::store(const LValue& lv, const Object& value, SourceLocation where)
{
    (void)where;
    Variable& variable = slots_[static_cast<size_t>(lv.slot)];
    Object& whole = variable.value;
    // A select is needed to keep the old value wherever the predicate is false. It can be left out
    // when the variable was declared under this same predicate, since nothing outside that
    // condition can see the variable.
    const bool unpredicated = isOne(predicate_) || samePredicate(predicate_, variable.declaredUnder);
    // An object value has no components to select between, so its global is replaced whatever the
    // predicate is.
    if (value.type && value.type->kind == Type::Kind::Object) {
        whole.global = value.global;
        return;
    }
    for (int i = 0; i < lv.leafCount && i < static_cast<int>(value.leaves.size()); ++i) {
        Value& target = whole.leaves[static_cast<size_t>(lv.leafOffset + i)];
        Value incoming = value.leaves[static_cast<size_t>(i)];
        if (!lv.components.empty()) {
            // A partial write starts from the old vector and replaces the named components. For
            // `v.zx = float2(5, 6)`, component 2 becomes 5, component 0 becomes 6 and the others
            // are kept. An incoming value with too few components repeats its first one.
            Value merged = target;
            for (size_t k = 0; k < lv.components.size(); ++k)
                merged.c[lv.components[k]] = incoming.c[k < static_cast<size_t>(incoming.count) ? k : 0];
            incoming = merged;
        }
        target = unpredicated ? incoming : ir_.select(predicate_, incoming, target);
    }
}

// --- expressions ---

Object Lowering::expr(const Expr& e)
{
    // Only what the checker typed is lowered: its errors were said, and stop the effect.
    const CheckedExpr* checked = checked_.find(e);
    if (!checked) return unchecked(e.where);
    // A missing type means the checker has already reported an error for this expression, so it
    // fails quietly.
    if (!checked->type) return Object{};
    if (!enter(e.where)) return Object{};
    Object r = exprBody(e);
    --depth_;
    return r;
}

Object Lowering::exprBody(const Expr& e)
{
    // The position is put back afterwards, so instructions a parent emits after lowering its
    // operands are attributed to the parent and not to its last operand.
    SourceLocation saved = ir_.where;
    ir_.where = e.where;
    Object r;
    switch (e.kind) {
    case Expr::Kind::Literal:
        // Integer and boolean literals are held as floats like everything else, so consecutive
        // whole numbers are exact only up to 16777216. Literals of object type carry no leaves.
        if (e.literalType->kind == Type::Kind::Object) r = makeObject(e.literalType, {});
        else r = makeObject(e.literalType, {Value::splat(static_cast<float>(e.number), 1)});
        break;
    case Expr::Kind::Name: r = name(e); break;
    case Expr::Kind::Unary: r = unary(e); break;
    case Expr::Kind::Binary: r = binary(e); break;
    case Expr::Kind::Assign: r = assign(e); break;
    case Expr::Kind::Conditional: r = conditional(e); break;
    case Expr::Kind::Call: r = call(e); break;
    case Expr::Kind::Constructor: r = constructor(e); break;
    case Expr::Kind::Cast: {
        Object v = expr(*e.operands[0]);
        r = v.ok() ? convert(v, e.literalType, e.where, true) : v;
        break;
    }
    case Expr::Kind::Member: r = member(e); break;
    case Expr::Kind::Index: r = index(e); break;
    case Expr::Kind::PreIncrement: r = increment(e, false); break;
    case Expr::Kind::PostIncrement: r = increment(e, true); break;
    case Expr::Kind::Comma:
        expr(*e.operands[0]);
        r = expr(*e.operands[1]);
        break;
    default: break;  // no value in a shader: the checker refused it
    }
    ir_.where = saved;
    return r;
}

Object Lowering::name(const Expr& e)
{
    int slot = findVariable(e.text);
    if (slot >= 0) {
        // The result is a copy of the slot's leaves. An assignment later in the same expression
        // replaces the slot's contents but not an operand that was already read.
        Object o = slots_[static_cast<size_t>(slot)].value;
        o.type = slots_[static_cast<size_t>(slot)].type;
        return o;
    }
    int g = findGlobal(e.text);
    return g >= 0 ? globalValue(g, e.where) : unchecked(e.where);
}

Object Lowering::unary(const Expr& e)
{
    Object v = expr(*e.operands[0]);
    if (!v.ok()) return v;
    if (e.text == "+") return v;
    if (e.text == "-") {
        for (Value& l : v.leaves) l = ir_.negate(l);
        // Minus true is -1, which a bool cannot hold, so the result type becomes int.
        if (v.type->scalar == ScalarKind::Bool) v.type = types_.numeric(ScalarKind::Int, v.type->rows, v.type->columns);
        return v;
    }
    if (e.text == "!") {
        // The operand is first reduced to a truth value, so `!0.5` counts 0.5 as true and gives
        // false.
        Object b = convert(v, types_.numeric(ScalarKind::Bool, v.type->rows, v.type->columns), e.where, true);
        for (Value& l : b.leaves) l = ir_.logicalNot(l);
        return b;
    }
    // '~' on integers: only literal values can be folded on these targets.
    for (Value& l : v.leaves) {
        if (!l.allLiteral()) return fail(e.where, 3082, "bitwise operations are not supported on shader model 2 and 3 targets");
        // Literals are stored as floats, so the value goes through int to have its bits flipped:
        // ~5 is stored as -6.
        for (int i = 0; i < l.count; ++i) l.c[i].literal = static_cast<float>(~static_cast<int>(l.c[i].literal));
    }
    return v;
}

// The shape two operands meet in; the checker saw that they do.
const Type* Lowering::binaryResultType(const Type* a, const Type* b, SourceLocation where)
{
    // Float wins over the other kinds and two bools stay bool; everything else meets in int,
    // including bool with int and uint with uint.
    ScalarKind k = (a->scalar == ScalarKind::Float || b->scalar == ScalarKind::Float) ? ScalarKind::Float
                   : (a->scalar == ScalarKind::Bool && b->scalar == ScalarKind::Bool) ? ScalarKind::Bool
                                                                                      : ScalarKind::Int;
    // A scalar takes on the shape of the other operand, whether that is a vector or a matrix.
    if (a->isScalar()) return types_.numeric(k, b->rows, b->columns);
    if (b->isScalar()) return types_.numeric(k, a->rows, a->columns);
    if (a->kind == Type::Kind::Matrix || b->kind == Type::Kind::Matrix) {
        // Two matrices meet in the smaller extent of each dimension: a float4x4 and a float3x3
        // give a float3x3 and a truncation warning.
        int r = std::min(a->rows, b->rows), c = std::min(a->columns, b->columns);
        if (r != a->rows || r != b->rows || c != a->columns || c != b->columns)
            diags_.warningOnce(where, 3206, "implicit truncation of vector type");
        return types_.matrix(k, r, c);
    }
    int n = std::min(a->columns, b->columns);
    if (a->columns != b->columns) diags_.warningOnce(where, 3206, "implicit truncation of vector type");
    return types_.vector(k, n);
}

Object Lowering::binary(const Expr& e)
{
    // && and || evaluate both sides: there are no side effects worth short-circuiting here.
    // A chain "a + b + c ..." is evaluated in a loop, innermost operator first.
    std::vector<const Expr*> chain = binaryChain(e);
    // The chain is stored outermost operator first, so for `a - b - c` the last entry is `a - b`
    // and its left operand starts the result. Looping keeps a long sum from using up the nesting
    // limit that recursion through expr would count.
    Object a = expr(*chain.back()->operands[0]);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Expr& op = **it;
        Object b = expr(*op.operands[1]);
        if (!a.ok() || !b.ok()) {
            // The result stays failed, but the remaining operands are still lowered so that errors
            // inside them are reported too.
            a = Object{};
            continue;
        }
        ir_.where = op.where;
        a = binaryValues(op.text, a, b, op.where);
    }
    return a;
}

Object Lowering::binaryValues(const std::string& op, const Object& a0, const Object& b0, SourceLocation where)
{
    const Type* shape = binaryResultType(a0.type, b0.type, where);
    bool logical = op == "&&" || op == "||";
    bool comparison = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
    // Arithmetic on two bools is done as int, so true + true is 2. Comparisons keep the bool
    // operands as they are, and && and || turn both sides into truth values first.
    ScalarKind operandKind = logical ? ScalarKind::Bool : (shape->scalar == ScalarKind::Bool && !comparison ? ScalarKind::Int : shape->scalar);
    const Type* operandType = types_.numeric(operandKind, shape->rows, shape->columns);
    Object a = convert(a0, operandType, where, true), b = convert(b0, operandType, where, true);
    if (!a.ok() || !b.ok()) return Object{};
    const Type* resultType = (logical || comparison) ? types_.numeric(ScalarKind::Bool, shape->rows, shape->columns) : operandType;
    if (resultType->kind == Type::Kind::Matrix) {
        // Matrix operations are offered to columnwise first. An empty result means it did not
        // handle this one, and the operation continues row by row below.
        std::vector<Value> rows = columnwise(ir_, op, a.leaves, b.leaves);
        if (!rows.empty()) return makeObject(resultType, rows);
    }
    std::vector<Value> out;
    for (size_t i = 0; i < a.leaves.size(); ++i) {
        const Value& x = a.leaves[i];
        const Value& y = b.leaves[i];
        Value r;
        if (op == "+") r = ir_.add(x, y);
        else if (op == "-") r = ir_.sub(x, y);
        else if (op == "*") r = ir_.mul(x, y);
        else if (op == "/") {
            r = ir_.div(x, y);
            // The quotient is computed as a float, so integer division has to cut off the
            // fraction: 7 / 2 gives 3.5 and then 3.
            if (operandKind == ScalarKind::Int) r = ir_.truncate(r);
        } else if (op == "%") {
            // fmod: the remainder takes the sign of x.
            Value q = ir_.div(x, y);
            // For x = -7 and y = 3, q is about -2.333 and f about 0.333. Since q is negative, f is
            // negated, and -0.333 * 3 gives -1.
            Value f = ir_.fraction(ir_.absolute(q));
            r = ir_.mul(ir_.selectNonNegative(q, f, ir_.negate(f)), y);
        } else if (op == "<") r = ir_.lessThan(x, y);
        else if (op == ">") r = ir_.lessThan(y, x);
        else if (op == "<=") r = ir_.greaterEqual(y, x);
        else if (op == ">=") r = ir_.greaterEqual(x, y);
        else if (op == "==") r = ir_.equal(x, y);
        else if (op == "!=") r = ir_.logicalNot(ir_.equal(x, y));
        else if (op == "&&") r = ir_.logicalAnd(x, y);
        else if (op == "||") r = ir_.logicalOr(x, y);
        else {
            // What is left here is the bitwise and shift operators, which can be folded when both
            // sides are literals but have no instruction to emit.
            if (!x.allLiteral() || !y.allLiteral())
                return fail(where, 3082, "bitwise operations are not supported on shader model 2 and 3 targets");
            r = x;
            for (int k = 0; k < r.count; ++k) {
                int p = static_cast<int>(x.c[k].literal), q = static_cast<int>(y.c[k].literal);
                // The shift count is masked to 0..31 because C++ leaves shifts by the full width
                // or more undefined; `1 << 33` therefore shifts by 1 and gives 2.
                int v = op == "&" ? p & q : op == "|" ? p | q : op == "^" ? p ^ q : op == "<<" ? p << (q & 31) : p >> (q & 31);
                r.c[k].literal = static_cast<float>(v);
            }
        }
        out.push_back(r);
    }
    return makeObject(resultType, out);
}

Object Lowering::assign(const Expr& e)
{
    // The target is located before the right-hand side is lowered, and the store comes last. Index
    // expressions inside the target are thereby evaluated once, even for a compound assignment.
    LValue lv = lvalue(*e.operands[0]);
    Object rhs = expr(*e.operands[1]);
    if (lv.slot < 0 || !rhs.ok()) return Object{};
    if (e.text != "=") {
        // The old value is loaded after the right-hand side, so changes made there are seen: `x +=
        // (x = 3)` adds 3 to 3 and stores 6.
        Object current = load(lv);
        // Dropping the final '=' leaves the plain operator, so "<<=" becomes "<<".
        rhs = binaryValues(e.text.substr(0, e.text.size() - 1), current, rhs, e.where);
        if (!rhs.ok()) return rhs;
    }
    Object c = convert(rhs, lv.type, e.operands[1]->where, false);
    if (!c.ok()) return c;
    store(lv, c, e.where);
    // The value of an assignment is the converted one: with an int b, `a = b = 1.5` passes 1 on to
    // a.
    return c;
}

Object Lowering::increment(const Expr& e, bool post)
{
    LValue lv = lvalue(*e.operands[0]);
    if (lv.slot < 0) return Object{};
    Object before = load(lv);
    if (!before.type->isNumeric()) return fail(e.where, 3022, "scalar, vector, or matrix expected");
    // An int one adapts to any operand: it spreads over every component and leaves a float
    // variable in float arithmetic.
    Object one = makeObject(types_.scalar(ScalarKind::Int), {Value::splat(1, 1)});
    Object after = binaryValues(e.text == "++" ? "+" : "-", before, one, e.where);
    if (!after.ok()) return after;
    store(lv, convert(after, lv.type, e.where, true), e.where);
    // `before` was copied out of the slot ahead of the store, so the post form returns the value
    // the variable had.
    return post ? before : after;
}

Object Lowering::conditional(const Expr& e)
{
    // Both branches are lowered and a select picks between their results, so assignments inside
    // either branch take place whatever the condition is.
    Object c = expr(*e.operands[0]);
    Object a = expr(*e.operands[1]);
    Object b = expr(*e.operands[2]);
    if (!c.ok() || !a.ok() || !b.ok()) return Object{};
    const Type* shape = binaryResultType(a.type, b.type, e.where);
    a = convert(a, shape, e.where, true);
    b = convert(b, shape, e.where, true);
    // A scalar condition chooses the whole value at once. A wider one is brought to the result's
    // shape so that each component chooses for itself.
    const Type* condType = c.type->isScalar() ? types_.scalar(ScalarKind::Bool)
                                              : types_.numeric(ScalarKind::Bool, shape->rows, shape->columns);
    c = convert(c, condType, e.operands[0]->where, false);
    if (!a.ok() || !b.ok() || !c.ok()) return Object{};
    std::vector<Value> out;
    // With a single condition leaf, every row of a matrix result is selected by that same leaf.
    for (size_t i = 0; i < a.leaves.size(); ++i)
        out.push_back(ir_.select(c.leaves[c.leaves.size() == 1 ? 0 : i], a.leaves[i], b.leaves[i]));
    return makeObject(shape, out);
}

Object Lowering::member(const Expr& e)
{
    Object base = expr(*e.operands[0]);
    if (!base.ok()) return base;
    const Type* t = base.type;
    if (t->kind == Type::Kind::Struct) {
        size_t offset = 0;
        for (const StructMember& m : t->members) {
            size_t n = static_cast<size_t>(leafCount(m.type));
            if (m.name == e.text) {
                Object o = makeObject(m.type, std::vector<Value>(base.leaves.begin() + static_cast<long>(offset),
                                                                 base.leaves.begin() + static_cast<long>(offset + n)));
                return o;
            }
            offset += n;
        }
        return unchecked(e.where);
    }
    std::vector<int> comps;
    if (t->kind == Type::Kind::Matrix) {
        if (!swizzleComponents(e.text, 0, true, t->columns, comps)) return unchecked(e.where);
        Value v;
        v.count = static_cast<int>(comps.size());
        for (int i = 0; i < v.count; ++i) {
            // Matrix components arrive as row * columns + column. In a float3x4, 6 means row 1,
            // column 2. swizzleComponents is given only the column count, so the row has to be
            // checked here before a leaf is read.
            int r = comps[static_cast<size_t>(i)] / t->columns, c = comps[static_cast<size_t>(i)] % t->columns;
            if (r >= t->rows) return unchecked(e.where);
            v.c[i] = base.leaves[static_cast<size_t>(r)].c[c];
        }
        return makeObject(types_.vector(t->scalar, v.count), {v});
    }
    if (t->kind == Type::Kind::Scalar || t->kind == Type::Kind::Vector) {
        if (!swizzleComponents(e.text, t->columns, false, 0, comps)) return unchecked(e.where);
        Value v;
        v.count = static_cast<int>(comps.size());
        for (int i = 0; i < v.count; ++i) v.c[i] = base.leaves[0].c[comps[static_cast<size_t>(i)]];
        return makeObject(types_.vector(t->scalar, v.count), {v});
    }
    return unchecked(e.where);
}

Object Lowering::index(const Expr& e)
{
    Object base = expr(*e.operands[0]);
    Object idx = expr(*e.operands[1]);
    if (!base.ok() || !idx.ok()) return Object{};
    const Type* t = base.type;
    const Type* elementType;
    int bound, per;
    if (t->kind == Type::Kind::Array) {
        elementType = t->element;
        bound = t->elements;
        per = leafCount(t->element);
    } else if (t->kind == Type::Kind::Matrix) {
        elementType = types_.vector(t->scalar, t->columns);
        bound = t->rows;
        per = 1;
    } else if (t->kind == Type::Kind::Vector) {
        elementType = types_.scalar(t->scalar);
        bound = t->columns;
        per = 0;
    } else {
        return unchecked(e.where);
    }
    Value i = idx.leaves[0];
    // Elements of a vector are its components; of an array, its leaves (none for objects).
    auto element = [&](int k) -> std::vector<Value> {
        if (t->kind == Type::Kind::Vector) return {ir_.component(base.leaves[0], k)};
        return std::vector<Value>(base.leaves.begin() + k * per, base.leaves.begin() + (k + 1) * per);
    };
    // A literal index picks the element directly and emits no code for the selection.
    if (i.allLiteral()) {
        int k = static_cast<int>(i.c[0].literal);
        // A literal out of bounds the checker refused; this is an index folded to one.
        if (k < 0 || k >= bound) return fail(e.operands[1]->where, 3504, "array index out of bounds");
        Object o = makeObject(elementType, element(k));
        o.global = base.global;
        return o;
    }
    // Vertex shaders can address constant registers relatively, which costs one move per register
    // instead of a comparison per element. This works only while the array still sits untouched in
    // its registers.
    if (!profile_.pixel && t->kind == Type::Kind::Array && isUniformArray(base))
        return makeObject(elementType, relativeElement(base, ir_.component(i, 0), idx.type->scalar == ScalarKind::Float));
    // A computed index selects among all elements; this works on every target.
    std::vector<Value> result = element(0);
    // The result starts as element 0 and each equal test replaces it, so an index of 7 into 4
    // elements yields element 0. An array of n elements costs n - 1 comparisons, plus one select
    // per leaf for each of them.
    Value index1 = ir_.component(i, 0);
    for (int k = 1; k < bound; ++k) {
        Value hit = ir_.equal(index1, Value::splat(static_cast<float>(k), 1));
        std::vector<Value> candidate = element(k);
        for (size_t l = 0; l < result.size(); ++l) result[l] = ir_.select(hit, candidate[l], result[l]);
    }
    return makeObject(elementType, result);
}

// An array that sits in consecutive constant registers, as uniform arrays do.
bool Lowering::isUniformArray(const Object& array) const
{
    const Type* t = array.type;
    // Structs are left to the comparison chain in index, as is an array without leaves, which has
    // no first register to start from.
    if (array.leaves.empty() || t->element->kind == Type::Kind::Struct) return false;
    int stride = t->element->registerCount(true);
    // One literal, temporary or negated component means the array is no longer a plain view of
    // constant registers, for example after an element was assigned.
    for (const Value& l : array.leaves)
        for (int c = 0; c < l.count; ++c)
            if (l.c[c].file != RegConst || l.c[c].negate) return false;
    int first = array.leaves[0].c[0].index;
    // Each element must start one stride after the last: a float3[4] beginning at register 10 has
    // to use 10, 11, 12 and 13. The stride assumes column-major storage, which a row-major matrix
    // need not match, so matrix elements are exempt from this test.
    for (int k = 0; k < t->elements; ++k) {
        size_t leaf = static_cast<size_t>(k * leafCount(t->element));
        if (array.leaves[leaf].c[0].index - first != k * stride && t->element->kind != Type::Kind::Matrix) return false;
    }
    return true;
}

// Reads element `index` of a uniform array through the address register: a0.x gets the
// first register of the element, then one move per register reads c[a0.x + base].
std::vector<Value> Lowering::relativeElement(const Object& array, Value index, bool fromFloat)
{
    // For an array of float4x4 starting at register 20 and index 3, the stride is 4, so a0.x
    // becomes 12 and the moves read registers 32 to 35.
    const Type* e = array.type->element;
    int base = array.leaves[0].c[0].index;
    for (const Value& l : array.leaves)
        for (int c = 0; c < l.count; ++c) base = std::min(base, l.c[c].index);
    // The leaves do not say how a matrix is stored, so the global is looked up by its first
    // register to read its modifiers. If none starts there, column-major storage is assumed.
    const VarDecl* g = nullptr;
    for (const auto& [global, first] : uniformBase_)
        if (first == base) g = &program_.globals[static_cast<size_t>(global)];
    bool colMajor = g ? columnMajor(g->modifiers) : true;
    int stride = e->registerCount(colMajor);
    // The fraction has to go before the multiplication: 1.5 * 4 would be 6, in the middle of an
    // element, while the truncated index gives 4.
    if (fromFloat) index = ir_.truncate(index);
    Value address = stride == 1 ? index : ir_.mul(index, Value::splat(static_cast<float>(stride), 1));
    // mova exists from shader model 2 on; earlier vertex shaders load the address register with a
    // plain mov.
    ir_.emitTo(RegAddress, 0, 1, profile_.major >= 2 ? OpMova : OpMov, {ir_.operand(address, 1)});
    int first = -1;
    for (int r = 0; r < stride; ++r) {
        int t = ir_.newVirtual();
        // leavesOf receives only the first register number, so these registers must be allocated
        // one after another with no other allocation in between.
        if (first < 0) first = t;
        SrcOperand s;
        s.file = RegConst;
        s.index = base + r;
        s.relative = true;
        ir_.emitTo(RegVirtual, t, 0xF, OpMov, {s});
    }
    return leavesOf(e, RegVirtual, first, colMajor);
}

Object Lowering::initList(const Expr& e, const Type* target)
{
    // Flatten every scalar of the list, then fill the target in order.
    std::vector<Component> flat;
    // Inner braces only group the source and leave no trace: {{1, 2}, {3, 4}} and {1, 2, 3, 4}
    // fill a float2x2 alike. The first expression that fails ends the gathering.
    std::function<bool(const Expr&)> gather = [&](const Expr& x) -> bool {
        if (x.kind == Expr::Kind::InitList) {
            for (const ExprPtr& op : x.operands)
                if (!gather(*op)) return false;
            return true;
        }
        Object v = expr(x);
        if (!v.ok()) return false;
        for (const Value& l : v.leaves)
            for (int c = 0; c < l.count; ++c) flat.push_back(l.c[c]);
        return true;
    };
    if (!gather(e)) return Object{};
    Object zero = zeroOf(target);
    size_t needed = 0;
    for (const Value& l : zero.leaves) needed += static_cast<size_t>(l.count);
    // The number of scalars must match the target exactly; nothing is padded with zeros or
    // dropped.
    if (flat.size() != needed) return unchecked(e.where);
    size_t k = 0;
    for (Value& l : zero.leaves)
        for (int c = 0; c < l.count; ++c) l.c[c] = flat[k++];
    return zero;
}

Object Lowering::constructor(const Expr& e)
{
    const Type* t = e.literalType;
    std::vector<Component> flat;
    for (const ExprPtr& op : e.operands) {
        Object v = expr(*op);
        if (!v.ok()) return v;
        // Each argument changes its scalar kind but keeps its own shape before being flattened, so
        // int2(1.7, 2.2) collects 1 and 2.
        Object conv = convert(v, types_.numeric(t->scalar, v.type->rows, v.type->columns), op->where, true);
        for (const Value& l : conv.leaves)
            for (int c = 0; c < l.count; ++c) flat.push_back(l.c[c]);
    }
    size_t needed = static_cast<size_t>(t->rows * t->columns);
    // A single scalar fills the whole type: float3(0.5) becomes three components of 0.5.
    if (flat.size() == 1 && needed > 1) flat.assign(needed, flat[0]);
    if (flat.size() != needed) return unchecked(e.where);
    Object o = zeroOf(t);
    size_t k = 0;
    for (Value& l : o.leaves)
        for (int c = 0; c < l.count; ++c) l.c[c] = flat[k++];
    return o;
}

Object Lowering::convert(const Object& o, const Type* to, SourceLocation where, bool explicitCast)
{
    // Conversion settles identical and object types first, then aggregates, then the shape, and
    // last the scalar kind. explicitCast silences the truncation warnings and allows struct and
    // array casts, but it does not allow a vector or matrix to grow.
    if (!o.ok()) return o;
    const Type* from = o.type;
    if (from == to) return o;
    if (from->kind == Type::Kind::Object && to->kind == Type::Kind::Object) {
        bool samplers = from->isSampler() && to->isSampler();
        bool textures = from->isTexture() && to->isTexture();
        if (samplers || textures) {
            // One sampler type can stand in for another, and likewise for textures. Only the type
            // label changes, so the value still refers to the same global.
            Object r = o;
            r.type = to;
            return r;
        }
    }
    if (explicitCast && from->isScalar() && (to->kind == Type::Kind::Struct || to->kind == Type::Kind::Array))
        return scalarToAggregate(o, to, where);
    if (from->kind == Type::Kind::Struct || to->kind == Type::Kind::Struct || from->kind == Type::Kind::Array ||
        to->kind == Type::Kind::Array || !from->isNumeric() || !to->isNumeric()) {
        // Same layout is accepted for casts between equal-sized aggregates.
        if (explicitCast && leafCount(from) == leafCount(to) && from->kind != Type::Kind::Object && to->kind != Type::Kind::Object) {
            Object r = o;
            r.type = to;
            return r;
        }
        return fail(where, 3017, "cannot convert from '" + from->spelling() + "' to '" + to->spelling() + "'");
    }
    // Shape.
    std::vector<Value> leaves;
    if (from->isScalar()) {
        // A scalar is repeated across each row, so a matrix target gets every component set and
        // not just the diagonal.
        for (int r = 0; r < to->rows; ++r) leaves.push_back(ir_.broadcast(o.leaves[0], to->columns));
    } else if (from->kind == Type::Kind::Vector && to->kind == Type::Kind::Vector) {
        if (to->columns > from->columns)
            return fail(where, 3017, "cannot implicitly convert from '" + from->spelling() + "' to '" + to->spelling() + "'");
        if (to->columns < from->columns && !explicitCast) diags_.warningOnce(where, 3206, "implicit truncation of vector type");
        Value v = o.leaves[0];
        // Narrowing only lowers the count: float4 to float3 keeps the first three components and
        // emits no instruction.
        v.count = to->columns;
        leaves.push_back(v);
    } else if (to->isScalar()) {
        if (!explicitCast) diags_.warningOnce(where, 3206, "implicit truncation of vector type");
        leaves.push_back(ir_.component(o.leaves[0], 0));
    } else if (from->kind == Type::Kind::Matrix && to->kind == Type::Kind::Matrix) {
        if (to->rows > from->rows || to->columns > from->columns)
            return fail(where, 3017, "cannot convert from '" + from->spelling() + "' to '" + to->spelling() + "'");
        if ((to->rows < from->rows || to->columns < from->columns) && !explicitCast)
            diags_.warningOnce(where, 3206, "implicit truncation of vector type");
        // A smaller matrix keeps the upper left part, so float4x4 to float3x3 drops the last row
        // and the last column.
        for (int r = 0; r < to->rows; ++r) {
            Value v = o.leaves[static_cast<size_t>(r)];
            v.count = to->columns;
            leaves.push_back(v);
        }
    } else if (from->componentCount() == to->componentCount()) {
        // float4 <-> float2x2: components in row order.
        std::vector<Component> flat;
        for (const Value& l : o.leaves)
            for (int c = 0; c < l.count; ++c) flat.push_back(l.c[c]);
        size_t k = 0;
        for (int r = 0; r < to->rows; ++r) {
            Value v;
            v.count = to->columns;
            for (int c = 0; c < to->columns; ++c) v.c[c] = flat[k++];
            leaves.push_back(v);
        }
    } else {
        return fail(where, 3017, "cannot convert from '" + from->spelling() + "' to '" + to->spelling() + "'");
    }
    // Scalar kind.
    if (to->scalar != from->scalar) {
        // All kinds are held as floats, so bool or int to float needs no work because 0, 1 and
        // whole numbers are already right. Only a change to bool, or from float to an integer
        // kind, alters the values.
        for (Value& v : leaves) {
            if (to->scalar == ScalarKind::Bool) v = ir_.toBool(v);
            else if ((to->scalar == ScalarKind::Int || to->scalar == ScalarKind::Uint) && from->scalar == ScalarKind::Float) v = ir_.truncate(v);
        }
    }
    Object r = makeObject(to, leaves);
    return r;
}

// --- calls ---

// The function the checker resolved the call to, or the intrinsic of its name.
Object Lowering::call(const Expr& e)
{
    // expr has already made sure that this call has an entry in checked_, so the lookup can be
    // used without a test.
    if (const Function* f = checked_.find(e)->callee) return callFunction(*f, e);
    std::vector<Object> args;
    for (const ExprPtr& a : e.operands) {
        args.push_back(expr(*a));
        if (!args.back().ok()) return Object{};
    }
    bool found = false;
    Object r = intrinsic(e, args, found);
    return found ? r : unchecked(e.where);
}

Object Lowering::callFunction(const Function& f, const Expr& call)
{
    // Calls are expanded in place, so a function that calls itself would expand without end.
    // Recursion is recognised simply by the number of calls open at once.
    if (inlineDepth_ >= kMaxInlineDepth) return fail(call.where, 3500, "'" + f.name + "': recursive functions are not allowed");
    std::vector<Object> args;
    std::vector<LValue> outTargets;
    for (size_t i = 0; i < f.params.size(); ++i) {
        const VarDecl& p = f.params[i];
        bool isOut = (p.modifiers & ModOut) != 0;
        // Parameters beyond the given arguments use their default. p.init is used without a test,
        // so a call may leave out only parameters that have one.
        if (i >= call.operands.size()) {
            args.push_back(expr(*p.init));
            outTargets.emplace_back();
            continue;
        }
        // The target is located once, before the body runs, and is written only after it. An inout
        // parameter starts from the target's current value, a pure out parameter from zero.
        if (isOut) {
            outTargets.push_back(lvalue(*call.operands[i]));
            if (outTargets.back().slot < 0) return Object{};
            args.push_back((p.modifiers & ModIn) ? load(outTargets.back()) : zeroOf(p.type));
        } else {
            outTargets.emplace_back();
            args.push_back(expr(*call.operands[i]));
        }
        if (!args.back().ok()) return Object{};
    }
    std::vector<Object> converted;
    for (size_t i = 0; i < f.params.size(); ++i) {
        Object c = convert(args[i], f.params[i].type, i < call.operands.size() ? call.operands[i]->where : call.where, false);
        if (!c.ok()) return c;
        converted.push_back(c);
    }
    // The callee sees only globals and its parameters.
    std::vector<std::map<std::string, int>> savedScopes(scopes_.begin() + 1, scopes_.end());
    // The outermost scope stays in place instead of being saved and put back, so a static global
    // first touched inside the callee keeps its slot, and its value, for the caller.
    scopes_.resize(1);
    scopes_.emplace_back();
    std::vector<int> paramSlots;
    for (size_t i = 0; i < f.params.size(); ++i) paramSlots.push_back(declare(f.params[i].name, f.params[i].type, converted[i]));
    int returnSlot = f.returnType->kind == Type::Kind::Void ? -1 : declare("$return", f.returnType, zeroOf(f.returnType));
    // The predicate is not reset on entry, so the callee's stores stay subject to the caller's
    // condition. It must be put back afterwards, since a return, break or discard path inside the
    // callee may leave it changed.
    Value savedPredicate = predicate_;
    std::vector<LoopFrame> savedLoops = std::move(loops_);
    // With the caller's loops set aside, a break or continue in the callee cannot act on them.
    loops_.clear();
    functions_.push_back({Value::splat(1, 1), returnSlot, f.returnType});
    ++inlineDepth_;
    block(*f.body);
    --inlineDepth_;
    functions_.pop_back();
    loops_ = std::move(savedLoops);
    predicate_ = savedPredicate;
    // The callee's slots still exist after its scopes are gone, so the result and the out values
    // are fetched by slot number.
    Object result = returnSlot >= 0 ? slots_[static_cast<size_t>(returnSlot)].value : Object{};
    if (returnSlot >= 0) result.type = f.returnType;
    std::vector<Object> outValues;
    for (size_t i = 0; i < f.params.size(); ++i) outValues.push_back(slots_[static_cast<size_t>(paramSlots[i])].value);
    scopes_.resize(1);
    scopes_.insert(scopes_.end(), savedScopes.begin(), savedScopes.end());
    // Out values are written back once the caller's predicate is in force again, so a call inside
    // a condition changes its targets only there. The order is that of the parameters: if one
    // variable is passed for two of them, the later value stays.
    for (size_t i = 0; i < f.params.size(); ++i) {
        if (outTargets[i].slot < 0) continue;
        Object v = convert(outValues[i], outTargets[i].type, call.where, false);
        if (v.ok()) store(outTargets[i], v, call.where);
    }
    // A void call returns an Object with a type but no leaves, which sets it apart from the
    // untyped Object that signals failure.
    if (returnSlot < 0) return makeObject(types_.voidType(), {});
    return result;
}

Object Lowering::scalarToAggregate(const Object& scalar, const Type* to, SourceLocation where)
{
    std::vector<Value> leaves;
    bool ok = true;
    // The walk follows the leaf order of zeroOf and converts the scalar separately for each
    // numeric part. Casting 1.5 to a struct of a float4 and an int gives four components of 1.5
    // and then 1. convert is called here only with numeric targets, so the two functions do not
    // recurse into each other further.
    std::function<void(const Type*)> walk = [&](const Type* x) {
        if (x->isNumeric()) {
            Object part = convert(scalar, x, where, true);
            if (part.ok()) leaves.insert(leaves.end(), part.leaves.begin(), part.leaves.end());
            ok = ok && part.ok();
        } else if (x->kind == Type::Kind::Array) {
            for (int e = 0; e < x->elements; ++e) walk(x->element);
        } else if (x->kind == Type::Kind::Struct) {
            for (const StructMember& m : x->members) walk(m.type);
        } else {
            // A sampler or texture member has no value a number could supply, so the whole cast
            // fails.
            ok = false;
        }
    };
    walk(to);
    if (!ok) return fail(where, 3017, "cannot convert from '" + scalar.type->spelling() + "' to '" + to->spelling() + "'");
    return makeObject(to, std::move(leaves));
}

}  // namespace glow::effect
