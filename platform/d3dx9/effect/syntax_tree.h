// The syntax tree the parser builds: what was written, with positions. Types named in the
// source are already resolved to interned types (HLSL, like C, needs that to parse).
#pragma once

#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/types.h"

#include <memory>
#include <string>
#include <vector>

namespace glow::effect {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// How deeply constructs may nest (parentheses, unary operators, blocks, initialiser braces,
// member and index chains): the parser and the walks over the tree recurse once per level,
// and this keeps them well inside a thread's stack. A chain of binary operators
// ("1 + 2 + ... + n") is not nesting: every walk follows it in a loop.
inline constexpr int kMaxNesting = 256;

// One "Name[index] = value;" of a pass or a sampler_state block.
struct StateAssignment {
    SourceLocation where;
    std::string name;
    int index = -1;  // -1 when written without [n]
    ExprPtr value;
};

struct Expr {
    enum class Kind {
        Literal, Name, Unary, Binary, Assign, Conditional, Call, Constructor, Cast, Member, Index,
        PreIncrement, PostIncrement, InitList, Compile, SamplerState, Comma, ObjectRef, Null
    };
    Kind kind;
    SourceLocation where;
    std::string text;  // operator, name, member or profile
    double number = 0;
    const Type* literalType = nullptr;  // Literal: its type; Constructor and Cast: the target
    std::vector<ExprPtr> operands;
    std::vector<StateAssignment> states;  // SamplerState

    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // Takes the subtree apart in a loop: a long operator chain would overflow the stack
    // through the recursive destructors of the operands.
    ~Expr();
};

// The binary operators along the left edge of e, e first: "a + b + c" is (+ (+ a b) c),
// so its chain is the outer '+' then the inner one; the last entry's left operand is 'a'.
// Walks go along the chain in a loop instead of recursing once per operator.
std::vector<const Expr*> binaryChain(const Expr& e);

// Calls visit(x) for e and every expression below it, parents before children and left to
// right, in a loop rather than by recursion; stops when visit returns false.
template <class Visit>
void visitExpressions(const Expr& e, Visit visit)
{
    std::vector<const Expr*> pending{&e};
    while (!pending.empty()) {
        const Expr& x = *pending.back();
        pending.pop_back();
        if (!visit(x)) return;
        for (auto it = x.operands.rbegin(); it != x.operands.rend(); ++it) pending.push_back(it->get());
    }
}

enum Modifier : unsigned {
    ModStatic = 1u << 0, ModUniform = 1u << 1, ModConst = 1u << 2, ModExtern = 1u << 3,
    ModShared = 1u << 4, ModVolatile = 1u << 5, ModRowMajor = 1u << 6, ModColumnMajor = 1u << 7,
    ModIn = 1u << 8, ModOut = 1u << 9, ModInline = 1u << 10, ModPrecise = 1u << 11,
    ModCentroid = 1u << 12, ModNoInterpolation = 1u << 13,
};

struct Annotation {
    SourceLocation where;
    const Type* type;
    std::string name;
    ExprPtr value;
};

struct VarDecl {
    SourceLocation where;
    std::string name;
    const Type* type = nullptr;
    unsigned modifiers = 0;
    std::string semantic;
    std::string registerBinding;  // "c4", "s0"; empty when unbound
    std::string vertexRegister;   // "register(vs, c4)": the binding in vertex shaders only
    std::string pixelRegister;    // "register(ps, s0)": the binding in pixel shaders only
    std::vector<Annotation> annotations;
    ExprPtr init;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct Stmt {
    enum class Kind { Block, Declaration, Expression, If, For, While, Do, Break, Continue, Return, Discard, Empty };
    Kind kind;
    SourceLocation where;
    std::vector<StmtPtr> body;    // Block
    std::vector<VarDecl> decls;   // Declaration
    ExprPtr expr;                 // Expression, Return; For: the step
    ExprPtr condition;            // If, For, While, Do
    StmtPtr init;                 // For
    StmtPtr then;                 // If: then; loops: the body
    StmtPtr otherwise;            // If
    std::string attribute;        // unroll, loop, branch, flatten
    int attributeCount = -1;      // [unroll(n)]
};

struct Function {
    SourceLocation where;
    std::string name;
    const Type* returnType;
    std::vector<VarDecl> params;  // ModIn/ModOut give the direction; in when neither
    std::string semantic;
    StmtPtr body;  // null for a prototype
};

struct Pass {
    SourceLocation where;
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<StateAssignment> states;
};

struct Technique {
    SourceLocation where;
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<Pass> passes;
};

struct Program {
    std::vector<VarDecl> globals;
    std::vector<Function> functions;
    std::vector<Technique> techniques;
};

// The index in program.globals of the global of this name; -1 when there is none.
int findGlobal(const Program& program, const std::string& name);

}  // namespace glow::effect
