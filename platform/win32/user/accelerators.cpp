// Accelerator tables: keys that become WM_COMMAND before the message is dispatched.
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/resources/resources.h"

namespace glow::user {
namespace {

// Entries keep the order they were given in, which decides the winner when several match the same
// key.
struct AcceleratorTable {
    std::vector<ACCEL> entries;
};

HandleTable<AcceleratorTable>& acceleratorTable()
{
    static HandleTable<AcceleratorTable> table(HandleKind::Accelerator);
    return table;
}

// A null handle gives null without a lookup, so callers need only one test for null and unknown
// handles.
AcceleratorTable* findTable(HACCEL handle) { return handle ? acceleratorTable().find(handleValue(handle)) : nullptr; }

// Shared by loading and creating: the handle table takes ownership of the entries, and the result
// is the value it assigned.
HACCEL addTable(std::vector<ACCEL> entries)
{
    auto table = std::make_unique<AcceleratorTable>();
    table->entries = std::move(entries);
    return reinterpret_cast<HACCEL>(acceleratorTable().add(std::move(table)));
}

// Whether the entry matches the message and the modifier keys held with it.
bool matches(const ACCEL& entry, const MSG& msg)
{
    // Bit 29 of lParam says that Alt was down. The message alone is not enough, since F10 arrives
    // as WM_SYSKEYDOWN without Alt.
    bool alt = (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR) && (msg.lParam & (1 << 29));
    bool ctrl = keyDown(VK_CONTROL), shift = keyDown(VK_SHIFT);
    if (entry.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return false;
        if (msg.wParam != entry.key)
            return false;
        // Modifiers must agree exactly, both ways: with Ctrl and Shift held, an entry for Ctrl+S
        // does not match, so a separate Ctrl+Shift+S entry can.
        return bool(entry.fVirt & FALT) == alt && bool(entry.fVirt & FCONTROL) == ctrl &&
               bool(entry.fVirt & FSHIFT) == shift;
    }
    // Character entries match the translated character; only Alt is checked with them.
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR)
        return false;
    // Shift and Ctrl are left out because they already shaped the character: Shift+A arrives as
    // 'A', and Ctrl+A as character 1.
    return msg.wParam == entry.key && bool(entry.fVirt & FALT) == alt;
}

}  // namespace
}  // namespace glow::user

using namespace glow;
using namespace glow::user;

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    if (!resources::isProgramModule(instance)) {
        SetLastError(ERROR_INVALID_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "LoadAcceleratorsA", "unknown module handle");
        return nullptr;
    }
    auto bytes = resources::findResource(RT_ACCELERATOR, name);
    std::vector<resources::AcceleratorEntry> parsed;
    std::string problem;
    // A missing and a malformed resource set the same last error; only the log tells them apart.
    if (bytes.empty() || !resources::parseAcceleratorTable(bytes, parsed, problem)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        if (bytes.empty())
            logFailure(Area::User, Reason::NotFound, "LoadAcceleratorsA", "no accelerator resource of that name");
        else
            logFailure(Area::User, Reason::MalformedInput, "LoadAcceleratorsA",
                       "the accelerator resource is malformed: " + problem);
        return nullptr;
    }
    std::vector<ACCEL> entries;
    // The parser has already removed the end marker, so only real modifier flags reach fVirt.
    for (const auto& e : parsed)
        entries.push_back({BYTE(e.flags), e.key, e.command});
    return addTable(std::move(entries));
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count)
{
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "CreateAcceleratorTableA", "needs at least one entry");
        return nullptr;
    }
    // The entries are copied, so the caller may free or reuse its array afterwards.
    return addTable(std::vector<ACCEL>(entries, entries + count));
}

int WINAPI CopyAcceleratorTableA(HACCEL handle, LPACCEL entries, int count)
{
    AcceleratorTable* table = findTable(handle);
    if (!table) {
        logFailure(Area::User, Reason::InvalidHandle, "CopyAcceleratorTableA", "invalid accelerator table handle");
        return 0;
    }
    // Without a buffer the call returns the number of entries, which lets a caller size its array
    // before a second call.
    if (!entries)
        return int(table->entries.size());
    int copied = std::min(count, int(table->entries.size()));
    for (int i = 0; i < copied; ++i)
        entries[i] = table->entries[size_t(i)];
    return copied;
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL handle)
{
    if (!findTable(handle)) {
        logFailure(Area::User, Reason::InvalidHandle, "DestroyAcceleratorTable", "invalid accelerator table handle");
        return FALSE;
    }
    acceleratorTable().remove(handleValue(handle));
    return TRUE;
}

// On a match the window gets WM_COMMAND (high word 1) at once and the message is consumed.
int WINAPI TranslateAcceleratorA(HWND window, HACCEL handle, LPMSG msg)
{
    AcceleratorTable* table = findTable(handle);
    Window* w = findWindow(window);
    if (!table || !w || !msg) {
        // When several arguments are bad, the window decides the last error, while the log text
        // names the table first.
        SetLastError(!w ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        logFailure(Area::User, !table || !w ? Reason::InvalidHandle : Reason::InvalidCall, "TranslateAcceleratorA",
                   !table ? "invalid accelerator table handle" : !w ? "invalid window handle" : "null MSG");
        return 0;
    }
    // The first matching entry settles the call, even if its command turns out to be disabled.
    for (const ACCEL& entry : table->entries) {
        if (!matches(entry, *msg))
            continue;
        HMENU container = nullptr;
        int position = 0;
        // Without a menu bar, or when the command is not in it, item stays null: no menu messages
        // are sent and nothing can disable the command.
        MenuItem* item = hasMenuBar(*w) ? findMenuCommand(w->menu, entry.cmd, &container, &position) : nullptr;
        if (item && !(entry.fVirt & FNOINVERT)) {
            // The menu is told, as if its item were about to be highlighted.
            sendTo(window, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
            if (container != w->menu && findWindow(window))
                sendTo(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(container), 0);
        }
        // Tested after the menu messages, because programs commonly grey or enable their items
        // while handling WM_INITMENU.
        bool disabled = item && (item->flags & (MF_GRAYED | MF_DISABLED));
        // The handlers above can destroy the window, so it is looked up again. Command 100 is sent
        // with wParam 0x00010064; the high word 1 tells an accelerator from a menu choice, which
        // has 0.
        if (!disabled && findWindow(window))
            sendTo(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        // A disabled command still counts as translated, so the caller does not go on to dispatch
        // the key as ordinary input.
        return 1;
    }
    return 0;
}
