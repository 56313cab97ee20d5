/*
 * Turns the value written for a state into what StateAssignmentValue carries: numbers, a
 * parameter, or an expression of parameters. The index is checked first; then value names,
 * globals, expressions and literals are tried in that order, and the first that matches decides.
 * The three routes share one type check and one register-count check, both of which report the
 * problem before returning false. Expressions are appended to the effect being built, while the
 * other two routes fill in only the assignment value.
 */
#include "d3dx9/effect/fixed_function_values.h"

#include "d3dx9/effect/parameter_expression.h"

namespace glow::effect {

namespace {

// Nested arrays are peeled down to the innermost element, so a float4x4[3] passes. A plain number
// or vector passes too, as there is no array to strip.
bool isNumberArray(const Type* t)
{
    while (t->kind == Type::Kind::Array) t = t->element;
    return t->isNumeric();
}

}  // namespace

const Type* FixedFunctionValues::stateType(const StateInfo& info)
{
    switch (info.form) {
    case ValueForm::Matrix: return types_.matrix(ScalarKind::Float, 4, 4);
    case ValueForm::Vector4: return types_.vector(ScalarKind::Float, 4);
    case ValueForm::Vector3: return types_.vector(ScalarKind::Float, 3);
    case ValueForm::Bool: return types_.scalar(ScalarKind::Bool);
    case ValueForm::Dword: return types_.scalar(ScalarKind::Int);
    // Callers handle Registers before asking for a type, since the null returned here would be
    // dereferenced.
    case ValueForm::Registers: return nullptr;  // any numbers
    // Float and Color both end here: a colour is one scalar in this form, not a float4.
    default: return types_.scalar(ScalarKind::Float);
    }
}

bool FixedFunctionValues::read(const StateAssignment& s, const StateInfo& info, StateAssignmentValue& v)
{
    // A negative index means the state was written without [n]; it counts as index 0.
    const int index = s.index < 0 ? 0 : s.index;
    if (info.indices > 0 && index >= info.indices) {
        diags_.error(s.where, 3000, "state '" + std::string(info.name) + "' has indices 0 to " +
                                        std::to_string(info.indices - 1) + ", not " + std::to_string(index));
        return false;
    }
    v.index = index;
    // An indexed state gets its own number: base 16 with index 2 becomes 18. With indices at 0 the
    // number stays as it is and the index travels only in v.index.
    v.state = info.number + (info.indices > 0 ? index : 0);
    const Expr& e = *s.value;
    if (e.kind == Expr::Kind::Name || e.kind == Expr::Kind::ObjectRef) {
        uint32_t named;
        // Value names are looked up before globals, so a name in the state's enum set wins over a
        // parameter spelled the same.
        if (info.enumSet && findStateValue(info.enumSet, e.text, named)) {
            v.numbers = {static_cast<float>(named)};
            return true;
        }
        for (size_t p = 0; p < program_.globals.size(); ++p)
            if (program_.globals[p].name == e.text) return fromParameter(s, info, static_cast<int>(p), v);
        // A plain name on a state without an enum set is not an error yet; it goes on to the
        // expression and literal routes below.
        if (info.enumSet || e.kind == Expr::Kind::ObjectRef) {
            diags_.error(e.where, 3004, "'" + e.text + "' is not a parameter or a value of state '" + info.name + "'");
            return false;
        }
    }
    if (readsParameters(e, program_, checked_)) return fromExpression(s, info, v);
    return fromLiteral(s, info, v);
}

bool FixedFunctionValues::fromExpression(const StateAssignment& s, const StateInfo& info, StateAssignmentValue& v)
{
    const Expr& e = *s.value;
    ParameterExpression x;
    const ExpressionSource source{checked_, [this](int global) { return effect_.fixedValues(global); }, info.name};
    if (!buildParameterExpression(e, source, diags_, x)) return false;
    x.state = writtenState(s);
    const Type* t = checked_.find(e)->type;
    // Both checks come before the push, so a rejected value leaves no entry in
    // effect_.expressions.
    if (!accepts(info, t, e.where) || !fixedRegisterCount(info, t, columnMajor_, e.where)) return false;
    effect_.expressions.push_back(std::move(x));
    // The index is taken after the push: the third expression gets 2.
    v.expression = static_cast<int>(effect_.expressions.size()) - 1;
    v.type = t;
    v.columnMajor = columnMajor_;
    return true;
}

bool FixedFunctionValues::fromParameter(const StateAssignment& s, const StateInfo& info, int parameter,
                                        StateAssignmentValue& v)
{
    const Type* t = program_.globals[static_cast<size_t>(parameter)].type;
    // A parameter keeps its own matrix packing, not the effect's default. One index serves both
    // lists, so globals and effect parameters must stay in the same order.
    const bool columnMajor = effect_.parameters[static_cast<size_t>(parameter)].columnMajor;
    if (!accepts(info, t, s.value->where) || !fixedRegisterCount(info, t, columnMajor, s.value->where)) return false;
    v.parameter = parameter;
    v.type = t;
    v.columnMajor = columnMajor;
    return true;
}

std::string writtenState(const StateAssignment& s)
{
    return s.index < 0 ? s.name : s.name + "[" + std::to_string(s.index) + "]";
}

// Lists recurse, so {1, {2, 3}} yields 1, 2, 3. When an item does not fold, out may already hold
// the numbers before it, so callers must not use it after false.
bool foldStateValue(Lowering& constants, const Expr& e, std::vector<float>& out)
{
    if (e.kind != Expr::Kind::InitList) return constants.evaluate(e, nullptr, out);
    out.clear();
    for (const ExprPtr& item : e.operands) {
        std::vector<float> part;
        if (!foldStateValue(constants, *item, part)) return false;
        out.insert(out.end(), part.begin(), part.end());
    }
    return true;
}

bool FixedFunctionValues::fromLiteral(const StateAssignment& s, const StateInfo& info, StateAssignmentValue& v)
{
    const Expr& e = *s.value;
    std::vector<float> n;
    if (!foldStateValue(constants_, e, n)) return false;
    // The value's type as the checker found it; a list has none, only its count of numbers.
    const CheckedExpr* checked = e.kind == Expr::Kind::InitList ? nullptr : checked_.find(e);
    const Type* from = checked ? checked->type : nullptr;
    // An empty list folds successfully to no numbers and has to be refused here, before n[0] is
    // read.
    if (n.empty() || (from && !from->isNumeric())) {
        diags_.error(e.where, 3017, "state '" + std::string(info.name) + "' takes numbers");
        return false;
    }

    if (info.form == ValueForm::Registers) {
        if (!from) {
            // A list: one bool register per number, or one register per four numbers.
            if (info.number == RegisterSetBool) {
                from = types_.array(types_.scalar(ScalarKind::Bool), static_cast<int>(n.size()));
            } else {
                // The count is rounded up to whole registers and padded with zeros: 5 numbers
                // become 8, which fill 2 registers.
                n.resize((n.size() + 3) / 4 * 4, 0.0f);
                from = types_.array(types_.vector(info.number == RegisterSetInt4 ? ScalarKind::Int : ScalarKind::Float, 4),
                                    static_cast<int>(n.size() / 4));
            }
        }
        if (!fixedRegisterCount(info, from, columnMajor_, e.where)) return false;
        v.type = from;
        v.columnMajor = columnMajor_;
        v.numbers = std::move(n);
        return true;
    }

    const Type* to = stateType(info);
    const size_t count = static_cast<size_t>(to->componentCount());
    // A typed value may spread or be cut, but a list must have exactly the right count, as it has
    // no type to convert from.
    if (from ? !accepts(info, from, e.where) : n.size() != count) {
        if (!from)
            diags_.error(e.where, 3017, "state '" + std::string(info.name) + "' takes a " + to->spelling() + " (" +
                                            std::to_string(count) + " numbers), not a list of " +
                                            std::to_string(n.size()));
        return false;
    }
    // A single number fills every component, so 1 given to a float4 state becomes 1, 1, 1, 1.
    if (n.size() == 1) n.assign(count, n[0]);
    // This drops what a longer vector has left over: a float4 given to a float3 state loses its
    // fourth number.
    n.resize(count);
    if (info.form == ValueForm::Bool)
        for (float& x : n) x = x != 0.0f ? 1.0f : 0.0f;
    if (info.kind == StateKind::Light && info.number == static_cast<int>(LightField::Type) &&
        !(n[0] == 1.0f || n[0] == 2.0f || n[0] == 3.0f)) {
        diags_.error(e.where, 3004, "state 'LightType' takes POINT, SPOT or DIRECTIONAL (1, 2 or 3)");
        return false;
    }
    v.numbers = std::move(n);
    return true;
}

bool FixedFunctionValues::accepts(const StateInfo& info, const Type* from, SourceLocation where)
{
    const std::string state = "state '" + std::string(info.name) + "'";
    if (info.form == ValueForm::Registers) {
        if (isNumberArray(from)) return true;
        diags_.error(where, 3017, state + ": a '" + from->spelling() + "' does not fill shader constants");
        return false;
    }
    const Type* to = stateType(info);
    if (from->isNumeric()) {
        // Only the shape is compared, so an int4 is accepted for a float4 state.
        if (from->isScalar() || (from->rows == to->rows && from->columns == to->columns)) return true;
        // A longer vector is cut to the state's, as an implicit conversion would be.
        if (from->kind == Type::Kind::Vector && to->kind != Type::Kind::Matrix && from->columns > to->columns) {
            diags_.warning(where, 3206, state + ": implicit truncation of vector type");
            return true;
        }
    }
    diags_.error(where, 3017,
                 state + ": cannot implicitly convert from '" + from->spelling() + "' to '" + to->spelling() + "'");
    return false;
}

bool FixedFunctionValues::fixedRegisterCount(const StateInfo& info, const Type* t, bool columnMajor, SourceLocation where)
{
    // Zero means the state has no fixed size and any count will do.
    if (info.registers == 0) return true;
    // Packing changes the count: a float4x3 fills four registers by rows but three by columns.
    const int filled = t->registerCount(columnMajor);
    if (filled == info.registers) return true;
    auto registers = [](int n) { return std::to_string(n) + (n == 1 ? " register" : " registers"); };
    diags_.error(where, 3017, "state '" + std::string(info.name) + "' fills " + registers(info.registers) + "; a '" +
                                  t->spelling() + "' fills " + registers(filled));
    return false;
}

}  // namespace glow::effect
