// The IR builder: emits the vector instructions of ir.h for values, folding literals as it
// goes, and hands out virtual temporaries. It knows the target only for which instructions
// it has (dp2add, cmp, lrp); it knows nothing of the source language.
#pragma once

#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/ir.h"
#include "d3dx9/effect/profiles.h"

#include <array>
#include <vector>

namespace glow::effect {

// A literal operand before pooling: values at the lanes the instruction reads.
struct LiteralOperand {
    std::array<float, 4> values{};
    unsigned lanes = 0;
};

class IrBuilder {
public:
    IrBuilder(const Profile& profile, Diagnostics& diags);

    // What was built.
    std::vector<Instruction> code;
    std::vector<LiteralOperand> literals;
    int virtualCount = 0;
    // The source position stamped on every instruction emitted.
    SourceLocation where;

    const Profile& profile() const { return profile_; }

    int newVirtual() { return virtualCount++; }
    SrcOperand operand(const Value& v, unsigned lanes);
    void emitTo(int file, int index, unsigned mask, int op, std::vector<SrcOperand> src, bool sat = false, int control = 0);
    // A componentwise instruction over count lanes; folds literals.
    Value emit(int op, int count, std::vector<Value> src, bool sat = false);
    // A scalar instruction (rcp, rsq, exp, log, pow) applied to each component.
    Value emitScalar(int op, const Value& a, const Value* b = nullptr);
    Value materialize(const Value& v);

    Value add(const Value& a, const Value& b);
    Value sub(const Value& a, const Value& b);
    Value mul(const Value& a, const Value& b);
    Value mad(const Value& a, const Value& b, const Value& c);
    Value div(const Value& a, const Value& b);
    Value negate(Value a);
    Value dot(const Value& a, const Value& b);
    Value minimum(const Value& a, const Value& b);
    Value maximum(const Value& a, const Value& b);
    Value fraction(const Value& a);
    Value floorOf(const Value& a);
    Value absolute(const Value& a);
    Value saturate(const Value& a);
    Value sqrtOf(const Value& a);
    Value select(const Value& cond01, const Value& a, const Value& b);  // cond ? a : b, cond is 0 or 1
    Value selectNonNegative(const Value& x, const Value& a, const Value& b);  // x >= 0 ? a : b
    Value lessThan(const Value& a, const Value& b);
    Value greaterEqual(const Value& a, const Value& b);
    Value equal(const Value& a, const Value& b);
    Value logicalNot(const Value& a);
    Value logicalAnd(const Value& a, const Value& b);
    Value logicalOr(const Value& a, const Value& b);
    Value truncate(const Value& a);
    Value toBool(const Value& a);
    static Value broadcast(const Value& v, int n);
    static Value component(const Value& v, int i);
    static Value concat(const Value& a, const Value& b);

private:
    const Profile& profile_;
    Diagnostics& diags_;
    bool reportedNoInput_ = false;  // one error per shader for reading an absent input
};

}  // namespace glow::effect
