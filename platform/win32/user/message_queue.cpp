// The message queue: posted messages, the quit flag, paint requests, and input from the
// display backend, fetched in that order by PeekMessageA and GetMessageA.
//
// The backend is asked for input only when no posted message is waiting, one event at a
// time, so its events keep their order relative to what the program posted. When a program
// waits for messages and the backend reports that nothing can ever arrive (a headless script
// that has ended), the wait would last forever: the queue then logs it and hands out WM_QUIT
// with exit code 3, so unattended runs always end. A whole-program run that renders on
// after its input has ended gets kTurnsToQuit turns of its loop to quit by itself; then the
// queue closes its window as the close box would, and the run ends with exit code 4 (see
// endWithoutInput).
#include "win32/user/user_test_hooks.h"
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/backend/backend.h"
#include "win32/kernel/kernel.h"

#include <mmsystem.h>

#include <deque>
#include <mutex>
#include <string>

namespace glow::user {
namespace {

constexpr int kStuckExitCode = 3;
constexpr int kNoInputExitCode = 4;
// Enough for what the last input started (a close, a capture, a lost device coming back):
// five seconds of the tests' 60 Hz virtual clock.
constexpr uint64_t kTurnsToQuit = 300;

struct Queue {
    std::mutex lock;  // PostMessageA may come from another thread
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
    bool closedForNoInput = false;  // every quit from now on carries kNoInputExitCode
};

Queue& queue()
{
    static Queue q;
    return q;
}

bool isChildOf(HWND window, HWND ancestor)
{
    for (Window* w = findWindow(window); w; w = findWindow(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

bool matchesFilter(const MSG& msg, HWND window, UINT low, UINT high)
{
    if (window && msg.message != WM_QUIT && !isChildOf(msg.hwnd, window))
        return false;
    if (low == 0 && high == 0)
        return true;
    return msg.message >= low && msg.message <= high;
}

void stamp(MSG& msg)
{
    msg.time = timeGetTime();
    msg.pt = backend::cursorPosition();
}

bool takePosted(MSG* out, HWND window, UINT low, UINT high, bool remove)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!matchesFilter(*it, window, low, high))
            continue;
        if (out)
            *out = *it;
        if (remove) {
            noteRetrievedKey(*it);
            q.posted.erase(it);
        }
        return true;
    }
    return false;
}

bool takeQuit(MSG* out, UINT low, UINT high, bool remove)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    if (!q.quitPending || (!(low == 0 && high == 0) && !(WM_QUIT >= low && WM_QUIT <= high)))
        return false;
    if (out) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, 0, {}};
        stamp(*out);
    }
    if (remove)
        q.quitPending = false;
    return true;
}

// WM_PAINT is not queued: it is made when asked for, while a window needs painting.
bool takePaint(MSG* out, HWND window, UINT low, UINT high)
{
    if (!(low == 0 && high == 0) && !(WM_PAINT >= low && WM_PAINT <= high))
        return false;
    HWND found = nullptr;
    windowTable().forEach([&](uintptr_t handle, const Window& w) {
        if (!found && w.needsPaint && !w.minimized && !w.destroying && IsWindowVisible(toHwnd(handle)) &&
            (!window || isChildOf(toHwnd(handle), window)))
            found = toHwnd(handle);
    });
    if (!found)
        return false;
    if (out) {
        *out = MSG{found, WM_PAINT, 0, 0, 0, {}};
        stamp(*out);
    }
    return true;
}

bool postedEmpty()
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    return q.posted.empty();
}

void quitWith(int code)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.quitPending = true;
    q.quitCode = code;
}

// The program polls on although no input can arrive. After kTurnsToQuit turns its window is
// closed, and the quit it then posts ends the run with kNoInputExitCode; a program that has
// not quit kTurnsToQuit turns later, or has no window, gets that quit at once.
void endWithoutInput()
{
    const uint64_t turns = backend::turnsWithoutInput();
    if (!backend::runsEndWithoutInput() || (turns != kTurnsToQuit && turns != 2 * kTurnsToQuit))
        return;
    const std::string area = backend::activeBackendName();
    const std::string idle = "no input can arrive (the script has ended, or there is none) and the program "
                             "has not quit in " + std::to_string(turns) + " turns of its loop; ";
    HWND target = eventTarget(nullptr);
    if (turns == kTurnsToQuit && findWindow(target)) {
        logFailure(Area::User, Reason::WrongState, area, idle + "closing its window (exit code 4)");
        {
            Queue& q = queue();
            std::lock_guard guard(q.lock);
            q.closedForNoInput = true;
        }
        PostMessageA(target, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    logFailure(Area::User, Reason::WrongState, area, idle + "ending the program with exit code 4");
    quitWith(kNoInputExitCode);
}

bool fetch(MSG* out, HWND window, UINT low, UINT high, bool remove, bool wait,
           const std::function<bool()>* stop = nullptr)
{
    ensureInputSink();
    for (;;) {
        if (takePosted(out, window, low, high, remove) || takeQuit(out, low, high, remove))
            return true;
        // Before more input is read: input that follows what stops the caller is not its own.
        if (stop && (*stop)())
            return false;
        bool inputPossible = true;
        if (postedEmpty()) {
            // Input may run the program's code at once (activation); what it posts or a
            // quit it asks for is handed out before the queue can look empty.
            inputPossible = backend::pumpEvents(false);
            if (takePosted(out, window, low, high, remove) || takeQuit(out, low, high, remove))
                return true;
        }
        if (takePaint(out, window, low, high))
            return true;
        if (stop && (*stop)())
            return false;
        if (!wait) {
            backend::queueFoundEmpty();
            endWithoutInput();
            return false;
        }
        if (inputPossible)
            inputPossible = backend::pumpEvents(true);
        if (!inputPossible && postedEmpty() && !takePaint(nullptr, window, low, high)) {
            logFailure(Area::User, Reason::WrongState, backend::activeBackendName(),
                       "message queue is empty and no input can arrive (the script has ended); "
                       "ending the program with exit code 3");
            quitWith(kStuckExitCode);
        }
    }
}

}  // namespace

void postToQueue(const MSG& msg, bool atFront)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    if (atFront)
        q.posted.push_front(msg);
    else
        q.posted.push_back(msg);
}

void dropMessagesOf(HWND window)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == window; });
}

bool nextMessage(MSG& msg) { return fetch(&msg, nullptr, 0, 0, true, true) && msg.message != WM_QUIT; }

bool nextMessageUntil(MSG& msg, const std::function<bool()>& stop)
{
    return fetch(&msg, nullptr, 0, 0, true, true, &stop);
}

void resetQueue()
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.posted.clear();
    q.quitPending = false;
    q.quitCode = 0;
    q.closedForNoInput = false;
    forgetUserDrags();  // the commands that would run them are gone
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !validWindow(window, "PostMessageA"))
        return FALSE;
    MSG msg{window, message, wParam, lParam, 0, {}};
    stamp(msg);
    postToQueue(msg, false);
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!validWindow(window, "SendMessageA"))
        return 0;
    return sendTo(window, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.quitPending = true;
    q.quitCode = q.closedForNoInput ? kNoInputExitCode : exitCode;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg) {
        logFailure(Area::User, Reason::InvalidCall, "PeekMessageA", "null MSG");
        return FALSE;
    }
    if (window && !validWindow(window, "PeekMessageA"))
        return FALSE;
    return fetch(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

// Returns 0 for WM_QUIT, -1 for an invalid argument, otherwise nonzero.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg) {
        logFailure(Area::User, Reason::InvalidCall, "GetMessageA", "null MSG");
        return -1;
    }
    if (window && !validWindow(window, "GetMessageA"))
        return -1;
    fetch(msg, window, filterMin, filterMax, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI WaitMessage()
{
    fetch(nullptr, nullptr, 0, 0, false, true);
    return TRUE;
}

// Key-down messages become character messages, placed first so they arrive before the
// key's release, as on the desktop.
BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    char c = characterOfKey(UINT(msg->wParam), keyDown(VK_SHIFT), keyDown(VK_CONTROL) && !keyDown(VK_MENU));
    if (!c)
        return FALSE;
    UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    MSG character{msg->hwnd, charMessage, WPARAM(static_cast<unsigned char>(c)), msg->lParam, msg->time, msg->pt};
    postToQueue(character, true);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (!msg) {
        logFailure(Area::User, Reason::InvalidCall, "DispatchMessageA", "null MSG");
        return 0;
    }
    if (!msg->hwnd)
        return 0;  // thread messages have no window procedure
    if (!validWindow(msg->hwnd, "DispatchMessageA"))
        return 0;
    return sendTo(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!procedure) {
        logFailure(Area::User, Reason::InvalidCall, "CallWindowProcA", "null procedure");
        return 0;
    }
    return procedure(window, message, wParam, lParam);
}
