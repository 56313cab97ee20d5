// The combo box class as a drop-down list: items with pointer-sized data, one selection,
// and an open list that scrolls and follows the arrows, Home/End, the wheel and the first
// letter. A change the user makes is told to the parent with CBN_SELCHANGE; a change the
// program makes (CB_SETCURSEL) is not.
#include "win32/user/dialog_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace glow::user {
namespace {

// The selection and the lit row are separate so that browsing an open list does not change the
// selection until the list is committed.
struct ComboState {
    std::vector<ComboItem> items;
    // -1 means no selection, which is also the value of CB_ERR that CB_GETCURSEL reports.
    int selected = -1;
    bool dropped = false;
    // Used as the current row only while the list is open; opening and closing both reset it to
    // the selection.
    int highlighted = -1;
    // The first item shown in the open list.
    int topIndex = 0;
    int listHeight = 0;  // the whole control with its open list, in pixels
    int rowHeight = 15;
    int fieldHeight = 21;
};

std::unordered_map<uintptr_t, ComboState>& combos()
{
    static std::unordered_map<uintptr_t, ComboState> states;
    return states;
}

// Creates the state on first use. References stay valid while other combos are added, but not once
// this combo's entry is erased at WM_NCDESTROY.
ComboState& stateOf(HWND combo) { return combos()[handleValue(combo)]; }

int count(const ComboState& s) { return int(s.items.size()); }
bool validIndex(const ComboState& s, WPARAM index) { return intptr_t(index) >= 0 && intptr_t(index) < count(s); }

// The rows that fit below the field, less 2 pixels for the border, but no more than there are
// items. With heights 150, 21 and 15, (150 - 21 - 2) / 15 gives 8; with 3 items the result is 3.
// It is at least 1, even when no list height was set.
int visibleRows(const ComboState& s)
{
    int rows = std::max(1, (s.listHeight - s.fieldHeight - 2) / std::max(1, s.rowHeight));
    return std::min(rows, std::max(1, count(s)));
}

// Scrolls by the least amount that shows the row: with 8 rows and topIndex 0, row 10 moves
// topIndex to 3, so 3 to 10 are shown. The final clamp keeps the last page full.
void keepVisible(ComboState& s, int row)
{
    int rows = visibleRows(s);
    if (row < s.topIndex)
        s.topIndex = row;
    else if (row >= s.topIndex + rows)
        s.topIndex = row - rows + 1;
    s.topIndex = std::clamp(s.topIndex, 0, std::max(0, count(s) - rows));
}

void repaintParent(HWND control)
{
    if (Window* w = findWindow(control); w && w->parent)
        InvalidateRect(w->parent, nullptr, FALSE);
}

// The one path for user choices. An open list only moves its lit row; a closed one changes the
// selection and notifies the parent. An index past either end is clamped, so key handlers need not
// check it.
void choose(HWND combo, int index)
{
    ComboState& s = stateOf(combo);
    if (count(s) == 0)
        return;
    index = std::clamp(index, 0, count(s) - 1);
    if (s.dropped) {
        s.highlighted = index;
        keepVisible(s, index);
        repaintParent(combo);
        return;
    }
    // Pressing an arrow at the end of the list clamps to the same item and must not report a
    // change.
    if (index == s.selected)
        return;
    s.selected = index;
    repaintParent(combo);
    notifyParent(combo, CBN_SELCHANGE);
}

void openList(HWND combo, bool open)
{
    ComboState& s = stateOf(combo);
    if (s.dropped == open)
        return;
    // Sent while the list is still closed, so the parent can fill or change the items before they
    // are shown.
    if (open)
        notifyParent(combo, CBN_DROPDOWN);
    // Fetched again because the parent's handler has run since the first lookup.
    ComboState& now = stateOf(combo);
    now.dropped = open;
    // On closing, this discards the lit row, so Escape or a lost focus leaves the selection as it
    // was.
    now.highlighted = now.selected;
    if (open)
        keepVisible(now, std::max(0, now.selected));
    repaintParent(combo);
    if (!open)
        notifyParent(combo, CBN_CLOSEUP);
}

// Closes the open list, taking its lit row as the user's choice.
void commitList(HWND combo)
{
    // Saved first because openList resets the lit row. With the list closed, choose() then takes
    // the branch that sets the selection, so CBN_CLOSEUP reaches the parent before CBN_SELCHANGE.
    int lit = stateOf(combo).highlighted;
    openList(combo, false);
    if (lit >= 0)
        choose(combo, lit);
}

// The row that keys and letters move from: the lit one in an open list, otherwise the selection.
int current(const ComboState& s) { return s.dropped ? s.highlighted : s.selected; }

void onKey(HWND combo, WPARAM key, bool alt)
{
    ComboState& s = stateOf(combo);
    int at = current(s), page = visibleRows(s);
    switch (key) {
    case VK_UP:
    // With nothing current, both directions start at the first item: up picks 0 here, and down
    // computes -1 + 1.
    case VK_LEFT: choose(combo, at < 0 ? 0 : at - 1); break;
    case VK_DOWN:
        // Alt+Down toggles the list, and closing it this way accepts the lit row, as F4 and Enter
        // do.
        if (alt) s.dropped ? commitList(combo) : openList(combo, true);
        else choose(combo, at + 1);
        break;
    case VK_RIGHT: choose(combo, at + 1); break;
    case VK_HOME: choose(combo, 0); break;
    case VK_END: choose(combo, count(s) - 1); break;
    case VK_PRIOR: choose(combo, at - page); break;
    case VK_NEXT: choose(combo, at + page); break;
    case VK_F4: s.dropped ? commitList(combo) : openList(combo, true); break;
    case VK_RETURN: if (s.dropped) commitList(combo); break;
    case VK_ESCAPE: openList(combo, false); break;
    default: break;
    }
}

// The first letter: the next item after the current one whose text starts with it.
void onLetter(HWND combo, char letter)
{
    ComboState& s = stateOf(combo);
    int n = count(s), at = current(s);
    for (int step = 1; step <= n; ++step) {
        // Starts after the current item and wraps round: with 4 items and 2 current, the order is
        // 3, 0, 1, 2. With none current, it starts at 0. The current item comes last, so repeating
        // a letter cycles through its matches.
        int i = ((at < 0 ? -1 : at) + step + n) % n;
        const std::string& text = s.items[size_t(i)].text;
        if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) ==
                                 std::tolower(static_cast<unsigned char>(letter))) {
            choose(combo, i);
            return;
        }
    }
}

void onWheel(HWND combo, int delta)
{
    ComboState& s = stateOf(combo);
    int notches = delta / WHEEL_DELTA;
    if (s.dropped) {
        // Three rows for each notch: wheel down gives delta -120, one notch of -1, and topIndex
        // grows by 3. The lit row stays where it is.
        s.topIndex = std::clamp(s.topIndex - 3 * notches, 0, std::max(0, count(s) - visibleRows(s)));
        repaintParent(combo);
    } else {
        // A closed combo steps its selection instead, one item for each notch, and notifies the
        // parent through choose().
        choose(combo, (s.selected < 0 ? 0 : s.selected) - notches);
    }
}

void onClick(HWND combo, int y)
{
    SetFocus(combo);
    // Looked up after SetFocus, which sends messages whose handlers can change the combo.
    ComboState& s = stateOf(combo);
    if (!s.dropped || y < s.fieldHeight) {
        // A click on the field toggles the list; closing it here does not take the lit row.
        s.dropped ? openList(combo, false) : openList(combo, true);
        return;
    }
    // The - 1 skips the line between field and list. With field height 21, row height 15 and
    // topIndex 3, y = 52 gives 3 + 30 / 15 = row 5.
    int row = s.topIndex + (y - s.fieldHeight - 1) / std::max(1, s.rowHeight);
    // A click below the last shown row is ignored and leaves the list open.
    if (row >= 0 && row < std::min(count(s), s.topIndex + visibleRows(s))) {
        s.highlighted = row;
        commitList(combo);
    }
}

// Returns the index where the item landed, which for a sorted combo replaces the one passed in. A
// null text is stored as an empty one.
int insertAt(ComboState& s, int index, const char* text, bool sorted)
{
    std::string value = text ? text : "";
    if (sorted) {
        index = 0;
        // Passes over equal texts too, so an item goes after those that compare the same, ignoring
        // case.
        while (index < count(s) && lstrcmpiA(s.items[size_t(index)].text.c_str(), value.c_str()) <= 0)
            ++index;
    }
    s.items.insert(s.items.begin() + index, ComboItem{value, 0});
    // Keeps the same item selected: with selection 2, an insert at 1 or 2 moves it to 3. A
    // selection of -1 is never touched.
    if (s.selected >= index)
        ++s.selected;
    return index;
}

LRESULT listMessage(HWND combo, UINT message, WPARAM wParam, LPARAM lParam)
{
    ComboState& s = stateOf(combo);
    // Meaningful only for the messages that add a string; the others leave this pointer unread.
    const char* text = reinterpret_cast<const char*>(lParam);
    bool sorted = findWindow(combo)->style & CBS_SORT;
    switch (message) {
    case CB_ADDSTRING: repaintParent(combo); return insertAt(s, count(s), text, sorted);
    case CB_INSERTSTRING:
        // Index -1 appends. CB_INSERTSTRING puts the item where it is told, even in a combo with
        // CBS_SORT.
        if (intptr_t(wParam) == -1) return insertAt(s, count(s), text, false);
        if (intptr_t(wParam) < 0 || intptr_t(wParam) > count(s)) return CB_ERR;
        return insertAt(s, int(wParam), text, false);
    case CB_DELETESTRING:
        if (!validIndex(s, wParam)) return CB_ERR;
        s.items.erase(s.items.begin() + intptr_t(wParam));
        // Deleting the selected item leaves no selection; deleting one before it shifts the index
        // down so that the same item stays selected.
        if (s.selected == int(wParam)) s.selected = -1;
        else if (s.selected > int(wParam)) --s.selected;
        repaintParent(combo);
        return count(s);
    case CB_RESETCONTENT:
        s.items.clear();
        s.selected = s.highlighted = -1;
        s.topIndex = 0;
        repaintParent(combo);
        return CB_OKAY;
    case CB_GETCOUNT: return count(s);
    case CB_GETCURSEL: return s.selected;
    case CB_SETCURSEL:
        repaintParent(combo);
        // Passing -1 is the usual way to clear the selection, and it returns CB_ERR although the
        // clearing worked.
        if (!validIndex(s, wParam)) {
            s.selected = -1;
            return CB_ERR;
        }
        s.selected = int(wParam);
        keepVisible(s, s.selected);
        return s.selected;
    case CB_GETLBTEXTLEN: return validIndex(s, wParam) ? LRESULT(s.items[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
        if (!validIndex(s, wParam) || !lParam) return CB_ERR;
        // Copies the terminator as well, so the caller's buffer needs one byte more than
        // CB_GETLBTEXTLEN reports.
        std::memcpy(reinterpret_cast<char*>(lParam), s.items[wParam].text.c_str(), s.items[wParam].text.size() + 1);
        return LRESULT(s.items[wParam].text.size());
    case CB_GETITEMDATA: return validIndex(s, wParam) ? s.items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!validIndex(s, wParam)) return CB_ERR;
        s.items[wParam].data = lParam;
        return TRUE;
    case CB_SHOWDROPDOWN: openList(combo, wParam != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return s.dropped;
    case CB_GETTOPINDEX: return s.topIndex;
    default: return CB_ERR;
    }
}

// Covers the whole numeric range, so a message inside it that listMessage does not handle returns
// CB_ERR and does not reach DefWindowProcA.
bool isListMessage(UINT message) { return message >= CB_ADDSTRING && message <= CB_GETTOPINDEX; }

// Input the control takes only while enabled.
bool isInput(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_MOUSEWHEEL ||
           message == WM_LBUTTONDOWN;
}

}  // namespace

// The field height is taken from the window's present rectangle, so the combo must already have
// its closed size when this is called.
void setComboListHeight(HWND combo, int pixels)
{
    ComboState& s = stateOf(combo);
    s.listHeight = pixels;
    if (Window* w = findWindow(combo))
        s.fieldHeight = w->rect.bottom - w->rect.top;
}

std::optional<ComboView> comboView(HWND combo)
{
    // Uses find() instead of stateOf() so that asking about another kind of window does not create
    // combo state for it.
    auto found = combos().find(handleValue(combo));
    if (!findWindow(combo) || found == combos().end())
        return std::nullopt;
    const ComboState& s = found->second;
    return ComboView{s.items, s.selected, s.dropped, s.highlighted, s.topIndex, visibleRows(s), s.rowHeight};
}

LRESULT CALLBACK comboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled before the enabled test, so a program can fill and query a disabled combo.
    if (isListMessage(message))
        return listMessage(window, message, wParam, lParam);
    if (isInput(message) && !IsWindowEnabled(window))
        return 0;
    switch (message) {
    case WM_CREATE: stateOf(window); return 0;
    case WM_GETDLGCODE:
        // While the list is open the combo asks for all keys; otherwise a dialog would take Enter
        // and Escape for its own buttons.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (stateOf(window).dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
        // Adds 2 pixels of spacing: a font height of 13 gives rows of 15, the default.
        stateOf(window).rowHeight = fontBaseUnits(reinterpret_cast<HFONT>(wParam)).cy + 2;
        return 0;
    case WM_KEYDOWN: onKey(window, wParam, false); return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            // Alt+Up is passed on as Alt+Down, since both toggle the list.
            onKey(window, VK_DOWN, true);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CHAR: onLetter(window, char(wParam)); return 0;
    // The high word is signed; without the cast to short, a turn towards the user would read as a
    // large positive delta.
    case WM_MOUSEWHEEL: onWheel(window, short(HIWORD(wParam))); return 0;
    case WM_LBUTTONDOWN: onClick(window, short(HIWORD(lParam))); return 0;
    case WM_SETFOCUS:
        repaintParent(window);
        notifyParent(window, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Closes the list without taking the lit row, and does so before the parent hears of the
        // lost focus.
        openList(window, false);
        notifyParent(window, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        // A disabled combo ignores keys and clicks, so an open list could no longer be closed by
        // the user.
        if (!wParam) openList(window, false);
        repaintParent(window);
        return 0;
    case WM_NCDESTROY:
        // Ends the state's life with the window; references from stateOf() are invalid after this.
        combos().erase(handleValue(window));
        return DefWindowProcA(window, message, wParam, lParam);
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace glow::user
