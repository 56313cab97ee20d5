/*
 * Turns two equally shaped matrices from rows into columns, emits one instruction per column and
 * scatters each result back into rows. A 4 by 3 matrix takes three instructions of four components
 * each.
 */
#include "d3dx9/effect/matrix_columns.h"

namespace glow::effect {

namespace {

Value column(const std::vector<Value>& rows, int c)
{
    Value v;
    v.count = static_cast<int>(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) v.c[r] = rows[r].c[static_cast<size_t>(c)];
    return v;
}

}  // namespace

std::vector<Value> columnwise(IrBuilder& ir, const std::string& op, const std::vector<Value>& a, const std::vector<Value>& b)
{
    if (a.size() != b.size() || a.empty() || a.size() > 4 || (op != "+" && op != "-" && op != "*")) return {};
    const int columns = a[0].count;
    for (size_t r = 0; r < a.size(); ++r)
        if (a[r].count != columns || b[r].count != columns) return {};
    // Each column is checked before the first instruction is emitted, so an empty result leaves
    // nothing behind in ir.
    for (int c = 0; c < columns; ++c) {
        const Value x = column(a, c), y = column(b, c);
        if (!(x.isDirect() || x.allLiteral()) || !(y.isDirect() || y.allLiteral())) return {};
    }
    std::vector<Value> rows(a.size());
    for (Value& row : rows) row.count = columns;
    for (int c = 0; c < columns; ++c) {
        const Value x = column(a, c), y = column(b, c);
        const Value r = op == "+" ? ir.add(x, y) : op == "-" ? ir.sub(x, y) : ir.mul(x, y);
        // Component k of the column's result belongs to row k, which undoes the transposition made
        // by column.
        for (size_t k = 0; k < rows.size(); ++k) rows[k].c[static_cast<size_t>(c)] = r.c[k];
    }
    return rows;
}

}  // namespace glow::effect
