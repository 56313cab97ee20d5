// Test hook: how many GDI objects (device contexts, bitmaps, fonts, brushes) are alive.
// Stock objects are not counted, so a balanced sequence of calls leaves the count unchanged.
#pragma once

#include <cstddef>

namespace glow::gdi {

std::size_t liveObjectCount();

}  // namespace glow::gdi
