// GetAsyncKeyState's global key state: on X11 the server's keymap says which keys are down,
// whatever window has the focus. Elsewhere the focused window's key table answers.
#include "win32/backend/sdl/sdl_display.h"

#include <windows.h>

#include <SDL_syswm.h>
#if defined(GLOW_X11_KEYMAP) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/keysym.h>
#endif

#include <array>

namespace glow::backend::sdl {
namespace {

#if defined(GLOW_X11_KEYMAP) && defined(SDL_VIDEO_DRIVER_X11)

// Up to two keysyms per virtual key (the generic modifiers stand for both sides).
struct KeysymPair {
    // NoSymbol in second means one key is enough; NoSymbol in first means the virtual key has no
    // mapping at all.
    KeySym first = NoSymbol, second = NoSymbol;
};

KeysymPair keysymsOf(UINT key)
{
    // Both ranges run in the same order, so an offset suffices: 'C' is 2 past 'A' and gives XK_c.
    // Letters use the lower-case keysyms.
    if (key >= 'A' && key <= 'Z')
        return {KeySym(XK_a + (key - 'A'))};
    if (key >= '0' && key <= '9')
        return {KeySym(XK_0 + (key - '0'))};
    if (key >= VK_F1 && key <= VK_F12)
        return {KeySym(XK_F1 + (key - VK_F1))};
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return {KeySym(XK_KP_0 + (key - VK_NUMPAD0))};
    switch (key) {
    case VK_LEFT: return {XK_Left};
    case VK_RIGHT: return {XK_Right};
    case VK_UP: return {XK_Up};
    case VK_DOWN: return {XK_Down};
    case VK_ESCAPE: return {XK_Escape};
    // Either Enter key counts, matching virtualKeyOf, which gives both the same code.
    case VK_RETURN: return {XK_Return, XK_KP_Enter};
    case VK_SPACE: return {XK_space};
    case VK_TAB: return {XK_Tab};
    case VK_BACK: return {XK_BackSpace};
    case VK_PRIOR: return {XK_Prior};
    case VK_NEXT: return {XK_Next};
    case VK_HOME: return {XK_Home};
    case VK_END: return {XK_End};
    case VK_INSERT: return {XK_Insert};
    case VK_DELETE: return {XK_Delete};
    case VK_SHIFT: return {XK_Shift_L, XK_Shift_R};
    case VK_LSHIFT: return {XK_Shift_L};
    case VK_RSHIFT: return {XK_Shift_R};
    case VK_CONTROL: return {XK_Control_L, XK_Control_R};
    case VK_LCONTROL: return {XK_Control_L};
    case VK_RCONTROL: return {XK_Control_R};
    case VK_MENU: return {XK_Alt_L, XK_Alt_R};
    case VK_LMENU: return {XK_Alt_L};
    case VK_RMENU: return {XK_Alt_R};
    default: return {};
    }
}

// The X connection SDL's windows use; null when the windows are not X11 ones.
Display* x11Display()
{
    // The first window SDL can describe decides for all, as SDL's windows share one video driver
    // and connection.
    for (auto& [handle, w] : sdlWindows()) {
        SDL_SysWMinfo info;
        // SDL checks this version to know the structure's layout, so it must be filled in before
        // the call.
        SDL_VERSION(&info.version);
        if (w.window && SDL_GetWindowWMInfo(w.window, &info) == SDL_TRUE)
            return info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
    }
    return nullptr;
}

bool keycodeDown(Display* display, const std::array<char, 32>& keymap, KeySym keysym)
{
    if (keysym == NoSymbol)
        return false;
    // The keymap holds one bit per keycode: code 38 is byte 4, bit 6. Code 0 means no key on this
    // keyboard produces the keysym, which counts as not down.
    KeyCode code = XKeysymToKeycode(display, keysym);
    return code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0;
}

#endif

}  // namespace

std::optional<bool> globalKeyDown(UINT virtualKey)
{
#if defined(GLOW_X11_KEYMAP) && defined(SDL_VIDEO_DRIVER_X11)
    KeysymPair keysyms = keysymsOf(virtualKey);
    // Tested before the server is asked, so an unmapped key gives "cannot tell" and not "up".
    if (keysyms.first == NoSymbol)
        return std::nullopt;
    Display* display = x11Display();
    if (!display)
        return std::nullopt;
    // 32 bytes hold the 256 possible keycodes, the size XQueryKeymap writes.
    std::array<char, 32> keymap{};
    XQueryKeymap(display, keymap.data());
    // For a generic modifier either side is enough; an empty second keysym adds false.
    return keycodeDown(display, keymap, keysyms.first) || keycodeDown(display, keymap, keysyms.second);
#else
    (void)virtualKey;
    return std::nullopt;
#endif
}

}  // namespace glow::backend::sdl
