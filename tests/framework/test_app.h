// A recording application for the framework's tests, and a fixture that gives each test a
// clean process state: pause depth, failure flag, statistics, message boxes, clock, profile.
#pragma once

#include <gtest/gtest.h>

#include "render_app.h"

#include "d3d9/runtime/profile.h"
#include "win32/user/message_box_record.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Every scene operation is logged by name; hooks decide the results.
class TestApp : public CRenderApp {
public:
    // The names in the order they were logged. Tests compare the whole list, so frames, renders
    // and capability checks are counted separately and do not appear in it.
    std::vector<std::string> calls;
    int capsChecks = 0;
    int frames = 0;
    int renders = 0;
    // An empty hook means success. A hook receives the application itself, so it can look at the
    // counters or fields when choosing its result.
    std::function<HRESULT(TestApp&)> onCreate;
    std::function<HRESULT(TestApp&)> onRestore;
    std::function<HRESULT(TestApp&)> onAdvance;

    HRESULT checkDeviceCaps(const D3DCAPS9*, DWORD, D3DFORMAT) override
    {
        capsChecks++;
        return S_OK;
    }
    HRESULT initScene() override { return log("initScene", S_OK); }
    // The hook runs while the arguments are evaluated, so anything it logs comes before this name
    // in the list.
    HRESULT createDeviceResources() override { return log("createDeviceResources", onCreate ? onCreate(*this) : S_OK); }
    HRESULT restoreDeviceResources() override
    {
        return log("restoreDeviceResources", onRestore ? onRestore(*this) : S_OK);
    }
    HRESULT advanceFrame() override
    {
        // Counted before the hook is called, so a hook sees 1 during the first frame.
        frames++;
        return onAdvance ? onAdvance(*this) : S_OK;
    }
    HRESULT renderFrame() override
    {
        renders++;
        return S_OK;
    }
    HRESULT releaseVolatileResources() override { return log("releaseVolatileResources", S_OK); }
    HRESULT releaseDeviceResources() override { return log("releaseDeviceResources", S_OK); }
    HRESULT shutdownScene() override { return log("shutdownScene", S_OK); }

    bool isHal() const { return deviceCaps.DeviceType == D3DDEVTYPE_HAL; }
    // Returns the start-up result unchanged, so a test can check for a particular failure code.
    HRESULT start() { return createWindowAndDevice(GetModuleHandleA(nullptr)); }

private:
    HRESULT log(const char* name, HRESULT result)
    {
        // The name is recorded for failing operations as well, since a failed call was still made.
        calls.push_back(name);
        return result;
    }
};

// For a change made while the device is lost (a frame drag, Alt+Enter): the change releases
// the volatile resources but cannot reset yet; the frames that follow poll until the reset
// that brings the device back restores them.
inline void expectAppliedAtRecovery(TestApp& app, const std::function<void()>& change)
{
    ASSERT_EQ(app.renderStep(), S_OK);
    ASSERT_TRUE(app.deviceIsLost);
    app.calls.clear();
    change();
    EXPECT_EQ(app.calls, std::vector<std::string>{"releaseVolatileResources"});
    EXPECT_TRUE(glow::user::recordedMessageBoxes().empty());
    EXPECT_EQ(pauseDepth, 0);
    app.calls.clear();
    for (int poll = 0; poll < 5 && app.calls.empty(); ++poll)
        EXPECT_EQ(app.renderStep(), S_OK);
    EXPECT_EQ(app.calls, std::vector<std::string>{"restoreDeviceResources"});
    EXPECT_TRUE(glow::user::recordedMessageBoxes().empty());
}

// A counter that moves a millisecond at every reading, so every frame has a delta.
inline LONGLONG& fakeTicks()
{
    // A static inside an inline function is one object for the whole program, so the tests and the
    // clock functions move the same counter.
    static LONGLONG ticks = 0;
    return ticks;
}

class AppFixture : public testing::Test {
protected:
    // Runs before the application objects of derived fixtures are constructed.
    AppFixture()
    {
        // This state outlives a single application, so it is reset here and not in SetUp(). The
        // constructor of an application held by a derived fixture pauses once, and a later reset
        // would wipe out that pause.
        pauseDepth = 0;
        fatalReported = false;
        statsLastTime = 0.0f;
        statsFrameCount = 0;
        glow::user::clearRecordedMessageBoxes();
        // Starting at ten seconds gives the first statistics update, which measures from time 0, a
        // long interval.
        fakeTicks() = 10 * 1000000LL;
        installFrameTimerClock({[](LARGE_INTEGER* f) -> BOOL {
                                    f->QuadPart = 1000000;
                                    return TRUE;
                                },
                                [](LARGE_INTEGER* c) -> BOOL {
                                    // Move first, then read: two readings in a row differ by 1000
                                    // ticks, which is one millisecond.
                                    fakeTicks() += 1000;
                                    c->QuadPart = fakeTicks();
                                    return TRUE;
                                },
                                []() -> DWORD { return (DWORD)(fakeTicks() / 1000); }});
    }
    // The profile is asked for here because a call from the constructor would not reach the
    // override in a derived fixture. It has to be in place before a test calls start().
    void SetUp() override { glow::d3d9::runtime::overrideProfileText(profile()); }
    void TearDown() override
    {
        // Take the override back, so the next test does not inherit this machine.
        glow::d3d9::runtime::overrideProfileText(std::nullopt);
        MSG message;
        // Empty the queue, since a leftover quit message would end the next test's message loop at
        // once.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The machine of the test; none means the built-in one.
    virtual std::optional<std::string> profile() { return std::nullopt; }

    // Returns a copy, so a list taken earlier does not grow when further boxes are shown.
    static std::vector<glow::user::MessageBoxCall> boxes() { return glow::user::recordedMessageBoxes(); }
    static bool quitPosted(WPARAM* exitCode = nullptr)
    {
        MSG message;
        // Messages in front of the quit message are thrown away, and the quit message itself is
        // taken out. A second call therefore returns false unless another one was posted, and
        // exitCode is written only when one is found.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (exitCode)
                    *exitCode = message.wParam;
                return true;
            }
        }
        return false;
    }
};

// Follows the failure text when the report is fatal.
inline const char exitSentence[] = "\n\nThis sample will now exit.";
// Follows the failure text when the report announces the reference device.
inline const char referenceSentence[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature "
    "set, but runs very slowly.";
