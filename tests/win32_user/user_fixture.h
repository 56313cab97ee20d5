// A window class that records every message its windows receive, and helpers to run the
// queue the way a program's loop does.
#pragma once

#include "win32/backend/script.h"
#include "win32/user/user_test_hooks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Received>& received()
{
    static std::vector<Received> log;
    return log;
}

// Lets a test answer a message itself; return true when handled (result in `result`).
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>& handler()
{
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> h;
    return h;
}

inline LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received().push_back({window, message, wParam, lParam});
    LRESULT result = 0;
    if (handler() && handler()(window, message, wParam, lParam, result))
        return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

inline const char* className()
{
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recordingProcedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "Recording Window";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return "Recording Window";
}

// Messages of one kind, in order.
inline std::vector<Received> messagesOf(UINT message)
{
    std::vector<Received> found;
    for (const Received& r : received())
        if (r.message == message)
            found.push_back(r);
    return found;
}

// The order in which the listed messages arrived (others left out).
inline std::vector<UINT> sequenceOf(std::initializer_list<UINT> wanted)
{
    std::vector<UINT> order;
    for (const Received& r : received())
        for (UINT w : wanted)
            if (r.message == w)
                order.push_back(w);
    return order;
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glow::user::resetQueue();
        glow::backend::playScript({});
        received().clear();
        handler() = nullptr;
    }

    void TearDown() override
    {
        for (HWND w : created_)
            if (IsWindow(w))
                DestroyWindow(w);
        handler() = nullptr;
        glow::backend::playScript({});
        glow::user::resetQueue();
    }

    // The program's main window: WS_OVERLAPPEDWINDOW | WS_VISIBLE sized for the client area,
    // with the given menu.
    HWND createMain(int clientWidth = 512, int clientHeight = 512, HMENU menu = nullptr)
    {
        RECT rect{0, 0, clientWidth, clientHeight};
        AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW | WS_VISIBLE, menu != nullptr);
        HWND window = CreateWindowExA(0, className(), "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                      CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr, menu,
                                      GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        created_.push_back(window);
        return window;
    }

    void play(const char* script)
    {
        auto parsed = glow::backend::parseScript(script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        glow::backend::playScript(parsed.steps);
    }

    // Runs the queue like a program's loop until it is empty and the script has nothing
    // ready; accelerators are tried first when a table is given.
    void runQueue(HWND window = nullptr, HACCEL accelerators = nullptr)
    {
        MSG msg;
        for (int guard = 0; guard < 1000; ++guard) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (glow::backend::pendingScriptSteps() == 0)
                    break;
                continue;  // the next peek plays the script's next step
            }
            if (msg.message == WM_QUIT)
                break;
            if (accelerators && window && TranslateAcceleratorA(window, accelerators, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    std::vector<HWND> created_;
};

}  // namespace test
