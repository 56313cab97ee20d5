// Short builders of program trees, for the generator and for hand-made trees in tests.
#pragma once

#include "program.h"

#include <string>
#include <utility>
#include <vector>

namespace glow::differential {

inline Place at(std::string base, int size, int index = -1, std::string member = {})
{
    Place p;
    p.base = std::move(base);
    p.size = size;
    p.index = index;
    p.member = std::move(member);
    return p;
}

// The width comes from the number of values, so literal({0.1f, 0.1f}) is two lanes wide. It is
// taken before the vector is moved from, after which size() could not be relied on.
inline Expr literal(std::vector<float> v)
{
    Expr e;
    e.kind = ExprKind::Literal;
    e.size = static_cast<int>(v.size());
    e.values = std::move(v);
    return e;
}

inline Expr node(ExprKind kind, int size, std::vector<Expr> args, std::string name = {})
{
    Expr e;
    e.kind = kind;
    e.size = size;
    e.args = std::move(args);
    e.name = std::move(name);
    return e;
}

inline Expr call(const std::string& f, int size, std::vector<Expr> args) { return node(ExprKind::Intrinsic, size, std::move(args), f); }

// The result is as wide as the lane list, not as a: swizzle(a, {0}) has size 1 whatever the width
// of a.
inline Expr swizzle(Expr a, std::vector<int> lanes)
{
    Expr e = node(ExprKind::Swizzle, static_cast<int>(lanes.size()), {std::move(a)});
    e.swizzle = std::move(lanes);
    return e;
}

// Takes its width from the place, so p.size must already be the width read.
inline Expr read(const Place& p)
{
    Expr e;
    e.kind = ExprKind::Read;
    e.size = p.size;
    e.place = p;
    return e;
}

}  // namespace glow::differential
