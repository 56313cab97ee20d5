/*
 * Keeps errors back under the address of their expression node, then walks a whole expression to
 * pass on those stored for it and its parts.
 */
#include "d3dx9/effect/checked_tree.h"

#include <algorithm>

namespace glow::effect {

void CheckedTree::defer(const Expr& e, Diagnostic d)
{
    // One counter serves all nodes, so order compares across expressions.
    deferred_[&e].push_back({deferredCount_++, std::move(d)});
}

bool CheckedTree::reportDeferred(const Expr& e, Diagnostics& diags) const
{
    if (deferred_.empty()) return true;
    std::vector<const DeferredError*> found;
    visitExpressions(e, [&](const Expr& x) {
        auto it = deferred_.find(&x);
        if (it != deferred_.end())
            for (const DeferredError& d : it->second) found.push_back(&d);
        return true;
    });
    // The walk collects by tree position: orders 5 then 2 are reported as 2, 5.
    std::sort(found.begin(), found.end(), [](const DeferredError* a, const DeferredError* b) { return a->order < b->order; });
    for (const DeferredError* d : found) diags.error(d->diagnostic.where, d->diagnostic.code, d->diagnostic.text);
    // Entries stay stored, so another call on the same expression reports them again.
    return found.empty();
}

}  // namespace glow::effect
