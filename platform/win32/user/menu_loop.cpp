// The menu bar's modal loop: entered by Alt, F10, Alt+<mnemonic> or a click; keys move
// through the bar and its popups until an item is chosen or the loop is cancelled. The
// chosen command is posted as WM_COMMAND after WM_EXITMENULOOP, as the desktop does.
#include "log/log.h"
#include "win32/user/window_manager.h"

#include <cctype>

namespace glow::user {
namespace {

constexpr WPARAM kClosedMenu = 0xFFFF;  // WM_MENUSELECT's "menu closed" flags

// Choosing is barred here, not highlighting: moveItem skips separators only, so a greyed item can
// be selected yet choose refuses it.
bool selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// Keeps the bar and window as handles and resolves them through bar(), popup() and findWindow,
// since any message sent here can run program code that alters the menu or destroys the window.
// Both run methods return the chosen command id, or 0 for nothing chosen.
class MenuTracker {
public:
    MenuTracker(HWND window, HMENU bar) : window_(window), bar_(bar) {}

    UINT runScripted(UINT command)
    {
        HMENU container = nullptr;
        int position = 0;
        MenuItem* item = findMenuCommand(bar_, command, &container, &position);
        if (!item || !selectable(*item)) {
            logFailure(Area::User, Reason::NotFound,
                       "menu", "item " + std::to_string(command) + " is missing or disabled");
            return 0;
        }
        // An item directly on the bar has no popup to open, so the popup messages are sent only
        // for an item inside one.
        if (container != bar_) {
            sendTo(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(container), MAKELPARAM(barIndexOf(container), 0));
            sendTo(window_, WM_MENUSELECT, MAKEWPARAM(command, item->flags & 0xFFFF), reinterpret_cast<LPARAM>(container));
            sendTo(window_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(container), 0);
        }
        return command;
    }

    // Keys from the queue drive the menu; other messages are dispatched as usual.
    UINT runInteractive(char openByChar)
    {
        if (openByChar) {
            if (!selectBarByMnemonic(openByChar))
                return 0;  // no such menu: the key is not for us
            openPopup();
        } else {
            // Without a mnemonic only the first title is highlighted; its popup stays closed until
            // Down, Enter, a mnemonic or a click opens it.
            selectBar(0);
        }
        MSG msg;
        // Checked again on each pass because a dispatched message or a menu notification may have
        // destroyed the window.
        while (findWindow(window_)) {
            if (!nextMessage(msg)) {
                PostQuitMessage(int(msg.wParam));  // a modal loop hands WM_QUIT on
                return 0;
            }
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                if (auto result = onKey(UINT(msg.wParam)); result.done)
                    return result.command;
            } else if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) {
                // Uses msg.pt because it is in screen coordinates for both messages, while their
                // lParams differ: client coordinates for one, screen for the other.
                if (auto result = onClick(msg.pt); result.done)
                    return result.command;
            } else if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP || msg.message == WM_MOUSEMOVE) {
                // the press decides; releases and moves do not move the selection
            } else if (msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP && msg.message != WM_CHAR &&
                       msg.message != WM_SYSCHAR) {
                // Paints, timers and the like still reach the program; key releases and characters
                // are dropped above, so the window does not act on keys meant for the menu.
                DispatchMessageA(&msg);
            }
        }
        return 0;
    }

private:
    // While done is false the loop goes on and command is ignored; done with command 0 is a
    // cancel.
    struct KeyResult {
        bool done;
        UINT command;
    };

    Menu* bar() { return findMenu(bar_); }
    // Null whenever no popup is open, so callers use it both as the state test and as the lookup.
    Menu* popup() { return popupOpen_ ? findMenu(currentPopup()) : nullptr; }
    HMENU currentPopup() { return bar() && barIndex_ < bar()->items.size() ? bar()->items[barIndex_].popup : nullptr; }

    // Falls back to 0 when the popup does not hang directly from a bar title.
    int barIndexOf(HMENU popup)
    {
        Menu* b = bar();
        for (size_t i = 0; b && i < b->items.size(); ++i)
            if (b->items[i].popup == popup)
                return int(i);
        return 0;
    }

    void selectBar(size_t index)
    {
        barIndex_ = index;
        paintMenuBar(window_, int(index));
        if (Menu* b = bar(); b && index < b->items.size())
            sendTo(window_, WM_MENUSELECT, MAKEWPARAM(index, b->items[index].flags | (b->items[index].popup ? MF_POPUP : 0)),
                   reinterpret_cast<LPARAM>(bar_));
    }

    bool selectBarByMnemonic(char c)
    {
        Menu* b = bar();
        // The first matching title wins. The cast keeps std::tolower defined for characters that
        // are negative as plain char.
        for (size_t i = 0; b && i < b->items.size(); ++i)
            if (menuMnemonic(b->items[i].text) == std::tolower(static_cast<unsigned char>(c))) {
                selectBar(i);
                return true;
            }
        return false;
    }

    void openPopup()
    {
        HMENU p = currentPopup();
        if (!p || popupOpen_)
            return;
        // Must be set before moveItem, which gets its menu from popup() and would otherwise do
        // nothing.
        popupOpen_ = true;
        // Starting at -1 makes the step of +1 land on item 0, or on the first item after any
        // leading separators.
        item_ = -1;
        // Sent before an item is selected, so the program can still update the popup's items.
        sendTo(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(p), MAKELPARAM(barIndex_, 0));
        moveItem(+1);
        // Draws the popup even when moveItem found nothing to select, as with an empty menu.
        paintPopup(window_, currentPopup(), int(barIndex_), item_);
    }

    // Call this before changing barIndex_: the popup named in WM_UNINITMENUPOPUP is looked up
    // through it.
    void closePopup()
    {
        if (!popupOpen_)
            return;
        popupOpen_ = false;
        closePopupImage(window_);
        sendTo(window_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(currentPopup()), 0);
    }

    void moveItem(int step)
    {
        Menu* p = popup();
        if (!p || p->items.empty())
            return;
        int count = int(p->items.size());
        // At most one full turn, so a popup holding only separators ends the search with item_
        // unchanged.
        for (int tries = 0, at = item_; tries < count; ++tries) {
            // Adding count keeps the index non-negative, as % takes the sign of its left side:
            // with 5 items, Up from 0 gives (-1 % 5 + 5) % 5 = 4.
            at = ((at + step) % count + count) % count;
            if (!(p->items[size_t(at)].flags & MF_SEPARATOR)) {
                item_ = at;
                paintPopup(window_, currentPopup(), int(barIndex_), item_);
                const MenuItem& it = p->items[size_t(at)];
                sendTo(window_, WM_MENUSELECT, MAKEWPARAM(it.id, it.flags & 0xFFFF), reinterpret_cast<LPARAM>(currentPopup()));
                return;
            }
        }
    }

    void moveBar(int step)
    {
        Menu* b = bar();
        if (!b || b->items.empty())
            return;
        // Remembered now because closePopup clears the flag; an open popup thus follows the
        // selection to the next title.
        bool reopen = popupOpen_;
        closePopup();
        int count = int(b->items.size());
        selectBar(size_t(((int(barIndex_) + step) % count + count) % count));
        if (reopen)
            openPopup();
    }

    KeyResult choose(const MenuItem& item)
    {
        // A disabled item leaves the popup open and the loop running.
        if (!selectable(item))
            return {false, 0};
        closePopup();
        return {true, item.id};
    }

    // A press on a bar title opens its popup, on a popup item chooses it, elsewhere cancels.
    KeyResult onClick(POINT screen)
    {
        Window* w = findWindow(window_);
        if (!w)
            return {true, 0};
        POINT origin = clientOriginOnScreen(*w);
        POINT at{screen.x - origin.x, screen.y - origin.y};  // client coordinates
        // The bar lies just above the client area, at negative client y: with a menu height of 20,
        // a title's top of 0 becomes -20.
        LONG barTop = -GetSystemMetrics(SM_CYMENU);
        std::vector<RECT> titles = menuBarItemRects(window_);
        for (size_t i = 0; i < titles.size(); ++i) {
            RECT r = titles[i];
            OffsetRect(&r, 0, barTop);
            if (PtInRect(&r, at)) {
                // Closed first even if this title's own popup is open, because openPopup does
                // nothing while popupOpen_ is set.
                closePopup();
                selectBar(i);
                openPopup();
                return {false, 0};
            }
        }
        if (Menu* p = popup()) {
            LONG width = 0;
            std::vector<RECT> items = popupItemRects(currentPopup(), width);
            // Item rectangles are relative to the popup, which hangs from the left edge of its
            // title.
            LONG left = titles.size() > barIndex_ ? titles[barIndex_].left : 0;
            for (size_t i = 0; i < items.size() && i < p->items.size(); ++i) {
                RECT r = items[i];
                OffsetRect(&r, left, 0);
                // A press on a separator or on an item with a nested popup matches nothing here
                // and so cancels the menu below.
                if (PtInRect(&r, at) && !(p->items[i].flags & MF_SEPARATOR) && !p->items[i].popup)
                    return choose(p->items[i]);
            }
        }
        closePopup();
        return {true, 0};
    }

    KeyResult onKey(UINT key)
    {
        switch (key) {
        case VK_ESCAPE:
            // Escape backs out one level at a time: first the popup, then the whole loop.
            if (popupOpen_) {
                closePopup();
                return {false, 0};
            }
            return {true, 0};
        case VK_MENU:
        case VK_F10: closePopup(); return {true, 0};
        case VK_LEFT: moveBar(-1); return {false, 0};
        case VK_RIGHT: moveBar(+1); return {false, 0};
        case VK_DOWN:
            if (!popupOpen_) openPopup();
            else moveItem(+1);
            return {false, 0};
        case VK_UP: moveItem(-1); return {false, 0};
        case VK_RETURN:
            if (Menu* p = popup(); p && item_ >= 0)
                return choose(p->items[size_t(item_)]);
            openPopup();
            return {false, 0};
        default: break;
        }
        // Unshifted, so letters come out in lower case (the F key gives 'f'), the form mnemonics
        // are compared in. Keys with no character give 0.
        char c = characterOfKey(key, false, false);
        if (!c)
            return {false, 0};
        // While a popup is open a character is looked up in that popup only, never on the bar.
        if (Menu* p = popup()) {
            for (const MenuItem& item : p->items)
                if (!item.popup && menuMnemonic(item.text) == c)
                    return choose(item);
            return {false, 0};
        }
        if (selectBarByMnemonic(c))
            openPopup();
        return {false, 0};
    }

    HWND window_;
    HMENU bar_;
    size_t barIndex_ = 0;
    bool popupOpen_ = false;
    // Index of the selected item in the open popup, or -1 for none.
    int item_ = -1;
};

}  // namespace

namespace {
// Read through inMenuLoop by the mouse input code, so that a press on the bar during the loop does
// not post a second command to open a menu.
bool menuLoopRunning = false;
}  // namespace

bool inMenuLoop() { return menuLoopRunning; }

// A non-zero chosen runs that command without user input; otherwise openByChar names the title to
// open, or 0 to start on the bar.
void runMenuLoop(HWND window, char openByChar, UINT chosen)
{
    Window* w = findWindow(window);
    if (!w || !hasMenuBar(*w) || !findMenu(w->menu))
        return;
    // Copied before the first message, since a handler could destroy the window and leave w
    // dangling.
    HMENU bar = w->menu;
    sendTo(window, WM_ENTERMENULOOP, FALSE, 0);
    sendTo(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    MenuTracker tracker(window, bar);
    menuLoopRunning = true;
    UINT command = chosen ? tracker.runScripted(chosen) : tracker.runInteractive(openByChar);
    menuLoopRunning = false;
    // With the window gone there is nobody left to receive the closing messages or the command.
    if (!findWindow(window))
        return;
    // Clears the popup image on exits that skipped closePopup, such as WM_QUIT.
    closePopupImage(window);
    paintMenuBar(window, -1);
    sendTo(window, WM_MENUSELECT, MAKEWPARAM(0, kClosedMenu), 0);
    sendTo(window, WM_EXITMENULOOP, FALSE, 0);
    if (command)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

}  // namespace glow::user
