// Message boxes. Every box is written to standard error and recorded for tests; without a
// display it is answered with its default button, on a display it is a modal dialog.
#include "win32/user/message_box_record.h"
#include "win32/user/dialog_manager.h"

#include "log/log.h"
#include "win32/backend/backend.h"

#include <cstdio>
#include <mutex>

namespace glow::user {
namespace {

// Answers MessageBoxA: the type is split into a list of buttons and a default index, the answer
// comes from the dialog or, on the headless backend, from that default, and the outcome is then
// printed and recorded. The record is one list for the whole process. record() does not lock by
// itself, so recordLock must be held around every use of it.
std::mutex recordLock;
std::vector<MessageBoxCall>& record()
{
    static std::vector<MessageBoxCall> calls;
    return calls;
}

const char* iconName(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "warning";
    case MB_ICONASTERISK: return "information";
    default: return "no icon";
    }
}

// The buttons of each box type, left to right.
std::vector<int> buttonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
    }
}

const char* buttonName(int button)
{
    switch (button) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDTRYAGAIN: return "Try Again";
    case IDCONTINUE: return "Continue";
    default: return "?";
    }
}

// A button's label on the dialog: its name with the mnemonic letter the desktop gives it.
std::string buttonLabel(int button)
{
    std::string name = buttonName(button);
    return button == IDOK || button == IDCANCEL ? name : "&" + name;
}

}  // namespace

std::vector<MessageBoxCall> recordedMessageBoxes()
{
    std::lock_guard guard(recordLock);
    // The copy is made while the lock is held, so the caller can read it while other boxes are
    // recorded.
    return record();
}

void clearRecordedMessageBoxes()
{
    std::lock_guard guard(recordLock);
    record().clear();
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (owner && !findWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "MessageBoxA", "invalid owner window handle");
        return 0;
    }
    // Checked before buttonsOf, whose default case would otherwise show a lone OK for an unknown
    // type.
    if ((type & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall,
                   "MessageBoxA", "unknown box type " + std::to_string(type & MB_TYPEMASK));
        return 0;
    }
    std::vector<int> buttons = buttonsOf(type);
    // MB_DEFBUTTON2 is 0x100, which shifts to index 1 and picks IDNO in a yes/no box.
    // MB_DEFBUTTON4 gives 3 and is held to the last button, so the index stays in range.
    size_t defaultIndex = std::min(size_t((type & MB_DEFMASK) >> 8), buttons.size() - 1);
    int answer = buttons[defaultIndex];
    const char* shownCaption = caption ? caption : "Error";
    if (glow::backend::activeBackendName() != std::string_view("headless")) {
        std::vector<std::string> names;
        for (int button : buttons)
            names.push_back(buttonLabel(button));
        answer = runMessageBoxDialog(owner, text ? text : "", shownCaption, type, buttons, names, defaultIndex);
    }
    std::fprintf(stderr, "glow: message box \"%s\" (%s): %s [answered %s]\n", shownCaption, iconName(type),
                 text ? text : "", buttonName(answer));
    std::fflush(stderr);
    // Locked only now, after the dialog has closed: a box opened while this one waits would block
    // on a lock held throughout. Such an inner box is therefore recorded before the outer one.
    std::lock_guard guard(recordLock);
    record().push_back({owner, text ? text : "", shownCaption, type, answer});
    return answer;
}
