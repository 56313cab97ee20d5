// The checked tree: what the checker learned about each expression of the syntax tree, kept
// beside it (the syntax tree stays as the parser built it). Passes after the checker read
// types and resolved names and calls from here instead of working them out again.
#pragma once

#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/syntax_tree.h"
#include "d3dx9/effect/types.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace glow::effect {

// What a name or a call resolved to.
enum class Symbol { None, Local, Global, Function, Intrinsic };

struct CheckedExpr {
    const Type* type = nullptr;  // null: an error was reported here or below
    Symbol symbol = Symbol::None;
    int global = -1;                   // Symbol::Global: index into Program::globals
    const Function* callee = nullptr;  // Symbol::Function: the overload chosen
};

struct StateInfo;

// What a state assignment of a pass or of a sampler_state block was resolved to.
struct CheckedState {
    enum class Form {
        Dword,          // value, with the folded numbers of `folded` or'd in
        Parameter,      // follows the numeric parameter `parameter` whenever applied
        Object,         // names the texture or sampler parameter `parameter` (-1: NULL or refused)
        Shader,         // a shader: the compile statement, NULL or a compiled-shader parameter
        SamplerBlock,   // Sampler[n] = sampler_state { ... }: its own states are resolved too
        FixedFunction,  // a transform, light, material or shader constant: typed by its reader
    };
    const StateInfo* info = nullptr;  // null: an unknown state, reported
    Form form = Form::Dword;
    uint32_t value = 0;                // Dword: the value names written, or'd together
    std::vector<const Expr*> folded;  // Dword: expressions to fold to numbers
    int parameter = -1;
};

class CheckedTree {
public:
    // Null when the expression was never checked.
    const CheckedExpr* find(const Expr& e) const
    {
        auto it = exprs_.find(&e);
        return it == exprs_.end() ? nullptr : &it->second;
    }
    void record(const Expr& e, const CheckedExpr& info) { exprs_[&e] = info; }

    // Null when the assignment was never checked.
    const CheckedState* findState(const StateAssignment& s) const
    {
        auto it = states_.find(&s);
        return it == states_.end() ? nullptr : &it->second;
    }
    void recordState(const StateAssignment& s, CheckedState state) { states_[&s] = std::move(state); }

    // An error found in an expression of the effect (an initialiser, an annotation, a state
    // value, a compile argument): it is said when a pass evaluates the expression, as such
    // expressions are judged only when used.
    void defer(const Expr& e, Diagnostic d);
    // Reports the errors deferred anywhere in e, in the order they were found; false when
    // there were any.
    bool reportDeferred(const Expr& e, Diagnostics& diags) const;

private:
    struct DeferredError {
        size_t order;
        Diagnostic diagnostic;
    };
    std::unordered_map<const Expr*, CheckedExpr> exprs_;
    std::unordered_map<const Expr*, std::vector<DeferredError>> deferred_;
    std::unordered_map<const StateAssignment*, CheckedState> states_;
    size_t deferredCount_ = 0;
};

}  // namespace glow::effect
