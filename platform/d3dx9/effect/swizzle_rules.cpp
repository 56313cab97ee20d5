/*
 * Tests a swizzle against a small fixed set and, when it is not in the set, searches for a member
 * that agrees in the lanes used.
 */
#include "d3dx9/effect/swizzle_rules.h"

namespace glow::effect {

bool swizzleAllowed(const std::array<int, 4>& s)
{
    static const std::array<int, 4> allowed[] = {{0, 1, 2, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {3, 2, 1, 0}};
    for (const auto& a : allowed)
        if (a == s) return true;
    return s[0] == s[1] && s[1] == s[2] && s[2] == s[3];
}

bool fitSwizzle(const std::array<int, 4>& s, unsigned lanes, std::array<int, 4>& fitted)
{
    static const std::array<int, 4> candidates[] = {{0, 1, 2, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {3, 2, 1, 0},
                                                    {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    if (swizzleAllowed(s)) {
        fitted = s;
        return true;
    }
    // Lane k is compared only when bit k is set: {1, 2, 2, 2} with lanes 3 fails identity and
    // gives {1, 2, 0, 3}. Without a match, fitted is left untouched.
    for (const auto& c : candidates) {
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k)
            if (lanes & (1u << k)) ok = c[k] == s[k];
        if (ok) {
            fitted = c;
            return true;
        }
    }
    return false;
}

}  // namespace glow::effect
