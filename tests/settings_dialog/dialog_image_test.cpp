// The painter's picture of the filled settings dialog: the controls show where they are, an
// open list covers what lies under it. The picture is kept as dialog.png in the build folder.
#include <gtest/gtest.h>

#include "profile_machine.h"
#include "render_app.h"
#include "settings_dialog.h"
#include "win32/backend/headless/headless.h"
#include "win32/user/dialog_manager.h"
#include "win32/user/dialog_test_hooks.h"
#include "win32/user/user_test_hooks.h"

#include <string>

namespace {

// Pixels of the client image inside a control's rectangle that are near black (text).
int darkPixels(const std::vector<uint32_t>& image, int width, HWND dialog, HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    int dark = 0;
    for (LONG y = r.top - origin.y; y < r.bottom - origin.y; ++y)
        for (LONG x = r.left - origin.x; x < r.right - origin.x; ++x) {
            uint32_t p = image[size_t(y) * size_t(width) + size_t(x)];
            if (((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50)
                ++dark;
        }
    return dark;
}

TEST(DialogImage, PaintsTheFilledDialogAndItsOpenList)
{
    glow::user::resetQueue();
    ProfileMachine machine("[adapter]\ndevices = HAL REF\ndesktop = 1024x768@60 X8R8G8B8\n"
                           "modes = 640x480 800x600 1024x768 X8R8G8B8 R5G6B5\n");
    CRenderApp app;
    app.direct3d = machine.direct3d;
    app.catalogue.direct3d = machine.direct3d;
    app.catalogue.wantsDepthBuffer = true;
    ASSERT_EQ(app.catalogue.scanDevices(), S_OK);
    ASSERT_EQ(app.pickStartupSettings(), S_OK);
    CSettingsDialog dialog(&app.catalogue, app.settings);
    HWND window = glow::user::createDialogFromResource(MAKEINTRESOURCEA(IDD_DEVICE_SETTINGS), nullptr,
                                                       CSettingsDialog::dialogProcedure, 0);
    ASSERT_NE(window, nullptr);
    glow::user::runDialogQueue(window);

    int width = 0, height = 0;
    std::vector<uint32_t> closed = glow::user::paintDialogImage(window, width, height);
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_EQ(width, client.right);
    ASSERT_EQ(height, client.bottom);
    for (int id : {IDOK, IDCANCEL, CTL_ADAPTER, CTL_WINDOWED, CTL_BACK_BUFFER_FORMAT})
        EXPECT_GT(darkPixels(closed, width, window, GetDlgItem(window, id)), 20) << id;

    // Open the depth list: rows below its field turn to the list's white and highlight.
    HWND depth = GetDlgItem(window, CTL_DEPTH_STENCIL);
    SendMessageA(depth, CB_SHOWDROPDOWN, TRUE, 0);
    std::vector<uint32_t> open = glow::user::paintDialogImage(window, width, height);
    RECT field{};
    GetWindowRect(depth, &field);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    LONG belowY = field.bottom - origin.y + 4, x = field.left - origin.x + 60;
    EXPECT_NE(open[size_t(belowY) * size_t(width) + size_t(x)], closed[size_t(belowY) * size_t(width) + size_t(x)]);

    glow::backend::writePng(std::string(GLOW_BINARY_DIR) + "/dialog.png", open.data(), width, height, width * 4);
    DestroyWindow(window);
    app.direct3d = nullptr;
}

}  // namespace
