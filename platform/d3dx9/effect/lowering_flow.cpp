// The lowering's flow control: branches flattened or kept, loops unrolled or run as rep
// loops, and the predicates that break, continue and return clear.
#include "d3dx9/effect/lowering.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace glow::effect {

namespace {
constexpr int kMaxUnrolledIterations = 1024;
constexpr int kMaxRepCount = 255;                           // one rep counts to 255
constexpr int kMaxCountedIterations = 255 * 255;           // two nested reps
constexpr int kMaxRepNesting = 4;                          // reps inside reps, the outermost included
constexpr size_t kMaxUnrolledLength = 128;                 // longer unrolled loops run as real loops
constexpr size_t kMaxFlattenedLength = 16;                 // longer flattened branches branch
}  // namespace

// Recomputes the predicate after a nested construct: saved AND every enclosing flag.
void Lowering::updatePredicate(const Value& saved)
{
    Value p = saved;
    if (!functions_.empty()) p = ir_.logicalAnd(p, functions_.back().notReturned);
    if (!loops_.empty()) p = ir_.logicalAnd(ir_.logicalAnd(p, loops_.back().alive), loops_.back().iterationAlive);
    predicate_ = p;
}

void Lowering::ifStatement(const Stmt& s)
{
    Object c = expr(*s.condition);
    if (!c.ok()) return;
    c = convert(c, types_.scalar(ScalarKind::Bool), s.condition->where, false);
    if (!c.ok()) return;
    Value cond = c.leaves[0];
    if (cond.allLiteral() || s.attribute == "flatten") {
        flatIf(s, cond);
        return;
    }
    if (profile_.dynamicFlow && !loops_.empty() && loops_.back().real && isOne(predicate_) && !s.otherwise &&
        isLoneBreak(*s.then)) {
        leaveLoopIf(*s.condition, cond);
        return;
    }
    if (s.attribute == "branch") {
        if (profile_.dynamicFlow) branch(s, cond);
        else diags_.error(s.where, 3525, std::string("cannot map [branch] to shader target: ") + profile_.name +
                                             " has no branches on run-time values; use [flatten] or a target with flow control");
        return;
    }
    // Inside a flattened trial an if is flattened at once: trying both forms at every level
    // would double the work with each level of nesting.
    if (!profile_.dynamicFlow || flatTrials_ > 0) {
        flatIf(s, cond);
        return;
    }
    // Flatten when the flattened form is short or needs the neighbours' values (gradients
    // are undefined where the neighbours took the other arm); branch otherwise.
    Checkpoint before = checkpoint();
    int errorsBefore = diags_.errorCount();
    ++flatTrials_;
    flatIf(s, cond);
    --flatTrials_;
    if (ir_.code.size() - before.code <= kMaxFlattenedLength || diags_.errorCount() != errorsBefore) return;
    for (size_t i = before.code; i < ir_.code.size(); ++i) {
        const Instruction& in = ir_.code[i];
        bool gradients = in.op == OpDsx || in.op == OpDsy || (in.op == OpTex && profile_.pixel);
        if (gradients) return;
    }
    restore(before);
    branch(s, cond);
}

// Both arms run, each under the predicate and its condition; stores select.
void Lowering::flatIf(const Stmt& s, const Value& cond)
{
    Value saved = predicate_;
    if (!(cond.allLiteral() && cond.c[0].literal == 0.0f)) {
        predicate_ = ir_.logicalAnd(saved, cond);
        statement(*s.then);
        updatePredicate(saved);
    }
    if (s.otherwise && !(cond.allLiteral() && cond.c[0].literal != 0.0f)) {
        Value outer = predicate_;
        predicate_ = ir_.logicalAnd(outer, ir_.logicalNot(cond));
        statement(*s.otherwise);
        updatePredicate(saved);
    }
}

// A real branch: ifc, else, endif. Each arm runs on the lanes that take it under the
// enclosing predicate; what either arm changes meets in fixed temporaries.
void Lowering::branch(const Stmt& s, const Value& cond)
{
    declareStatics(s);
    std::vector<MergedValue> merged = branchMerges(s);
    for (MergedValue& m : merged) {
        const Value& v = mergedTarget(m);
        m.entry = v;
        m.fixed = ir_.newVirtual();
        unsigned mask = (1u << v.count) - 1;
        m.firstMove = ir_.code.size();
        ir_.emitTo(RegVirtual, m.fixed, mask, OpMov, {ir_.operand(v, mask)});
        m.endMove = ir_.code.size();
    }
    Value saved = predicate_;
    conditionalJump(OpIfC, *s.condition, cond);
    statement(*s.then);
    storeMerged(merged);
    predicate_ = saved;
    if (s.otherwise) {
        ir_.emitTo(-1, 0, 0, OpElse, {});
        statement(*s.otherwise);
        storeMerged(merged);
        predicate_ = saved;
    }
    ir_.emitTo(-1, 0, 0, OpEndIf, {});
    // A value that no arm changed keeps its own form; one that both arms stored whole needs
    // no copy before the branch.
    bool flags = false;
    for (auto m = merged.rbegin(); m != merged.rend(); ++m) {
        if (m->stores == 0 || (s.otherwise && m->stores == 2))
            ir_.code.erase(ir_.code.begin() + static_cast<long>(m->firstMove), ir_.code.begin() + static_cast<long>(m->endMove));
        if (m->stores == 0) continue;
        Value& v = mergedTarget(*m);
        for (int c = 0; c < v.count; ++c) v.c[c] = Component{RegVirtual, m->fixed, c, false, 0};
        flags = flags || m->kind != MergedValue::Kind::Leaf;
    }
    if (flags) updatePredicate(saved);
}

// A comparison of two scalars becomes the ifc's or breakc's own test; anything else is
// tested against 0.
void Lowering::conditionalJump(int op, const Expr& e, const Value& cond)
{
    static const std::map<std::string, int> comparisons = {
        {">", CompareGreater}, {">=", CompareGreaterEqual}, {"<", CompareLess},
        {"<=", CompareLessEqual}, {"==", CompareEqual}, {"!=", CompareNotEqual}};
    auto found = comparisons.find(e.text);
    std::set<std::string> written;
    assignedNames(e, written);
    if (e.kind == Expr::Kind::Binary && found != comparisons.end() && written.empty() && !hasCall(e)) {
        // Evaluating the operands again emits nothing new: they were just evaluated.
        const Type* scalar = types_.scalar(ScalarKind::Float);
        Object a = expr(*e.operands[0]);
        Object b = expr(*e.operands[1]);
        if (a.ok() && b.ok() && a.type->kind == Type::Kind::Scalar && b.type->kind == Type::Kind::Scalar) {
            a = convert(a, scalar, e.where, true);
            b = convert(b, scalar, e.where, true);
            if (a.ok() && b.ok()) {
                ir_.emitTo(-1, 0, 0, op, {ir_.operand(a.leaves[0], 1), ir_.operand(b.leaves[0], 1)}, false, found->second);
                return;
            }
        }
    }
    ir_.emitTo(-1, 0, 0, op, {ir_.operand(cond, 1), ir_.operand(Value::splat(0, 1), 1)}, false, CompareNotEqual);
}

bool Lowering::isLoneBreak(const Stmt& s)
{
    if (s.kind == Stmt::Kind::Break) return true;
    return s.kind == Stmt::Kind::Block && s.body.size() == 1 && isLoneBreak(*s.body[0]);
}

// "if (test) break;" in a real loop: one breakc on the test.
void Lowering::leaveLoopIf(const Expr& e, const Value& cond)
{
    LoopFrame& f = loops_.back();
    storeCarried(f.carried);
    if (f.left >= 0) {
        SrcOperand left;
        left.file = RegVirtual;
        left.index = f.left;
        ir_.emitTo(RegVirtual, f.left, 1, OpMax, {left, ir_.operand(cond, 1)});
        // The flag needs the test's value anyway: the break tests that.
        ir_.emitTo(-1, 0, 0, OpBreakC, {ir_.operand(cond, 1), ir_.operand(Value::splat(0, 1), 1)}, false, CompareNotEqual);
        return;
    }
    conditionalJump(OpBreakC, e, cond);
}

// The leaves of the variables either arm may assign, and the flags its return, break and
// continue statements clear.
std::vector<Lowering::MergedValue> Lowering::branchMerges(const Stmt& s)
{
    std::set<std::string> assigned;
    std::set<int> slots;
    bool returns = false, breaks = false, continues = false;
    for (const Stmt* arm : {s.then.get(), s.otherwise.get()}) {
        if (!arm) continue;
        assignedNames(*arm, assigned);
        returns = returns || contains(*arm, Stmt::Kind::Return);
        breaks = breaks || contains(*arm, Stmt::Kind::Break);
        continues = continues || contains(*arm, Stmt::Kind::Continue);
    }
    for (const std::string& name : assigned)
        if (int slot = findVariable(name); slot >= 0) slots.insert(slot);
    std::vector<MergedValue> merged;
    if (returns && !functions_.empty()) {
        if (functions_.back().returnSlot >= 0) slots.insert(functions_.back().returnSlot);
        merged.push_back({MergedValue::Kind::NotReturned, -1, 0, -1, {}});
    }
    if (!loops_.empty()) {
        if (breaks && !loops_.back().real) merged.push_back({MergedValue::Kind::Alive, -1, 0, -1, {}});
        if (continues) merged.push_back({MergedValue::Kind::IterationAlive, -1, 0, -1, {}});
    }
    for (int slot : slots) {
        const Object& o = slots_[static_cast<size_t>(slot)].value;
        for (size_t l = 0; l < o.leaves.size(); ++l)
            if (o.leaves[l].count > 0) merged.push_back({MergedValue::Kind::Leaf, slot, l, -1, {}});
    }
    return merged;
}

Value& Lowering::mergedTarget(const MergedValue& m)
{
    switch (m.kind) {
    case MergedValue::Kind::NotReturned: return functions_.back().notReturned;
    case MergedValue::Kind::Alive: return loops_.back().alive;
    case MergedValue::Kind::IterationAlive: return loops_.back().iterationAlive;
    default: return slots_[static_cast<size_t>(m.slot)].value.leaves[m.leaf];
    }
}

// At the end of an arm: changed values go to their fixed temporaries, and the next arm
// starts from the values the branch began with.
void Lowering::storeMerged(std::vector<MergedValue>& merged)
{
    for (MergedValue& m : merged) {
        Value& v = mergedTarget(m);
        bool unchanged = v.count == m.entry.count;
        for (int c = 0; c < v.count && unchanged; ++c) unchanged = v.c[c] == m.entry.c[c];
        unsigned mask = (1u << m.entry.count) - 1;
        if (!unchanged) {
            ir_.emitTo(RegVirtual, m.fixed, mask, OpMov, {ir_.operand(v, mask)});
            ++m.stores;
        }
        v = m.entry;
    }
}

void Lowering::loop(const Stmt& s)
{
    // Targets with per-pixel flow control run a loop whose trip count is not known at compile
    // time, or whose unrolled form would be too long, as a real loop; everything else
    // unrolls. Try the unrolled form first and back out if needed.
    if (profile_.dynamicFlow && s.attribute == "loop") {
        realLoop(s);  // asked for by [loop]
        return;
    }
    if (profile_.dynamicFlow && s.attribute != "unroll" && inlineDepth_ < kMaxInlineDepth) {
        Checkpoint before = checkpoint();
        int errorsBefore = diags_.errorCount();
        bool unrolled = unrollLoop(s, true);
        // One pass of the body is never longer unrolled than as a loop.
        if (unrolled && (ir_.code.size() - before.code <= kMaxUnrolledLength || unrolledIterations_ <= 1)) return;
        // Too long to unroll cheaply. But a real loop here nests one rep deeper than the
        // deepest one in its body, and rep loops nest only so far: then it unrolls.
        // A loop the data ends never unrolls; it stays a real loop, refused or not.
        const bool unrollable = unrolled || unrollTooLong_;
        const bool tooDeep = unrollable && repNesting(before.code) + 1 > kMaxRepNesting;
        if (unrolled && tooDeep) return;
        restore(before);
        if (diags_.errorCount() != errorsBefore) return;
        if (!tooDeep) {
            Checkpoint beforeReal = checkpoint();
            const size_t reported = diags_.size();
            realLoop(s);
            if (diags_.errorCount() == errorsBefore || !unrollable || unrollingRefused_) return;
            // Some loops only unrolling can express (a store to a local array by the counter):
            // those unroll however long they get, and the slot limits judge the length. Loops
            // inside keep what they get, so retries do not multiply down a nest.
            restore(beforeReal);
            diags_.dropAfter(reported);
        }
        const bool outer = !unrollingRefused_;
        unrollingRefused_ = true;
        unrollLoop(s, false);
        if (outer) unrollingRefused_ = false;
        return;
    }
    unrollLoop(s, false);
}

// Unrolls the loop. With giveUp, a loop that stays data-dependent after its first test
// returns false at once instead of unrolling to the limit.
bool Lowering::unrollLoop(const Stmt& s, bool giveUp)
{
    size_t codeBefore = ir_.code.size();
    scopes_.emplace_back();
    if (s.init) statement(*s.init);
    Value saved = predicate_;
    loops_.push_back({Value::splat(1, 1), Value::splat(1, 1), false, {}});
    int limit = s.attributeCount > 0 ? s.attributeCount : kMaxUnrolledIterations;
    int iterations = 0;
    bool first = true;
    for (;;) {
        loops_.back().iterationAlive = Value::splat(1, 1);
        updatePredicate(saved);
        if (s.condition && !(s.kind == Stmt::Kind::Do && first)) {
            Object c = expr(*s.condition);
            if (!c.ok()) break;
            c = convert(c, types_.scalar(ScalarKind::Bool), s.condition->where, false);
            if (!c.ok()) break;
            loops_.back().alive = ir_.logicalAnd(loops_.back().alive, c.leaves[0]);
            updatePredicate(saved);
            if (giveUp && !c.leaves[0].allLiteral() && s.attributeCount <= 0) {
                loops_.pop_back();
                scopes_.pop_back();
                unrollTooLong_ = false;
                return false;
            }
        }
        first = false;
        if (isZero(loops_.back().alive)) break;
        if (iterations >= limit) {
            if (s.attributeCount > 0) break;  // [unroll(n)] bounds the iterations
            if (giveUp) {
                loops_.pop_back();
                scopes_.pop_back();
                unrollTooLong_ = false;
                return false;
            }
            const char* kind = s.kind == Stmt::Kind::For ? "for" : s.kind == Stmt::Kind::While ? "while" : "do-while";
            // A count the compiler can work out is too long, not unknown: say so, with both numbers.
            if (int rest = tripCount(s); rest >= 0) {
                std::string count = rest > kMaxCountedIterations ? "more than " + std::to_string(iterations + kMaxCountedIterations)
                                                                 : std::to_string(iterations + rest);
                diags_.error(s.where, 3511, std::string("unable to unroll ") + kind + " loop: its trip count is known, " +
                                                count + " iterations, and exceeds the unroll limit of " +
                                                std::to_string(limit) + " iterations");
                break;
            }
            diags_.error(s.where, 3511, std::string("unable to unroll ") + kind +
                                            " loop, loop does not appear to terminate in a timely manner (" +
                                            std::to_string(iterations) + " iterations); shader model 2 and 3 targets "
                                            "need a trip count known when compiling");
            break;
        }
        ++iterations;
        statement(*s.then);
        loops_.back().iterationAlive = Value::splat(1, 1);
        updatePredicate(saved);
        if (s.kind == Stmt::Kind::For && s.expr && !isZero(predicate_)) {
            // Counters declared by the loop are dead once the loop ends, so a step that
            // changes only them runs unpredicated (not even by an enclosing branch): the count
            // stays known and the loop still unrolls after a break or inside an if on data.
            Value p = predicate_;
            if (stepsOnlyOwnCounters(s)) predicate_ = Value::splat(1, 1);
            expr(*s.expr);
            predicate_ = p;
        }
        if (isZero(loops_.back().alive)) break;
        if (giveUp && ir_.code.size() - codeBefore > kMaxUnrolledLength) {
            // Too long unrolled: a real loop serves better. Unrolling it whole stays possible
            // while its end is known: no break on data yet, or a for loop stepping only its
            // own counters, whose count a break does not change.
            unrollTooLong_ = loops_.back().alive.allLiteral() || (s.kind == Stmt::Kind::For && stepsOnlyOwnCounters(s));
            loops_.pop_back();
            scopes_.pop_back();
            return false;
        }
    }
    loops_.pop_back();
    updatePredicate(saved);
    scopes_.pop_back();
    unrolledIterations_ = iterations;
    return true;
}

bool Lowering::stepsOnlyOwnCounters(const Stmt& s)
{
    if (!s.init || s.init->kind != Stmt::Kind::Declaration || !s.expr) return false;
    std::set<std::string> stepped;
    assignedNames(*s.expr, stepped);
    for (const std::string& name : stepped) {
        bool own = false;
        for (const VarDecl& d : s.init->decls) own = own || d.name == name;
        if (!own) return false;
    }
    return true;
}

int Lowering::repNesting(size_t from) const
{
    int depth = 0;
    for (size_t i = 0; i < from; ++i) depth += ir_.code[i].op == OpRep ? 1 : ir_.code[i].op == OpEndRep ? -1 : 0;
    int deepest = depth;
    for (size_t i = from; i < ir_.code.size(); ++i) {
        depth += ir_.code[i].op == OpRep ? 1 : ir_.code[i].op == OpEndRep ? -1 : 0;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

void Lowering::emitRep(int count)
{
    SrcOperand c;
    c.file = RegLoopCount;
    c.index = count;
    ir_.emitTo(-1, 0, 0, OpRep, {c});
}

// A break in a real loop: the loop's variables are stored, nested rep loops learn that the
// lanes left, and the lanes stop.
void Lowering::leaveLoop()
{
    LoopFrame& f = loops_.back();
    storeCarried(f.carried);
    bool always = isOne(predicate_);
    if (f.left >= 0) {
        SrcOperand left;
        left.file = RegVirtual;
        left.index = f.left;
        if (always) ir_.emitTo(RegVirtual, f.left, 1, OpMov, {ir_.operand(Value::splat(1, 1), 1)});
        else ir_.emitTo(RegVirtual, f.left, 1, OpMax, {left, ir_.operand(predicate_, 1)});
    }
    if (always) ir_.emitTo(-1, 0, 0, OpBreak, {});
    else ir_.emitTo(-1, 0, 0, OpBreakC, {ir_.operand(predicate_, 1), ir_.operand(Value::splat(0, 1), 1)}, false, CompareNotEqual);
    predicate_ = Value::splat(0, 1);
}

int Lowering::tripCount(const Stmt& s)
{
    if (s.kind != Stmt::Kind::For || !s.condition || !s.expr || hasCall(*s.condition) || hasCall(*s.expr)) return -1;
    std::set<std::string> written, read;
    assignedNames(*s.then, written);
    readNames(*s.condition, read);
    readNames(*s.expr, read);
    for (const std::string& n : read)
        if (written.count(n)) return -1;
    Checkpoint before = checkpoint();
    int errorsBefore = diags_.errorCount();
    predicate_ = Value::splat(1, 1);
    int trips = 0;
    for (;;) {
        Object c = expr(*s.condition);
        if (c.ok()) c = convert(c, types_.scalar(ScalarKind::Bool), s.condition->where, false);
        if (!c.ok() || !c.leaves[0].allLiteral() || diags_.errorCount() != errorsBefore) {
            trips = -1;
            break;
        }
        if (c.leaves[0].c[0].literal == 0.0f || trips > kMaxCountedIterations) break;
        ++trips;
        expr(*s.expr);
    }
    restore(before);
    return trips;
}

bool Lowering::runTimeCount(const Stmt& s, SrcOperand& count)
{
    if (s.kind != Stmt::Kind::For || !s.condition || !s.expr) return false;
    const Expr& test = *s.condition;
    if (test.kind != Expr::Kind::Binary || (test.text != "<" && test.text != ">")) return false;
    const Expr* counter = test.operands[0].get();
    const Expr* bound = test.operands[1].get();
    if (test.text == ">") std::swap(counter, bound);
    if (counter->kind != Expr::Kind::Name || bound->kind != Expr::Kind::Name) return false;
    const Expr& step = *s.expr;
    auto isCounter = [&](const Expr& e) { return e.kind == Expr::Kind::Name && e.text == counter->text; };
    bool increments = (step.kind == Expr::Kind::PreIncrement || step.kind == Expr::Kind::PostIncrement) &&
                      step.text == "++" && isCounter(*step.operands[0]);
    bool addsOne = step.kind == Expr::Kind::Assign && step.text == "+=" && isCounter(*step.operands[0]) &&
                   step.operands[1]->kind == Expr::Kind::Literal && step.operands[1]->number == 1;
    if (!increments && !addsOne) return false;
    std::set<std::string> written;
    assignedNames(*s.then, written);
    if (written.count(counter->text)) return false;
    int slot = findVariable(counter->text);
    if (slot < 0) return false;
    const Object& start = slots_[static_cast<size_t>(slot)].value;
    if (start.leaves.size() != 1 || start.leaves[0].count != 1 || !isZero(start.leaves[0])) return false;
    if (findVariable(bound->text) >= 0) return false;
    int global = findGlobal(bound->text);
    if (global < 0) return false;
    const VarDecl& g = program_.globals[static_cast<size_t>(global)];
    bool integer = g.type->kind == Type::Kind::Scalar && (g.type->scalar == ScalarKind::Int || g.type->scalar == ScalarKind::Uint);
    if (!integer || (g.modifiers & (ModStatic | ModConst))) return false;
    int reg = allocateIntConstant(global);
    if (reg < 0) return false;
    count = SrcOperand{RegConstInt, reg, {0, 1, 2, 3}, false, false, false};
    return true;
}

// A rep loop: the variables in scope live in fixed temporaries for the whole loop; each
// iteration runs the body and the step and stores the new values. A known trip count sets
// the rep count, with nested reps past the 255 one rep counts; otherwise each iteration
// first tests the condition, up to 255 iterations.
void Lowering::realLoop(const Stmt& s)
{
    declareStatics(s);
    scopes_.emplace_back();
    if (s.init) statement(*s.init);
    int trips = tripCount(s);
    if (trips > kMaxCountedIterations) {
        diags_.error(s.where, 3511, "cannot map loop to shader target: " + std::to_string(trips) +
                                        " or more iterations; two nested loops count at most " +
                                        std::to_string(kMaxCountedIterations));
        scopes_.pop_back();
        return;
    }
    if (trips == 0) {
        scopes_.pop_back();
        return;
    }
    SrcOperand runTime;
    bool countedAtRunTime = trips < 0 && runTimeCount(s, runTime);
    // The rep counts, outermost first; exact when their product is the trip count.
    // A loop whose end the data decides may run past 255 iterations too: two reps, while
    // the target's nesting allows.
    std::vector<int> counts{kMaxRepCount, kMaxRepCount};
    if (repDepth_ + 2 + loopDepth(*s.then) > kMaxRepNesting) counts = {kMaxRepCount};
    bool exact = false;
    if ((trips > 0 && trips <= kMaxRepCount) || countedAtRunTime) {
        counts = {trips};
        exact = true;
    } else if (trips > 0) {
        counts = {(trips + kMaxRepCount - 1) / kMaxRepCount, kMaxRepCount};
        for (int inner = kMaxRepCount; inner > 1; --inner)
            if (trips % inner == 0 && trips / inner <= kMaxRepCount) {
                counts = {trips / inner, inner};
                exact = true;
                break;
            }
    }
    if (repDepth_ + static_cast<int>(counts.size()) > kMaxRepNesting) {
        diags_.error(s.where, 3525, "cannot map loop to shader target: loops nested more than " +
                                        std::to_string(kMaxRepNesting) + " deep (" + std::to_string(trips) +
                                        " iterations need two loops)");
        scopes_.pop_back();
        return;
    }
    repDepth_ += static_cast<int>(counts.size());
    LoopFrame frame{Value::splat(1, 1), Value::splat(1, 1), true, {}};
    // Only the variables the loop may change need a fixed home.
    std::set<std::string> assigned;
    assignedNames(*s.then, assigned);
    if (s.expr) assignedNames(*s.expr, assigned);
    if (s.condition) assignedNames(*s.condition, assigned);
    std::set<int> visible;
    for (const std::string& name : assigned)
        if (int slot = findVariable(name); slot >= 0) visible.insert(slot);
    for (int slot : visible) {
        Object& o = slots_[static_cast<size_t>(slot)].value;
        for (size_t l = 0; l < o.leaves.size(); ++l) {
            Value& leaf = o.leaves[l];
            if (leaf.count == 0) continue;
            int fixed = ir_.newVirtual();
            ir_.emitTo(RegVirtual, fixed, (1u << leaf.count) - 1, OpMov, {ir_.operand(leaf, (1u << leaf.count) - 1)});
            frame.carried.push_back({slot, l, fixed, -1, leaf.count});
        }
    }
    if (counts.size() > 1 && contains(*s.then, Stmt::Kind::Break)) {
        frame.left = ir_.newVirtual();
        ir_.emitTo(RegVirtual, frame.left, 1, OpMov, {ir_.operand(Value::splat(0, 1), 1)});
    }
    Value saved = predicate_;
    predicate_ = Value::splat(1, 1);
    for (size_t level = 0; level < counts.size(); ++level) {
        if (countedAtRunTime) ir_.emitTo(-1, 0, 0, OpRep, {runTime});
        else emitRep(counts[level]);
        // Inside a flattened branch the loop runs only where the branch is taken.
        if (level == 0 && !isOne(saved))
            ir_.emitTo(-1, 0, 0, OpBreakC, {ir_.operand(saved, 1), ir_.operand(Value::splat(0, 1), 1)}, false, CompareEqual);
    }
    auto useFixed = [&] {
        for (const CarriedValue& k : loops_.back().carried) {
            Value& leaf = slots_[static_cast<size_t>(k.slot)].value.leaves[k.leaf];
            for (int c = 0; c < k.count; ++c) leaf.c[c] = Component{RegVirtual, k.fixed, c, false, 0};
        }
    };
    for (CarriedValue& k : frame.carried) {
        k.copy = ir_.newVirtual();
        SrcOperand from;
        from.file = RegVirtual;
        from.index = k.fixed;
        ir_.emitTo(RegVirtual, k.copy, (1u << k.count) - 1, OpMov, {from});
        Value& leaf = slots_[static_cast<size_t>(k.slot)].value.leaves[k.leaf];
        for (int c = 0; c < k.count; ++c) leaf.c[c] = Component{RegVirtual, k.copy, c, false, 0};
    }
    loops_.push_back(frame);
    auto testCondition = [&] {
        Object c = expr(*s.condition);
        if (c.ok()) c = convert(c, types_.scalar(ScalarKind::Bool), s.condition->where, false);
        if (c.ok()) {
            storeCarried(loops_.back().carried);
            ir_.emitTo(-1, 0, 0, OpBreakC, {ir_.operand(c.leaves[0], 1), ir_.operand(Value::splat(0, 1), 1)}, false, CompareEqual);
        }
    };
    if (s.condition && s.kind != Stmt::Kind::Do && !exact) testCondition();
    Value notReturnedBefore = functions_.empty() ? Value::splat(1, 1) : functions_.back().notReturned;
    statement(*s.then);
    if (!functions_.empty()) {
        const Value& after = functions_.back().notReturned;
        if (after.count != notReturnedBefore.count || !(after.c[0] == notReturnedBefore.c[0]))
            diags_.error(s.where, 3525, "cannot map loop to shader target: return inside a data-dependent loop");
    }
    loops_.back().iterationAlive = Value::splat(1, 1);
    predicate_ = Value::splat(1, 1);
    if (s.kind == Stmt::Kind::For && s.expr) expr(*s.expr);
    if (s.kind == Stmt::Kind::Do && s.condition) testCondition();
    storeCarried(loops_.back().carried);
    ir_.emitTo(-1, 0, 0, OpEndRep, {});
    // The outer reps leave once the inner one has run out of iterations or was broken.
    for (size_t level = counts.size() - 1; level > 0; --level) {
        useFixed();
        if (frame.left >= 0) {
            SrcOperand left;
            left.file = RegVirtual;
            left.index = frame.left;
            ir_.emitTo(-1, 0, 0, OpBreakC, {left, ir_.operand(Value::splat(0, 1), 1)}, false, CompareNotEqual);
        }
        if (!exact && s.condition) {
            Object c = expr(*s.condition);
            if (c.ok()) c = convert(c, types_.scalar(ScalarKind::Bool), s.condition->where, false);
            if (c.ok()) ir_.emitTo(-1, 0, 0, OpBreakC, {ir_.operand(c.leaves[0], 1), ir_.operand(Value::splat(0, 1), 1)}, false, CompareEqual);
        }
        ir_.emitTo(-1, 0, 0, OpEndRep, {});
    }
    useFixed();
    loops_.pop_back();
    repDepth_ -= static_cast<int>(counts.size());
    predicate_ = saved;
    scopes_.pop_back();
}

// The variables a statement or expression may assign: targets of assignments and of ++/--,
// and every name passed to a function (it may be an out parameter).
void Lowering::assignedNames(const Stmt& s, std::set<std::string>& out)
{
    for (const StmtPtr& b : s.body) assignedNames(*b, out);
    for (const VarDecl& d : s.decls)
        if (d.init) assignedNames(*d.init, out);
    for (const Expr* e : {s.expr.get(), s.condition.get()})
        if (e) assignedNames(*e, out);
    for (const Stmt* c : {s.init.get(), s.then.get(), s.otherwise.get()})
        if (c) assignedNames(*c, out);
}

void Lowering::assignedNames(const Expr& root, std::set<std::string>& out)
{
    auto baseName = [](const Expr* x) -> const Expr* {
        while (x && (x->kind == Expr::Kind::Member || x->kind == Expr::Kind::Index)) x = x->operands[0].get();
        return x && x->kind == Expr::Kind::Name ? x : nullptr;
    };
    visitExpressions(root, [&](const Expr& e) {
        bool writes = e.kind == Expr::Kind::Assign || e.kind == Expr::Kind::PreIncrement || e.kind == Expr::Kind::PostIncrement;
        if (writes)
            if (const Expr* n = baseName(e.operands[0].get())) out.insert(n->text);
        if (e.kind == Expr::Kind::Call)
            for (const ExprPtr& a : e.operands)
                if (const Expr* n = baseName(a.get())) out.insert(n->text);
        return true;
    });
}

void Lowering::readNames(const Expr& e, std::set<std::string>& out)
{
    visitExpressions(e, [&](const Expr& x) {
        if (x.kind == Expr::Kind::Name) out.insert(x.text);
        return true;
    });
}

bool Lowering::hasCall(const Expr& e)
{
    bool found = false;
    visitExpressions(e, [&](const Expr& x) { return !(found = x.kind == Expr::Kind::Call); });
    return found;
}

int Lowering::loopDepth(const Stmt& s)
{
    int inner = 0;
    for (const StmtPtr& b : s.body) inner = std::max(inner, loopDepth(*b));
    for (const Stmt* c : {s.then.get(), s.otherwise.get()})
        if (c) inner = std::max(inner, loopDepth(*c));
    bool loop = s.kind == Stmt::Kind::For || s.kind == Stmt::Kind::While || s.kind == Stmt::Kind::Do;
    return inner + (loop ? 1 : 0);
}

bool Lowering::contains(const Stmt& s, Stmt::Kind kind)
{
    if (s.kind == kind) return true;
    bool loop = s.kind == Stmt::Kind::For || s.kind == Stmt::Kind::While || s.kind == Stmt::Kind::Do;
    if (loop && kind != Stmt::Kind::Return) return false;
    for (const StmtPtr& b : s.body)
        if (contains(*b, kind)) return true;
    for (const Stmt* c : {s.then.get(), s.otherwise.get()})
        if (c && contains(*c, kind)) return true;
    return false;
}

// Writes the current values of a rep loop's variables to their fixed temporaries.
void Lowering::storeCarried(const std::vector<CarriedValue>& carried)
{
    for (const CarriedValue& k : carried) {
        const Value& leaf = slots_[static_cast<size_t>(k.slot)].value.leaves[k.leaf];
        bool unchanged = true;
        for (int c = 0; c < k.count; ++c) unchanged = unchanged && leaf.c[c] == Component{RegVirtual, k.copy, c, false, 0};
        if (!unchanged) ir_.emitTo(RegVirtual, k.fixed, (1u << k.count) - 1, OpMov, {ir_.operand(leaf, (1u << k.count) - 1)});
    }
}

void Lowering::returnStatement(const Stmt& s)
{
    if (s.expr) {
        // Evaluate first: calls in the expression push frames of their own.
        Object v = expr(*s.expr);
        if (!v.ok()) return;
        const FunctionFrame& f = functions_.back();
        if (f.returnSlot < 0) {
            unchecked(s.where);
            return;
        }
        Object c = convert(v, f.returnType, s.expr->where, false);
        if (!c.ok()) return;
        LValue lv;
        lv.slot = f.returnSlot;
        lv.type = f.returnType;
        lv.leafCount = static_cast<int>(c.leaves.size());
        store(lv, c, s.where);
    } else if (functions_.back().returnSlot >= 0) {
        unchecked(s.where);
        return;
    }
    FunctionFrame& f = functions_.back();
    f.notReturned = ir_.logicalAnd(f.notReturned, ir_.logicalNot(predicate_));
    predicate_ = Value::splat(0, 1);
}

}  // namespace glow::effect
