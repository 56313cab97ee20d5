// A solid or hollow brush.
#pragma once

#include "win32/gdi/objects.h"

namespace glow::gdi {

struct Brush final : GdiObject {
    static constexpr ObjectKind kKind = ObjectKind::Brush;
    COLORREF color = 0;
    bool hollow = false;
};

}  // namespace glow::gdi
