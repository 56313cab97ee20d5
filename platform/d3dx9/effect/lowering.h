// Lowering: the walk over one entry function and everything it calls, over the checked tree.
// It inlines calls, unrolls loops, flattens branches into predicated selects and binds
// registers; the IR builder emits and folds the instructions. Its errors are the target's
// limits and what only folded values show: the language's errors are the checker's.
#pragma once

#include "d3dx9/effect/checked_tree.h"
#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/ir_builder.h"
#include "d3dx9/effect/profiles.h"
#include "d3dx9/effect/shader_compiler.h"
#include "d3dx9/effect/syntax_tree.h"
#include "d3dx9/effect/types.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace glow::effect {

// A typed value: a type and its leaves (one per scalar, vector or matrix row, in order).
struct Object {
    const Type* type = nullptr;  // null: an error was already reported
    std::vector<Value> leaves;
    int global = -1;             // samplers and textures: the global they name
    bool ok() const { return type != nullptr; }
};

struct RegisterDecl {
    int file;
    int index;
    int usage;       // declaration usage (position 0, normal 3, texcoord 5, color 10...)
    int usageIndex;
    unsigned mask;
};

struct SamplerDecl {
    int index;
    int textureType;  // 2 = 2D, 3 = cube, 4 = volume
};

class Lowering {
public:
    Lowering(const Program& program, CheckedTree& checked, TypeTable& types, const Profile& profile, unsigned flags,
             Diagnostics& diags);

    bool lowerEntry(const Function& entry, const std::vector<const Expr*>& uniformArgs, SourceLocation where);
    // Evaluates an expression that must fold to literals (initialisers, annotations, states),
    // converted to target when given. False with a diagnostic when it does not fold.
    bool evaluate(const Expr& e, const Type* target, std::vector<float>& out);

    // Results.
    std::vector<RegisterDecl> inputs;
    std::vector<RegisterDecl> outputs;  // declared outputs (vs_3_0)
    std::vector<SamplerDecl> samplers;
    std::vector<ConstantBinding> constants;

    // The instructions built, with their literals and virtual temporaries.
    IrBuilder& ir() { return ir_; }

    const Profile& profile() const { return profile_; }
    TypeTable& types() { return types_; }
    Diagnostics& diags() { return diags_; }
    SourceLocation where() const { return ir_.where; }

    Object intrinsic(const Expr& call, std::vector<Object>& args, bool& found);
    Object makeObject(const Type* t, std::vector<Value> leaves);
    // The register a global is bound to in this kind of shader; empty when unbound.
    const std::string& binding(const VarDecl& g) const;
    bool checkedExpression(const Expr& e);
    Object convert(const Object& o, const Type* to, SourceLocation where, bool explicitCast);
    // "(VSOutput)0": the scalar, converted, in every member and element.
    Object scalarToAggregate(const Object& scalar, const Type* to, SourceLocation where);
    Object fail(SourceLocation where, int code, const std::string& text);
    Object unchecked(SourceLocation where);

private:
    static constexpr int kMaxInlineDepth = 32;  // inlined calls, one inside the other
    // Literal predicates: every lane on, every lane off.
    static bool isOne(const Value& v) { return v.allLiteral() && v.count == 1 && v.c[0].literal == 1.0f; }
    static bool isZero(const Value& v) { return v.allLiteral() && v.count == 1 && v.c[0].literal == 0.0f; }

    struct Variable {
        const Type* type;
        Object value;
        // The predicate the variable was declared under. Where it is false the variable is
        // never read, so stores under exactly it need no select: a counter declared inside
        // a branch on data stays a literal and its loop still unrolls.
        Value declaredUnder = Value::splat(1, 1);
    };
    // A variable's leaf that a rep loop keeps in a fixed temporary across iterations; each
    // iteration works on a copy, stored back at its end and before every break.
    struct CarriedValue {
        int slot;
        size_t leaf;
        int fixed;
        int copy;
        int count;
    };
    struct LoopFrame {
        Value alive;
        Value iterationAlive;
        bool real = false;  // a rep loop on the target: break is an instruction
        std::vector<CarriedValue> carried;
        int left = -1;      // nested rep loops: a temporary set to 1 where a break left the loop
    };
    void storeCarried(const std::vector<CarriedValue>& carried);
    // The deepest rep nesting reached by the code emitted from `from` on, counting the rep
    // loops still open there.
    int repNesting(size_t from) const;
    bool unrollTooLong_ = false;  // why the last unrollLoop(s, true) gave up: length, not data
    int unrolledIterations_ = 0;  // the passes of the last loop unrolled whole
    bool unrollingRefused_ = false;  // inside a loop unrolled because its real form was refused
    static void assignedNames(const Stmt& s, std::set<std::string>& out);
    static void assignedNames(const Expr& e, std::set<std::string>& out);
    static void readNames(const Expr& e, std::set<std::string>& out);
    static bool hasCall(const Expr& e);
    // Whether s holds a statement of this kind that belongs to the enclosing loop or function
    // (nested loops keep their own break and continue).
    static bool contains(const Stmt& s, Stmt::Kind kind);
    static int loopDepth(const Stmt& s);  // loops nested in s, s included
    // A variable leaf or a flag that a real branch may change: it lives in a fixed temporary
    // that both arms write and the code after the branch reads.
    struct MergedValue {
        enum class Kind { Leaf, NotReturned, Alive, IterationAlive } kind;
        int slot;
        size_t leaf;
        int fixed = -1;
        Value entry;
        size_t firstMove = 0, endMove = 0;  // the code that fills the temporary before the branch
        int stores = 0;                     // arms that changed the value
    };
    Value& mergedTarget(const MergedValue& m);
    std::vector<MergedValue> branchMerges(const Stmt& s);
    void storeMerged(std::vector<MergedValue>& merged);
    struct FunctionFrame {
        Value notReturned;
        int returnSlot;
        const Type* returnType;
    };
    struct LValue {
        int slot = -1;
        const Type* type = nullptr;
        int leafOffset = 0;
        int leafCount = 0;
        std::vector<int> components;  // a swizzle of one leaf; empty = whole leaves
    };

    // Everything a trial lowering may change, to back out of it: a loop unrolled or a branch
    // flattened for measure, a trip count worked out.
    struct Checkpoint {
        size_t code;
        std::deque<Variable> slots;
        std::map<std::string, int> globalScope;
        Value predicate;
        std::vector<LoopFrame> loops;
        std::vector<FunctionFrame> functions;
        size_t constants, samplers;
        std::map<int, int> uniformBase, samplerIndex, intRegister;
        std::vector<bool> constUsed, samplerUsed, intUsed;
    };
    Checkpoint checkpoint() const;
    void restore(Checkpoint& c);
    // Static globals that s reads are initialised before it, not inside a branch or loop.
    void declareStatics(const Stmt& s);
    void declareStatics(const Expr& e);

    // statements
    // Counts one level of statement or expression nesting and one step of work; false, and
    // reported once, past either limit: the lowering then stops.
    bool enter(SourceLocation where);
    void statement(const Stmt& s);
    void statementBody(const Stmt& s);
    void block(const Stmt& s);
    void declaration(const VarDecl& d);
    void ifStatement(const Stmt& s);
    void flatIf(const Stmt& s, const Value& cond);
    void branch(const Stmt& s, const Value& cond);
    void conditionalJump(int op, const Expr& e, const Value& cond);
    static bool isLoneBreak(const Stmt& s);
    void leaveLoopIf(const Expr& e, const Value& cond);
    void loop(const Stmt& s);
    void realLoop(const Stmt& s);
    // The iterations of a for loop whose counter the body leaves alone, worked out by
    // running its condition and step on the known values; -1 when they are not known.
    int tripCount(const Stmt& s);
    // A for loop counting a counter from 0 by 1 up to a uniform int: the int's integer
    // register counts the loop's rep.
    bool runTimeCount(const Stmt& s, SrcOperand& count);
    int allocateIntConstant(int global);
    void emitRep(int count);
    void leaveLoop();
    bool unrollLoop(const Stmt& s, bool giveUp);
    // The step of a for loop assigns nothing but variables the loop itself declares.
    static bool stepsOnlyOwnCounters(const Stmt& s);
    void returnStatement(const Stmt& s);
    void updatePredicate(const Value& saved);

    // expressions
    Object expr(const Expr& e);
    Object exprBody(const Expr& e);
    Object name(const Expr& e);
    Object unary(const Expr& e);
    Object binary(const Expr& e);
    Object binaryValues(const std::string& op, const Object& a, const Object& b, SourceLocation where);
    Object assign(const Expr& e);
    Object conditional(const Expr& e);
    Object call(const Expr& e);
    Object callFunction(const Function& f, const Expr& call);
    Object constructor(const Expr& e);
    Object member(const Expr& e);
    Object index(const Expr& e);
    Object increment(const Expr& e, bool post);
    Object initList(const Expr& e, const Type* target);
    bool isUniformArray(const Object& array) const;
    std::vector<Value> relativeElement(const Object& array, Value index, bool fromFloat);
    LValue lvalue(const Expr& e);
    void store(const LValue& lv, const Object& value, SourceLocation where);
    Object load(const LValue& lv);
    const Type* binaryResultType(const Type* a, const Type* b, SourceLocation where);

    // symbols
    int declare(const std::string& name, const Type* type, Object value);
    int findVariable(const std::string& name) const;
    int findGlobal(const std::string& name) const;
    Object globalValue(int global, SourceLocation where);
    Object uniformObject(int global, SourceLocation where);
    int allocateConstants(int global, const Type* type, SourceLocation where);
    int allocateSampler(int global, SourceLocation where);
    std::vector<Value> leavesOf(const Type* t, int file, int base, bool columnMajor);
    Object zeroOf(const Type* t);
    bool columnMajor(unsigned modifiers) const;

    // entry inputs and outputs
    Object inputObject(const Type* t, const std::string& semantic, SourceLocation where);
    Value inputRegister(const std::string& semantic, int components, SourceLocation where);
    void collectOutputs(const Object& value, const std::string& semantic, SourceLocation where);
    void writeOutputs();

    const Program& program_;
    CheckedTree& checked_;
    TypeTable& types_;
    const Profile& profile_;
    unsigned flags_;
    Diagnostics& diags_;
    IrBuilder ir_;

    std::deque<Variable> slots_;
    std::vector<std::map<std::string, int>> scopes_;
    std::vector<LoopFrame> loops_;
    std::vector<FunctionFrame> functions_;
    Value predicate_;  // 1 while the current statement runs unconditionally
    int inlineDepth_ = 0;
    int depth_ = 0;  // statements and expressions being lowered, one inside the other
    long steps_ = 0;  // statements and expressions lowered so far
    bool stopped_ = false;
    int repDepth_ = 0;  // rep instructions open around the code being lowered
    int flatTrials_ = 0;  // flattened forms being tried for an if, one inside the other

    std::map<int, int> uniformBase_;   // global → first register
    std::map<int, int> samplerIndex_;  // global → sampler register
    std::map<int, int> intRegister_;   // global → integer register
    std::vector<bool> intUsed_;
    std::vector<bool> constUsed_;
    std::vector<bool> samplerUsed_;
    std::map<std::pair<int, int>, Value> inputCache_;  // (usage, index) → register value
    struct PendingOutput {
        std::string semantic;
        Value value;
        SourceLocation where;
    };
    std::vector<PendingOutput> pendingOutputs_;
};

// Semantic names: "TEXCOORD3" → ("TEXCOORD", 3).
void splitSemantic(const std::string& semantic, std::string& base, int& index);

}  // namespace glow::effect
