// Modal dialogs: DialogBoxParamA from the program's resources, DialogBoxIndirectParamA
// from a template in memory, and the loop between them and EndDialog. The owner is
// disabled while the dialog runs, so the program's window takes no input meanwhile.
#include "win32/user/dialog_manager.h"

#include "log/log.h"
#include "win32/resources/resources.h"
#include "win32/user/dialog_test_hooks.h"

namespace glow::user {
namespace {

// A template in memory carries no size; it is read as far as its own fields reach.
constexpr size_t kLargestTemplate = 64 * 1024;

// `call` names the API function for the log, so both entry points share this path. A dialog that
// cannot be made gives -1.
INT_PTR runTemplate(const DialogTemplate& t, HINSTANCE instance, HWND owner, DLGPROC procedure, LPARAM initParam,
                    const char* call)
{
    HWND dialog = createDialogWindow(t, instance, owner, procedure, initParam);
    if (!dialog) {
        logFailure(Area::User, Reason::InvalidCall, call, "the dialog cannot be made");
        return -1;
    }
    return runModalDialog(dialog, owner);
}

bool validOwner(HWND owner, const char* call)
{
    if (!owner || findWindow(owner))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    logFailure(Area::User, Reason::InvalidHandle, call, "invalid owner window handle");
    return false;
}

}  // namespace

INT_PTR runModalDialog(HWND dialog, HWND owner)
{
    // Remembered because an owner that was already disabled, say by an outer dialog, must stay
    // disabled when this one ends.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetActiveWindow(dialog);
    if (DialogRecord* record = findDialog(dialog); record && record->lastFocus)
        SetFocus(record->lastFocus);
    // Stays -1 when the dialog is destroyed without EndDialog.
    INT_PTR result = -1;
    bool quit = false;
    MSG msg{};
    // The record is looked up anew each turn, since a dispatched message can destroy the dialog
    // and its record. The ended flag is tested before waiting, so an EndDialog called during
    // WM_INITDIALOG takes effect without another message.
    for (DialogRecord* record = findDialog(dialog); record; record = findDialog(dialog)) {
        if (record->ended) {
            result = record->result;
            break;
        }
        if (!nextMessage(msg)) {
            quit = true;  // a quit ends the dialog as a cancel and is handed on
            result = IDCANCEL;
            break;
        }
        // IsDialogMessageA dispatches what belongs to the dialog itself; only messages it declines
        // are dispatched here, so none runs twice.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (ownerWasEnabled && findWindow(owner))
        EnableWindow(owner, TRUE);  // before the dialog goes, so activation returns to the owner
    // A message handler may already have destroyed the dialog, and the owner below as well.
    if (findWindow(dialog))
        DestroyWindow(dialog);
    if (owner && findWindow(owner))
        SetActiveWindow(owner);
    // The quit is posted again with its exit code, so that the message loop around this call sees
    // it too.
    if (quit)
        PostQuitMessage(int(msg.wParam));
    return result;
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

// Owner, module, template lookup and parsing are checked in turn before any window is made, and
// each failure gives -1.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                               LPARAM initParam)
{
    if (!validOwner(owner, "DialogBoxParamA"))
        return -1;
    if (!resources::isProgramModule(instance)) {
        logFailure(Area::User, Reason::InvalidHandle, "DialogBoxParamA", "the module has no resources");
        return -1;
    }
    std::span<const std::byte> bytes = resources::findResource(RT_DIALOG, templateName);
    if (bytes.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        logFailure(Area::User, Reason::NotFound, "DialogBoxParamA", "no dialog template of that name");
        return -1;
    }
    DialogTemplate parsed;
    std::string problem;
    if (!resources::parseDialogTemplate(bytes, parsed, problem)) {
        logFailure(Area::User, Reason::MalformedInput, "DialogBoxParamA", "malformed dialog template: " + problem);
        return -1;
    }
    return runTemplate(parsed, instance, owner, procedure, initParam, "DialogBoxParamA");
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                       DLGPROC procedure, LPARAM initParam)
{
    if (!validOwner(owner, "DialogBoxIndirectParamA"))
        return -1;
    if (!dialogTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "DialogBoxIndirectParamA", "null template");
        return -1;
    }
    DialogTemplate parsed;
    std::string problem;
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(dialogTemplate), kLargestTemplate);
    if (!resources::parseDialogTemplate(bytes, parsed, problem)) {
        logFailure(Area::User, Reason::MalformedInput,
                   "DialogBoxIndirectParamA", "malformed dialog template: " + problem);
        return -1;
    }
    return runTemplate(parsed, instance, owner, procedure, initParam, "DialogBoxIndirectParamA");
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result)
{
    DialogRecord* record = findDialog(dialog);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "EndDialog", "not a dialog window");
        return FALSE;
    }
    // Only marks the record: the window stays alive until runModalDialog next tests the flag and
    // destroys it, so a dialog procedure can call this from inside a message. A second call before
    // that replaces the result.
    record->ended = true;
    record->result = result;
    return TRUE;
}

namespace glow::user {

// Shows the dialog without a modal loop and leaves the owner enabled; runDialogQueue can then feed
// it messages. A missing or malformed template gives null and is not logged here.
HWND createDialogFromResource(LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam)
{
    DialogTemplate parsed;
    std::string problem;
    std::span<const std::byte> bytes = resources::findResource(RT_DIALOG, templateName);
    if (bytes.empty() || !resources::parseDialogTemplate(bytes, parsed, problem))
        return nullptr;
    HWND dialog = createDialogWindow(parsed, nullptr, owner, procedure, initParam);
    if (DialogRecord* record = findDialog(dialog)) {
        ShowWindow(dialog, SW_SHOW);
        if (record->lastFocus)
            SetFocus(record->lastFocus);
    }
    return dialog;
}

void runDialogQueue(HWND dialog)
{
    MSG msg;
    // Runs until the queue is empty, the dialog is gone or a quit arrives; the guard bounds the
    // loop when handlers keep posting messages. The ended flag is not looked at, so messages still
    // reach a dialog after EndDialog.
    for (int guard = 0; guard < 100000 && findDialog(dialog); ++guard) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD))
            return;
        if (msg.message == WM_QUIT)
            return;
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Must be asked while the dialog exists, since the record goes with the window; an unknown dialog
// gives false. `result` may be null and is left untouched on false.
bool dialogEnded(HWND dialog, INT_PTR* result)
{
    DialogRecord* record = findDialog(dialog);
    if (!record || !record->ended)
        return false;
    if (result)
        *result = record->result;
    return true;
}

}  // namespace glow::user
