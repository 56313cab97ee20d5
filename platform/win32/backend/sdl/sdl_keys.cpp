// Physical keys (SDL scancodes, the US layout's positions) to Windows virtual-key codes.
#include "win32/backend/sdl/sdl_display.h"

#include <windows.h>

namespace glow::backend::sdl {

// Works from the key's position, not its label: on a French keyboard the key marked A sits where
// the US layout has Q, and gives 'Q'.
UINT virtualKeyOf(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return UINT('A' + (code - SDL_SCANCODE_A));
    // SDL numbers the digits 1 to 9 and then 0, while Windows starts at 0, so an offset works only
    // for 1 to 9 and the switch handles 0. The keypad digits are split the same way.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return UINT('1' + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return UINT(VK_F1 + (code - SDL_SCANCODE_F1));
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return UINT(VK_NUMPAD1 + (code - SDL_SCANCODE_KP_1));
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    // Modifiers keep their side here; keyChanged folds them into the generic code after the
    // lookup.
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    // keyChanged takes 0 as the sign to drop the event.
    default: return 0;
    }
}

}  // namespace glow::backend::sdl
