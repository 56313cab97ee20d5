// The checker's part for the states of passes and sampler_state blocks: names resolved
// against the state table, values against the state's value names and the effect's
// parameters.
#include "d3dx9/effect/checker.h"
#include "d3dx9/effect/effect_states.h"

namespace glow::effect {

namespace {

class StateChecker {
public:
    StateChecker(const Program& program, Diagnostics& diags, CheckedTree& tree)
        : program_(program), diags_(diags), tree_(tree) {}

    void run()
    {
        for (const VarDecl& g : program_.globals)
            if (g.init && g.init->kind == Expr::Kind::SamplerState) samplerBlock(*g.init, false);
        for (const Technique& t : program_.techniques)
            for (const Pass& p : t.passes)
                for (const StateAssignment& s : p.states) passState(s);
    }

private:
    int findParameter(const std::string& name) const { return findGlobal(program_, name); }

    void passState(const StateAssignment& s)
    {
        CheckedState cs;
        cs.info = findState(s.name);
        if (!cs.info) {
            diags_.error(s.where, 3004, "unknown state '" + s.name + "'");
        } else if (cs.info->kind == StateKind::VertexShader || cs.info->kind == StateKind::PixelShader) {
            cs.form = CheckedState::Form::Shader;
        } else if (cs.info->kind == StateKind::Sampler && cs.info->number < 0 && s.value->kind == Expr::Kind::SamplerState) {
            cs.form = CheckedState::Form::SamplerBlock;
            samplerBlock(*s.value, true);
        } else if (cs.info->kind == StateKind::Texture || (cs.info->kind == StateKind::Sampler && cs.info->number < 0)) {
            objectReference(*s.value, cs);
        } else if (isFixedFunction(cs.info->kind)) {
            cs.form = CheckedState::Form::FixedFunction;
        } else {
            numeric(*s.value, cs);
        }
        tree_.recordState(s, std::move(cs));
    }

    // A sampler_state block's states; in a pass a value may also name a parameter.
    void samplerBlock(const Expr& block, bool parameters)
    {
        for (const StateAssignment& s : block.states) {
            CheckedState cs;
            cs.info = findSamplerState(s.name);
            if (cs.info && cs.info->number < 0) cs.info = nullptr;
            if (!cs.info) diags_.error(s.where, 3004, "unknown sampler state '" + s.name + "'");
            else if (cs.info->kind == StateKind::Texture) objectReference(*s.value, cs);
            else if (parameters) numeric(*s.value, cs);
            else dword(*s.value, *cs.info, cs);
            tree_.recordState(s, std::move(cs));
        }
    }

    // Texture = <t>, (t) or t: the parameter it names; NULL names none.
    void objectReference(const Expr& e, CheckedState& cs)
    {
        cs.form = CheckedState::Form::Object;
        if (e.kind == Expr::Kind::ObjectRef || e.kind == Expr::Kind::Name) {
            cs.parameter = findParameter(e.text);
            if (cs.parameter < 0) diags_.error(e.where, 3004, "undeclared identifier '" + e.text + "'");
        } else if (e.kind != Expr::Kind::Null) {
            diags_.error(e.where, 3000, "expected the name of an object");
        }
    }

    // A state of one DWORD: the name of a uniform numeric parameter (bare, in parentheses or
    // in angle brackets, and no value name of the state) makes the state follow it.
    void numeric(const Expr& e, CheckedState& cs)
    {
        if (e.kind == Expr::Kind::Name || e.kind == Expr::Kind::ObjectRef) {
            uint32_t ignored;
            int p = findParameter(e.text);
            if (!findStateValue(cs.info->enumSet, e.text, ignored) && p >= 0) {
                const VarDecl& g = program_.globals[static_cast<size_t>(p)];
                if (!(g.modifiers & ModStatic) && g.type->isNumeric()) {
                    cs.form = CheckedState::Form::Parameter;
                    cs.parameter = p;
                    return;
                }
            }
        }
        dword(e, *cs.info, cs);
    }

    // Value names of the state, TRUE and FALSE, "A | B | C" of those, or expressions to fold.
    void dword(const Expr& e, const StateInfo& info, CheckedState& cs)
    {
        cs.form = CheckedState::Form::Dword;
        if (e.kind == Expr::Kind::Name || e.kind == Expr::Kind::ObjectRef) {
            uint32_t v;
            if (findStateValue(info.enumSet, e.text, v)) return void(cs.value |= v);
            if (e.text == "TRUE" || e.text == "true") return void(cs.value |= 1);
            if (e.text == "FALSE" || e.text == "false") return;
        }
        if (e.kind == Expr::Kind::Binary && e.text == "|") {
            // A chain of '|' down the left: along it in a loop, not by recursion.
            std::vector<const Expr*> chain;
            for (const Expr* x = &e; x->kind == Expr::Kind::Binary && x->text == "|"; x = x->operands[0].get())
                chain.push_back(x);
            dword(*chain.back()->operands[0], info, cs);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) dword(*(*it)->operands[1], info, cs);
            return;
        }
        cs.folded.push_back(&e);
    }

    const Program& program_;
    Diagnostics& diags_;
    CheckedTree& tree_;
};

}  // namespace

void checkStates(const Program& program, Diagnostics& diags, CheckedTree& tree)
{
    StateChecker(program, diags, tree).run();
}

}  // namespace glow::effect
