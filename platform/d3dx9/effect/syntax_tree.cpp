/*
 * Frees expression trees without recursion, looks up globals by name and collects chains of binary
 * operators.
 */
#include "d3dx9/effect/syntax_tree.h"

namespace glow::effect {

Expr::~Expr()
{
    std::vector<ExprPtr> pending;
    auto takeChildren = [&pending](Expr& e) {
        for (ExprPtr& o : e.operands)
            if (o) pending.push_back(std::move(o));
        for (StateAssignment& s : e.states)
            if (s.value) pending.push_back(std::move(s.value));
    };
    takeChildren(*this);
    while (!pending.empty()) {
        // Moved out before pop_back, because takeChildren may grow pending and invalidate
        // references into it.
        ExprPtr e = std::move(pending.back());
        pending.pop_back();
        takeChildren(*e);
    }  // each node dies here with no children left
}

int findGlobal(const Program& program, const std::string& name)
{
    // The first match wins when a name occurs twice.
    for (size_t i = 0; i < program.globals.size(); ++i)
        if (program.globals[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<const Expr*> binaryChain(const Expr& e)
{
    // Stays empty when e is not a binary operator.
    std::vector<const Expr*> chain;
    for (const Expr* x = &e; x->kind == Expr::Kind::Binary && x->operands.size() == 2; x = x->operands[0].get())
        chain.push_back(x);
    return chain;
}

}  // namespace glow::effect
