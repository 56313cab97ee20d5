// The dialog manager's records shared by the dialog and control files of USER: parsed
// templates, the state of a running dialog, the built-in control classes and what the
// painter reads of them. Not for other folders (they use the Win32 calls).
#pragma once

#include "win32/resources/resources.h"
#include "win32/user/window_manager.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glow::user {

// ---- Templates (parsed by the resources part, or built in memory)
using resources::DialogItemTemplate;
using resources::DialogTemplate;

// ---- A running dialog
struct DialogRecord {
    DLGPROC procedure = nullptr;
    HFONT font = nullptr;  // the dialog font, owned
    SIZE baseUnits{8, 16};  // average character width and height of the font
    bool ended = false;
    INT_PTR result = 0;
    HWND lastFocus = nullptr;
};

// The record of a dialog window, or null for any other window.
DialogRecord* findDialog(HWND window);
// Creates the dialog and its controls, sends WM_INITDIALOG and sets the first focus.
// Null (after a logged reason) when a control or the window cannot be made.
HWND createDialogWindow(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
// Drops a dialog's record and its font (its window is going away).
void forgetDialog(HWND dialog);
// The modal loop of DialogBox*: runs until EndDialog, then destroys the dialog.
INT_PTR runModalDialog(HWND dialog, HWND owner);

// Dialog units to pixels with the dialog's base units.
RECT dialogUnitsToPixels(SIZE baseUnits, short x, short y, short cx, short cy);
// The base units of a font: average width of the alphabet and the line height.
SIZE fontBaseUnits(HFONT font);

// ---- Built-in controls
void registerControlClasses();
bool isClass(HWND window, std::string_view name);
bool isClassName(std::string_view a, std::string_view b);  // without letter case
// True when `window` is a child, grandchild ... of `ancestor`.
bool isDescendant(HWND ancestor, HWND window);
// Sends WM_COMMAND with the control's id and a notification code to its parent.
void notifyParent(HWND control, WORD code);

// What the painter reads of a control.
struct ComboItem {
    std::string text;
    LONG_PTR data = 0;
};
struct ComboView {
    std::span<const ComboItem> items;
    int selected = -1;
    bool dropped = false;
    int highlighted = -1;  // the lit row of the open list
    int topIndex = 0;
    int visibleRows = 0;
    int rowHeight = 0;
};
std::optional<ComboView> comboView(HWND combo);
// The full height (dialog template's cy in pixels) a combo box's open list may take.
void setComboListHeight(HWND combo, int pixels);
bool buttonChecked(HWND button);

// A message box as a modal dialog built in memory: the icon named by the MB_ICON bits, the
// text with its line breaks and the buttons; the answer is the id of the button pressed.
int runMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type,
                        const std::vector<int>& buttons, const std::vector<std::string>& buttonTexts,
                        size_t defaultIndex);

// ---- Painting: the whole client area of a dialog, controls, focus mark and open list, as
// 32-bit X8R8G8B8 pixels (top row first).
std::vector<uint32_t> paintDialogImage(HWND dialog, int& width, int& height);
// Paints the dialog into its window surface when the display shows it.
void paintDialog(HWND dialog);

}  // namespace glow::user
