// The source swizzles of targets without arbitrary swizzle (ps_2_0, ps_2_b): what a source
// may read, and the allowed swizzle that reads the same components in the lanes used.
#pragma once

#include <array>

namespace glow::effect {

// Identity, the three rotations ps_2_0 names, and the four replicates.
bool swizzleAllowed(const std::array<int, 4>& swizzle);

// An allowed swizzle equal to `swizzle` in `lanes`; false when there is none.
bool fitSwizzle(const std::array<int, 4>& swizzle, unsigned lanes, std::array<int, 4>& fitted);

}  // namespace glow::effect
