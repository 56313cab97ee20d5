// Windows: creation, geometry with our frame metrics, validation of handles, destruction.
#include "user_fixture.h"

#include "log/failure_recorder.h"

#include <string>

namespace {

using test::messagesOf;
using test::received;
using test::sequenceOf;

class Windows : public test::UserTest {};

TEST_F(Windows, ClientAreaComesOutExactlyAsAskedForEveryFrameKind)
{
    struct Case {
        DWORD style, exStyle;
        bool menu;
    };
    // The rows go from a full frame with a menu down to a bare popup with no frame at all, and
    // include two extended edge styles that widen the border.
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, true},   {WS_OVERLAPPEDWINDOW, 0, false},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, false}, {WS_POPUP, 0, false},
        {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, false}, {WS_POPUP | WS_DLGFRAME, WS_EX_DLGMODALFRAME, false},
    };
    HMENU menu = CreateMenu();
    AppendMenuA(menu, MF_STRING, 1, "&Item");
    for (const Case& c : cases) {
        RECT rect{0, 0, 300, 200};
        // Grows the wanted client area to the outer rectangle, so left and top become zero or
        // negative. The window is then created with the outer width and height.
        ASSERT_TRUE(AdjustWindowRectEx(&rect, c.style, c.menu, c.exStyle));
        HWND window = CreateWindowExA(c.exStyle, test::className(), "frame", c.style, 50, 60, rect.right - rect.left,
                                      rect.bottom - rect.top, nullptr, c.menu ? menu : nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        RECT client{}, outer{};
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        EXPECT_EQ(client.right, 300) << std::hex << c.style;
        EXPECT_EQ(client.bottom, 200) << std::hex << c.style;
        EXPECT_EQ(outer.left, 50);
        EXPECT_EQ(outer.right - outer.left, rect.right - rect.left);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        // Subtracting the negative edge adds the frame's thickness: if rect.left were -4, the
        // client area would start at 54 on the screen for a window placed at 50.
        EXPECT_EQ(origin.x, 50 - rect.left) << "the client area sits inside the frame";
        EXPECT_EQ(origin.y, 60 - rect.top);
        SetMenu(window, nullptr);  // keep the shared menu alive
        DestroyWindow(window);
    }
    DestroyMenu(menu);
}

TEST_F(Windows, MainWindowIsCreatedAtADefaultPlaceWithItsCaptionAndVisible)
{
    HWND window = createMain();
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 512);
    EXPECT_EQ(client.bottom, 512);
    char caption[16] = {};
    // The returned length leaves out the terminating null, so "main" gives 4.
    EXPECT_EQ(GetWindowTextA(window, caption, sizeof caption), 4);
    EXPECT_STREQ(caption, "main");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(DWORD(style) & WS_OVERLAPPEDWINDOW, DWORD(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(style & WS_VISIBLE);
    // The creation messages in their order.
    EXPECT_EQ(sequenceOf({WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE}),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE}));
    auto size = messagesOf(WM_SIZE);
    ASSERT_FALSE(size.empty());
    EXPECT_EQ(size[0].wParam, WPARAM(SIZE_RESTORED));
    // WM_SIZE packs the client width into the low word and the height into the high word; the
    // frame is not counted.
    EXPECT_EQ(size[0].lParam, MAKELPARAM(512, 512));
}

TEST_F(Windows, CreationFailsForUnknownClassesAndRefusedCreation)
{
    glow::FailureRecorder failures;
    EXPECT_EQ(CreateWindowExA(0, "No Such Class", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // Read before any further window call, since a later one could replace the thread's last
    // error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::NotFound, "no window class \"No Such Class\""));
    test::handler() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_CREATE)
            return false;
        // A result of -1 from WM_CREATE refuses the window: CreateWindowExA destroys what it had
        // built and returns null.
        result = -1;
        return true;
    };
    EXPECT_EQ(CreateWindowExA(0, test::className(), "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::InvalidCall, "refused WM_CREATE"));
    EXPECT_EQ(messagesOf(WM_NCDESTROY).size(), 1u) << "the half-made window is destroyed";
}

TEST_F(Windows, StaleAndForeignHandlesFailEveryCall)
{
    HWND window = createMain(100, 100);
    ASSERT_TRUE(DestroyWindow(window));
    HMENU menu = CreateMenu();
    HWND foreign = reinterpret_cast<HWND>(menu);  // a real handle of another kind
    HWND junk = reinterpret_cast<HWND>(uintptr_t(0xDEADBEEF));
    // Three ways for a handle to be wrong: a window already destroyed, a live handle of another
    // kind, and a made-up value. Each must fail alike, without crashing or touching the menu.
    for (HWND bad : {window, foreign, junk}) {
        glow::FailureRecorder failures;
        // Four distinct values, so that a failed call writing to its output would show.
        RECT rect{1, 2, 3, 4};
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_FALSE(GetWindowRect(bad, &rect));
        EXPECT_FALSE(GetClientRect(bad, &rect));
        EXPECT_EQ(rect.left, 1) << "a failed call leaves its output alone";
        EXPECT_EQ(SendMessageA(bad, WM_USER, 0, 0), 0);
        EXPECT_FALSE(PostMessageA(bad, WM_USER, 0, 0));
        EXPECT_FALSE(SetWindowPos(bad, nullptr, 0, 0, 1, 1, SWP_NOZORDER));
        EXPECT_EQ(GetWindowLongA(bad, GWL_STYLE), 0);
        EXPECT_FALSE(DestroyWindow(bad));
        EXPECT_EQ(GetMenu(bad), nullptr);
        // The error code is that of the latest failing call, GetMenu; the log is what shows that
        // the four calls named below failed for the same reason.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
        for (const char* call : {"GetWindowRect", "GetClientRect", "SetWindowPos", "DestroyWindow"})
            EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::InvalidHandle, call)) << call;
    }
    DestroyMenu(menu);
}

TEST_F(Windows, DestroyingSendsDestroyThenNcDestroyChildrenInsideAndDropsQueuedMessages)
{
    HWND parent = createMain(200, 200);
    // The child is not added to created_, because destroying the parent takes it along.
    HWND child = CreateWindowExA(0, test::className(), "child", WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, parent, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    PostMessageA(parent, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    // Drops the creation messages, so the log holds only what the destruction sends.
    received().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const auto& r : received())
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY)
            order.push_back({r.window, r.message});
    // WM_DESTROY runs from parent to child while both windows still exist; WM_NCDESTROY runs the
    // other way, so the parent's is the very last message and a procedure can free its per-window
    // data there.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                         {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(child));
    MSG msg;
    // The range covers both posted messages, WM_USER + 1 and WM_USER + 2, and keeps unrelated ones
    // out of the check.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

TEST_F(Windows, StyleChangesKeepTheFrameUntilTheWindowIsPlacedAgain)
{
    HWND window = createMain(320, 240);
    RECT before{};
    GetWindowRect(window, &before);
    // Changing the style bits alone does not lay out the frame again, so the client area keeps its
    // 320 pixels although the new style has no caption.
    SetWindowLongA(window, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    // SWP_FRAMECHANGED makes the new style count: without a frame the client area equals the outer
    // 800 x 600. SWP_NOZORDER means that HWND_TOP is ignored.
    SetWindowPos(window, HWND_TOP, 0, 0, 800, 600, SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800) << "a popup without caption has no frame";
    EXPECT_EQ(client.bottom, 600);
    auto size = messagesOf(WM_SIZE);
    EXPECT_EQ(size.back().lParam, MAKELPARAM(800, 600));
}

TEST_F(Windows, ClassLongsHandOutTheRegisteredCursorWhole)
{
    HWND window = createMain(64, 64);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow) << "the system cursor is shared";
    // GetClassLongA returns 32 bits, so in a 64-bit build the handle comes back equal only if its
    // upper half is zero.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(uintptr_t(GetClassLongA(window, GCL_HCURSOR))), arrow);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(arrow, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.hbmColor, nullptr) << "the arrow is monochrome";
    // GetIconInfo creates bitmaps that the caller has to delete. With no colour bitmap here, the
    // mask is the only one.
    DeleteObject(info.hbmMask);
}

}  // namespace
