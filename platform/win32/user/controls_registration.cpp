// The built-in control classes a dialog template names, registered once on first use, and
// the helpers the controls share.
#include "win32/user/dialog_manager.h"

namespace glow::user {

LRESULT CALLBACK buttonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK staticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK comboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The static's initializer runs on the first call and its result is kept, so later calls do
// nothing and a failed registration is not tried again. createDialogWindow calls this before it
// makes the first control.
void registerControlClasses()
{
    static bool registered = [] {
        struct Entry {
            const char* name;
            WNDPROC procedure;
        };
        bool all = true;
        for (Entry entry : {Entry{"Button", buttonProcedure}, Entry{"Static", staticProcedure},
                            Entry{"ComboBox", comboBoxProcedure}}) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = entry.procedure;
            wc.lpszClassName = entry.name;
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            // RegisterClassA stands left of && so that it still runs after an earlier entry
            // failed; with the operands swapped, one failure would leave the remaining classes
            // unregistered.
            all = RegisterClassA(&wc) != 0 && all;
        }
        return all;
    }();
    (void)registered;
}

bool isClass(HWND window, std::string_view name)
{
    Window* w = findWindow(window);
    return w && w->windowClass && isClassName(w->windowClass->name, name);
}

void notifyParent(HWND control, WORD code)
{
    Window* w = findWindow(control);
    if (!w || !w->parent)
        return;
    // The low word of wParam carries the control id and the high word the notification code.
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

}  // namespace glow::user
