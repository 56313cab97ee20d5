// The values of a pass's fixed-function states (transforms, lights, the material, shader
// constants): type-checked against the state's value type and turned into the numbers or the
// parameter the effect applies at BeginPass.
#pragma once

#include "d3dx9/effect/effect_compiler.h"
#include "d3dx9/effect/effect_states.h"
#include "d3dx9/effect/lowering.h"

namespace glow::effect {

// Folds a state value written as literals, a list `{...}` flattened in order as an
// initialiser is. False, reported, when it does not fold.
bool foldStateValue(Lowering& constants, const Expr& e, std::vector<float>& out);

// A state as the pass wrote it, with its index: "LightDiffuse[1]", "AlphaRef".
std::string writtenState(const StateAssignment& s);

class FixedFunctionValues {
public:
    // effect: the description being made, its parameters already there (one per global) and
    // taking the expressions of parameters; constants folds literal values; columnMajor is
    // the effect's default matrix packing.
    FixedFunctionValues(const Program& program, const CheckedTree& checked, EffectDescription& effect,
                        Lowering& constants, TypeTable& types, bool columnMajor, Diagnostics& diags)
        : program_(program), checked_(checked), effect_(effect), constants_(constants), types_(types),
          columnMajor_(columnMajor), diags_(diags) {}

    // Fills v's index, state and value (numbers, or the parameter with its type). False, with
    // a diagnostic naming the state, when the value is of the wrong type or out of range.
    bool read(const StateAssignment& s, const StateInfo& info, StateAssignmentValue& v);

private:
    bool fromParameter(const StateAssignment& s, const StateInfo& info, int parameter, StateAssignmentValue& v);
    bool fromLiteral(const StateAssignment& s, const StateInfo& info, StateAssignmentValue& v);
    bool fromExpression(const StateAssignment& s, const StateInfo& info, StateAssignmentValue& v);
    // Whether a value of this type may be given to the state (a scalar spreads, a longer
    // vector is cut with a warning); says why not when it may not.
    bool accepts(const StateInfo& info, const Type* from, SourceLocation where);
    bool fixedRegisterCount(const StateInfo& info, const Type* t, bool columnMajor, SourceLocation where);
    const Type* stateType(const StateInfo& info);

    const Program& program_;
    const CheckedTree& checked_;
    EffectDescription& effect_;
    Lowering& constants_;
    TypeTable& types_;
    bool columnMajor_;
    Diagnostics& diags_;
};

}  // namespace glow::effect
