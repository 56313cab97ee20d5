// The framework's window procedure under a user's drag, headless, in its own message loop:
// it pauses for the whole size-move loop, paints while paused, and resets the device once,
// at the end, to the final client size.
#include "../../framework/test_app.h"

#include "win32/backend/script.h"

#include <algorithm>

namespace {

// Logs the bracket and the size messages into the same list as the scene operations, so
// their order shows.
class DragWatchingApp : public TestApp {
public:
    int framesAtEnter = -1, rendersAtEnter = -1;
    int framesAtExit = -1, rendersAtExit = -1;

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ENTERSIZEMOVE) {
            calls.push_back("ENTERSIZEMOVE");
            framesAtEnter = frames;
            rendersAtEnter = renders;
        } else if (message == WM_EXITSIZEMOVE) {
            calls.push_back("EXITSIZEMOVE");
            framesAtExit = frames;
            rendersAtExit = renders;
        } else if (message == WM_SIZE && wParam == SIZE_RESTORED) {
            calls.push_back("SIZE " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
        }
        return TestApp::handleMessage(window, message, wParam, lParam);
    }
};

struct DragCase {
    const char* name;
    const char* script;
    std::vector<std::string> calls;  // from the bracket's start to the close
    UINT finalWidth, finalHeight;    // of the back buffer; 0 = the start-up size
};

class UserDrag : public AppFixture, public testing::WithParamInterface<DragCase> {
protected:
    void TearDown() override
    {
        if (app.mainWindow != nullptr)
            SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
        AppFixture::TearDown();
    }
    DragWatchingApp app;
};

TEST_P(UserDrag, PausesForTheWholeLoopAndResetsOnceAtTheEnd)
{
    const DragCase& c = GetParam();
    ASSERT_EQ(app.start(), S_OK);
    UINT startWidth = app.backBufferDesc.Width, startHeight = app.backBufferDesc.Height;
    app.calls.clear();
    auto parsed = glow::backend::parseScript(std::string("wait 3f; ") + c.script + "; wait 3f; close");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    glow::backend::playScript(parsed.steps);
    EXPECT_EQ(app.runMessageLoop(), 0);

    const std::string closing[] = {"releaseVolatileResources", "releaseDeviceResources"};
    auto from = std::find(app.calls.begin(), app.calls.end(), "ENTERSIZEMOVE");
    auto to = std::find_end(app.calls.begin(), app.calls.end(), std::begin(closing), std::end(closing));
    std::vector<std::string> bracket(from, to);
    EXPECT_EQ(bracket, c.calls);
    EXPECT_EQ(app.backBufferDesc.Width, c.finalWidth ? c.finalWidth : startWidth);
    EXPECT_EQ(app.backBufferDesc.Height, c.finalHeight ? c.finalHeight : startHeight);
    EXPECT_EQ(app.framesAtExit, app.framesAtEnter) << "no frame ran inside the drag";
    EXPECT_GT(app.rendersAtExit, app.rendersAtEnter) << "paints inside the drag draw the paused scene";
    EXPECT_GT(app.frames, app.framesAtExit) << "frames run again after the drag";
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drags, UserDrag,
    testing::Values(
        DragCase{"Resize",
                 "drag begin; resize 600 500; wait 0.05s; resize 640 480; wait 0.05s; resize 700 520; drag end",
                 {"ENTERSIZEMOVE", "SIZE 600x500", "SIZE 640x480", "SIZE 700x520", "EXITSIZEMOVE",
                  "releaseVolatileResources", "restoreDeviceResources"},
                 700, 520},
        // Back at the start-up size (400 x 300) when the drag ends: moved, but nothing reset.
        DragCase{"EndsAtTheStartSize",
                 "drag begin; resize 401 300; wait 0.05s; move 80 90; wait 0.05s; resize 400 300; drag end",
                 {"ENTERSIZEMOVE", "SIZE 401x300", "SIZE 400x300", "EXITSIZEMOVE"}, 0, 0}),
    [](const testing::TestParamInfo<DragCase>& info) { return info.param.name; });

}  // namespace
