// GetWindowLong/SetWindowLong: styles, procedure, ids, user data and the extra bytes.
#include "log/log.h"
#include "win32/user/window_manager.h"

#include <cstring>

using namespace glow;
using namespace glow::user;

namespace {

// Reads and writes a window's stored fields through one index: negative values name fixed fields
// such as the styles or the procedure, the rest are byte offsets into the window's extra bytes.
// The pointer-sized functions hold the switch over the fields, and the 32-bit forms pass negative
// indexes on to them, except for the procedure. Extra bytes are bounds-checked by extraRange,
// which tests the sign before the cast so that a negative index cannot wrap. With 8 extra bytes,
// index 4 fits a LONG (4 + 4) but not a 64-bit LONG_PTR (4 + 8).
bool extraRange(const Window& w, int index, size_t size)
{
    return index >= 0 && size_t(index) + size <= w.extra.size();
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index)
{
    Window* w = validWindow(window, "GetWindowLongA");
    if (!w)
        return 0;
    switch (index) {
    // The step through LONG sign-extends the style, so on 64-bit a window with WS_POPUP
    // (0x80000000) reads as a negative value.
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    // The menu field doubles as the control id in a child window; other windows keep their menu
    // there and so have no id to report.
    case GWLP_ID: return (w->style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(w->menu) : 0;
    case GWLP_USERDATA: return w->userData;
    default:
        // The wide read is tried first; the last four extra bytes can still be read as a
        // sign-extended LONG below. memcpy is used because the offset need not be aligned.
        if (extraRange(*w, index, sizeof(LONG_PTR))) {
            LONG_PTR value;
            std::memcpy(&value, w->extra.data() + index, sizeof value);
            return value;
        }
        if (extraRange(*w, index, sizeof(LONG))) {
            LONG value;
            std::memcpy(&value, w->extra.data() + index, sizeof value);
            return value;
        }
        SetLastError(1413);  // ERROR_INVALID_INDEX
        logFailure(Area::User, Reason::InvalidCall, "GetWindowLongA", "invalid index " + std::to_string(index));
        return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    Window* w = validWindow(window, "SetWindowLongA");
    if (!w)
        return 0;
    // Taken before any change, because the switch overwrites the field and this is what the call
    // returns.
    LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // The window may rewrite styleNew while it handles WM_STYLECHANGING; what stands there
        // afterwards is stored, not the caller's value.
        STYLESTRUCT change{index == GWL_STYLE ? w->style : w->exStyle, DWORD(value)};
        sendTo(window, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&change));
        // The handler can destroy the window, so it is looked up again before anything is written
        // through the pointer.
        if (!(w = findWindow(window)))
            return 0;
        // The frame keeps its old measures until SetWindowPos with SWP_FRAMECHANGED (or any
        // move or size) recomputes the client area, as on the desktop.
        (index == GWL_STYLE ? w->style : w->exStyle) = change.styleNew;
        sendTo(window, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&change));
        if ((w = findWindow(window)))
            reportToBackend(*w);
        break;
    }
    case GWLP_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            logFailure(Area::User, Reason::InvalidCall, "SetWindowLongA", "a window procedure cannot be null");
            return 0;
        }
        w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID:
        if (w->style & WS_CHILD)
            w->menu = reinterpret_cast<HMENU>(value);
        break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_HWNDPARENT: w->owner = reinterpret_cast<HWND>(value); break;
    default:
        if (extraRange(*w, index, sizeof(LONG_PTR))) {
            std::memcpy(w->extra.data() + index, &value, sizeof value);
        } else if (extraRange(*w, index, sizeof(LONG))) {
            LONG narrow = LONG(value);
            std::memcpy(w->extra.data() + index, &narrow, sizeof narrow);
        } else {
            SetLastError(1413);  // ERROR_INVALID_INDEX
            logFailure(Area::User, Reason::InvalidCall, "SetWindowLongA", "invalid index " + std::to_string(index));
            return 0;
        }
    }
    return old;
}

// The 32-bit forms: a pointer-sized field does not fit, so the procedure is refused here.
LONG WINAPI GetWindowLongA(HWND window, int index)
{
    if (index == GWL_WNDPROC) {
        SetLastError(1413);
        logFailure(Area::User, Reason::InvalidCall,
                   "GetWindowLongA", "GWL_WNDPROC is pointer sized: use GetWindowLongPtrA");
        return 0;
    }
    // Extra bytes are handled here and not passed on, since the pointer-sized functions take eight
    // bytes on 64-bit wherever they fit: a read at offset 0 would then mix in a separate value
    // stored at offset 4.
    if (index >= 0) {
        Window* w = validWindow(window, "GetWindowLongA");
        if (!w || !extraRange(*w, index, sizeof(LONG))) {
            if (w) {
                SetLastError(1413);
                logFailure(Area::User, Reason::InvalidCall, "GetWindowLongA", "invalid index " + std::to_string(index));
            }
            return 0;
        }
        LONG value;
        std::memcpy(&value, w->extra.data() + index, sizeof value);
        return value;
    }
    return LONG(GetWindowLongPtrA(window, index));
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value)
{
    if (index == GWL_WNDPROC) {
        SetLastError(1413);
        logFailure(Area::User, Reason::InvalidCall,
                   "SetWindowLongA", "GWL_WNDPROC is pointer sized: use SetWindowLongPtrA");
        return 0;
    }
    if (index >= 0) {  // extra bytes: exactly four of them
        Window* w = validWindow(window, "SetWindowLongA");
        if (!w || !extraRange(*w, index, sizeof(LONG))) {
            if (w) {
                SetLastError(1413);
                logFailure(Area::User, Reason::InvalidCall, "SetWindowLongA", "invalid index " + std::to_string(index));
            }
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return LONG(SetWindowLongPtrA(window, index, value));
}
