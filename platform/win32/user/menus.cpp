// Menus: loaded from menu templates or built by calls; a menu bar belongs to one window.
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/resources/resources.h"

#include <cctype>
#include <cstring>

namespace glow::user {
namespace {

// Keeps menus in one handle table and answers the Win32 menu calls from it. Menus enter the table
// from a parsed template through buildMenu, or empty through CreateMenu and CreatePopupMenu, to be
// filled by AppendMenuA. Items name their popups by handle, not by pointer, so a popup is looked
// up with findMenu whenever its contents are needed. The calls that read or change an existing
// item's text or state find it through itemOf, and SetMenu keeps the link between window and menu
// in both directions.
HMENU toHmenu(uintptr_t value) { return reinterpret_cast<HMENU>(value); }

// Works depth first: a popup's children are built and registered before the menu that holds them,
// so the parent stores a finished handle. The handle returned is the root's, and destroying it
// takes the popups along.
HMENU buildMenu(const std::vector<resources::MenuTemplateItem>& items, bool popup)
{
    auto menu = std::make_unique<Menu>();
    menu->popup = popup;
    for (const auto& item : items) {
        MenuItem entry;
        // MF_END only marks the last item of a template level and says nothing about the item's
        // state. MF_POPUP is kept here but AppendMenuA drops it, so test item.popup, not the flag,
        // to recognise a popup.
        entry.flags = item.flags & ~UINT(MF_END);
        entry.id = item.id;
        entry.text = item.text;
        if (item.flags & MF_POPUP)
            entry.popup = buildMenu(item.children, true);
        menu->items.push_back(std::move(entry));
    }
    return toHmenu(menuTable().add(std::move(menu)));
}

void destroyMenuTree(HMENU handle)
{
    Menu* menu = findMenu(handle);
    if (!menu)
        return;
    // The handles are copied out because the menu must not be touched once it has left the table.
    // Removing it before the recursion also ends the walk if a popup is reached twice: the second
    // visit finds no menu and returns.
    std::vector<HMENU> popups;
    for (const MenuItem& item : menu->items)
        if (item.popup)
            popups.push_back(item.popup);
    menuTable().remove(handleValue(handle));
    for (HMENU popup : popups)
        destroyMenuTree(popup);
}

// The item by command id (searching popups) or by position.
MenuItem* itemOf(HMENU handle, UINT item, UINT flags, const char* call)
{
    Menu* menu = findMenu(handle);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, call, "invalid menu handle");
        return nullptr;
    }
    // MF_BYCOMMAND is 0, so a lookup without MF_BYPOSITION goes by command id. A position past the
    // end or an unknown id gives null without setting an error; only a bad handle is logged.
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    return findMenuCommand(handle, item);
}

}  // namespace

// The table is built on first use, so it does not depend on the order in which static objects of
// different files are initialised.
HandleTable<Menu>& menuTable()
{
    static HandleTable<Menu> table(HandleKind::Menu);
    return table;
}

Menu* findMenu(HMENU menu) { return menu ? menuTable().find(handleValue(menu)) : nullptr; }

// Searches in item order, going down into each popup before moving on, so the first of several
// equal ids wins. An item that opens a popup is never matched itself, nor is a separator. On a
// match container is the menu that directly holds the item and position its index there; without
// one both are left as they were.
MenuItem* findMenuCommand(HMENU handle, UINT id, HMENU* container, int* position)
{
    Menu* menu = findMenu(handle);
    if (!menu)
        return nullptr;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& item = menu->items[i];
        if (item.popup) {
            if (MenuItem* inner = findMenuCommand(item.popup, id, container, position))
                return inner;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            if (container)
                *container = handle;
            if (position)
                *position = int(i);
            return &item;
        }
    }
    return nullptr;
}

char menuMnemonic(const std::string& text)
{
    // Comparing i + 1 with the size copes with an empty text and ignores an ampersand at the very
    // end.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            // Steps over the second half of "&&", which stands for a literal ampersand: "Save &&
            // E&xit" gives 'x', not a space.
            ++i;
            continue;
        }
        // The cast matters because tolower is undefined for negative values, which a plain char
        // above 127 can be.
        return char(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    if (!resources::isProgramModule(instance)) {
        SetLastError(ERROR_INVALID_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "LoadMenuA", "unknown module handle");
        return nullptr;
    }
    auto bytes = resources::findResource(RT_MENU, name);
    if (bytes.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        logFailure(Area::User, Reason::NotFound,
                   "LoadMenuA", "no menu resource " + (IS_INTRESOURCE(name) ? std::to_string(handleValue(name))
                                                                            : "\"" + std::string(name ? name : "") + "\""));
        return nullptr;
    }
    std::vector<resources::MenuTemplateItem> items;
    std::string problem;
    if (!resources::parseMenuTemplate(bytes, items, problem)) {
        SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND is the nearest; the data is malformed
        logFailure(Area::User, Reason::MalformedInput,
                   "LoadMenuA", "the menu resource is not a well-formed menu template: " + problem);
        return nullptr;
    }
    return buildMenu(items, false);
}

HMENU WINAPI CreateMenu()
{
    auto menu = std::make_unique<Menu>();
    return reinterpret_cast<HMENU>(menuTable().add(std::move(menu)));
}

HMENU WINAPI CreatePopupMenu()
{
    auto menu = std::make_unique<Menu>();
    menu->popup = true;
    return reinterpret_cast<HMENU>(menuTable().add(std::move(menu)));
}

BOOL WINAPI AppendMenuA(HMENU handle, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Menu* menu = findMenu(handle);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "AppendMenuA", "invalid menu handle");
        return FALSE;
    }
    // Refused before the menu is touched, as the item's last argument would not be a string for
    // these kinds.
    if (flags & (MF_BITMAP | MF_OWNERDRAW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::Unsupported, "AppendMenuA", "bitmap and owner-drawn items are not supported");
        return FALSE;
    }
    MenuItem item;
    // Both bits say how the arguments are to be read and are not item state; a popup is remembered
    // in item.popup instead.
    item.flags = flags & ~UINT(MF_POPUP | MF_BYPOSITION);
    if (flags & MF_POPUP) {
        HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
        // The popup must exist already, so menus built by calls are made from the inside out or at
        // least with the popup created first.
        if (!findMenu(popup)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            logFailure(Area::User, Reason::InvalidHandle, "AppendMenuA", "invalid popup menu handle");
            return FALSE;
        }
        item.popup = popup;
    } else {
        item.id = UINT(idOrPopup);
    }
    if (!(flags & MF_SEPARATOR) && text)
        item.text = text;
    menu->items.push_back(std::move(item));
    return TRUE;
}

BOOL WINAPI DestroyMenu(HMENU menu)
{
    if (!findMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "DestroyMenu", "invalid menu handle");
        return FALSE;
    }
    destroyMenuTree(menu);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) { return findMenu(menu) != nullptr; }

HMENU WINAPI GetMenu(HWND window)
{
    Window* w = validWindow(window, "GetMenu");
    if (!w || (w->style & WS_CHILD))
        return nullptr;
    return w->menu;
}

// Changing the menu bar changes the frame, so the client area is measured again.
BOOL WINAPI SetMenu(HWND window, HMENU menu)
{
    Window* w = validWindow(window, "SetMenu");
    if (!w)
        return FALSE;
    if (w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "SetMenu", "a child window has no menu bar");
        return FALSE;
    }
    if (menu && !findMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "SetMenu", "invalid menu handle");
        return FALSE;
    }
    // The old menu is released only if it still belongs to this window; another window may have
    // taken it over since. Releasing comes before linking, so setting the same menu again ends
    // with its window set.
    if (Menu* old = findMenu(w->menu); old && old->window == window)
        old->window = nullptr;
    w->menu = menu;
    if (Menu* now = findMenu(menu))
        now->window = window;
    // Position, size, order and activation stay as they are; SWP_FRAMECHANGED alone asks for the
    // new frame.
    placeWindow(*w, w->rect, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND window) { return validWindow(window, "DrawMenuBar") ? TRUE : FALSE; }

HMENU WINAPI GetSubMenu(HMENU handle, int position)
{
    Menu* menu = findMenu(handle);
    if (!menu) {
        logFailure(Area::User, Reason::InvalidHandle, "GetSubMenu", "invalid menu handle");
        return nullptr;
    }
    if (position < 0 || size_t(position) >= menu->items.size())
        return nullptr;
    // Null for a plain item too, so a null result does not by itself mean a bad handle or
    // position.
    return menu->items[size_t(position)].popup;
}

int WINAPI GetMenuItemCount(HMENU handle)
{
    Menu* menu = findMenu(handle);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "GetMenuItemCount", "invalid menu handle");
        return -1;
    }
    return int(menu->items.size());
}

UINT WINAPI GetMenuItemID(HMENU handle, int position)
{
    Menu* menu = findMenu(handle);
    if (!menu || position < 0 || size_t(position) >= menu->items.size()) {
        if (!menu)
            logFailure(Area::User, Reason::InvalidHandle, "GetMenuItemID", "invalid menu handle");
        // The same value answers a bad handle, a bad position and, below, an item that opens a
        // popup; only the bad handle is logged.
        return UINT(-1);
    }
    const MenuItem& item = menu->items[size_t(position)];
    return item.popup ? UINT(-1) : item.id;
}

int WINAPI GetMenuStringA(HMENU handle, UINT itemId, LPSTR text, int maxCount, UINT flags)
{
    MenuItem* item = itemOf(handle, itemId, flags, "GetMenuStringA");
    if (!item)
        return 0;
    // Without a buffer the answer is the full length, not counting the terminator: 5 for "&Open",
    // ampersand included.
    if (!text || maxCount <= 0)
        return int(item->text.size());
    // The limit includes the terminator: "Options" with maxCount 4 is cut to "Opt" and the call
    // returns 3.
    lstrcpynA(text, item->text.c_str(), maxCount);
    return int(std::strlen(text));
}

UINT WINAPI GetMenuState(HMENU handle, UINT itemId, UINT flags)
{
    MenuItem* item = itemOf(handle, itemId, flags, "GetMenuState");
    if (!item)
        return UINT(-1);
    if (item->popup) {
        // A popup answers with its item count in the high byte, as the system does.
        Menu* popup = findMenu(item->popup);
        // A grayed popup with three items gives 0x300 | 0x01 | 0x10 = 0x311. If the popup has been
        // destroyed the count is 0.
        return (UINT(popup ? popup->items.size() : 0) << 8) | (item->flags & 0xFF) | MF_POPUP;
    }
    return item->flags & 0xFFFF;
}

BOOL WINAPI EnableMenuItem(HMENU handle, UINT itemId, UINT enable)
{
    // The one argument carries both the new state and the choice between id and position, so it
    // also serves as the lookup flags.
    MenuItem* item = itemOf(handle, itemId, enable, "EnableMenuItem");
    if (!item)
        return -1;
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so enabling is just clearing both bits. The caller gets the earlier state:
    // enabling a grayed item returns 1, and -1 is left to mean that no item was found.
    item->flags = (item->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return BOOL(old);
}

DWORD WINAPI CheckMenuItem(HMENU handle, UINT itemId, UINT check)
{
    MenuItem* item = itemOf(handle, itemId, check, "CheckMenuItem");
    if (!item)
        return DWORD(-1);
    DWORD old = item->flags & MF_CHECKED;
    // Only the check bit changes, so a grayed item stays grayed; the return value is the earlier
    // bit, 8 or 0.
    item->flags = (item->flags & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}
