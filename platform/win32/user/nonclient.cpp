// Our non-client metrics: frame, caption and menu bar sizes, one consistent set used by
// AdjustWindowRect, the client rectangle and GetSystemMetrics.
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/backend/backend.h"

namespace glow::user {
namespace {

// Turns window styles into frame thicknesses and carries a rectangle across the frame in both
// directions. frameInsets is the single source: AdjustWindowRectEx adds its result to a client
// rectangle to get a window rectangle, and clientFromWindowRect subtracts it again.
// GetSystemMetrics reports the same constants, so sizes a program computes from the metrics agree
// with the frame it gets. Changing a constant therefore moves client areas, adjusted rectangles
// and metrics together.
constexpr LONG kBorder = 1;      // WS_BORDER alone
constexpr LONG kDialogFrame = 3; // WS_DLGFRAME / WS_EX_DLGMODALFRAME without a sizing frame
constexpr LONG kSizingFrame = 4; // WS_THICKFRAME
constexpr LONG kCaption = 22;    // WS_CAPTION bar height
constexpr LONG kMenuBar = 20;    // one line of menu bar (ours never wraps)
constexpr LONG kClientEdge = 2;  // WS_EX_CLIENTEDGE
constexpr LONG kStaticEdge = 1;  // WS_EX_STATICEDGE

}  // namespace

// The frame kinds exclude each other and the first match wins, sizing before dialog before plain
// border; the two extended edges add on top. WS_THICKFRAME with a full caption gives 4 on the
// sides and 26 on top, or 46 with a menu.
FrameInsets frameInsets(DWORD style, DWORD exStyle, bool hasMenu)
{
    LONG edge = 0;
    if (style & WS_THICKFRAME)
        edge = kSizingFrame;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = kDialogFrame;
    else if (style & WS_BORDER)
        edge = kBorder;
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += kClientEdge;
    if (exStyle & WS_EX_STATICEDGE)
        edge += kStaticEdge;
    FrameInsets insets{edge, edge, edge, edge};
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain mask
    // test would give a window with only a border a caption bar.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += kCaption;
    if (hasMenu && !(style & WS_CHILD))
        insets.top += kMenuBar;
    return insets;
}

// A child window keeps its control id in the menu field, so a non-null value there does not mean a
// menu bar.
bool hasMenuBar(const Window& window) { return !(window.style & WS_CHILD) && window.menu != nullptr; }

RECT clientFromWindowRect(const Window& window, const RECT& r)
{
    FrameInsets in = frameInsets(window.style, window.exStyle, hasMenuBar(window));
    RECT client{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
    // A window smaller than its frame gets an empty client area, not an inverted one: 4 wide with
    // insets of 4 gives left 4 and right 0, raised to 4.
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;
    return client;
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "AdjustWindowRect", "null rectangle");
        return FALSE;
    }
    // A client area 0,0,640,480 with sizing frame, caption and menu becomes -4,-46,644,484.
    FrameInsets in = frameInsets(style, exStyle, menu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

int WINAPI GetSystemMetrics(int index)
{
    RECT display = glow::backend::displayBounds(0);
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return display.right - display.left;
    case SM_CYSCREEN: return display.bottom - display.top;
    case SM_CYFULLSCREEN: return display.bottom - display.top - kCaption;
    // The sizing frame of a maximized window hangs over both edges: 1920 gives 1928.
    case SM_CXMAXIMIZED: return display.right - display.left + 2 * kSizingFrame;
    case SM_CYMAXIMIZED: return display.bottom - display.top + 2 * kSizingFrame;
    case SM_CXMAXTRACK: return display.right - display.left + 2 * kSizingFrame + 12;
    case SM_CYMAXTRACK: return display.bottom - display.top + 2 * kSizingFrame + 12;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    case SM_CYMENU: return kMenuBar;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSIZE:
    case SM_CYSIZE: return kCaption - 2;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return kCaption + 2 * kSizingFrame;
    case SM_CMONITORS: return glow::backend::displayCount();
    default:
        logFailure(Area::User, Reason::Unsupported, "GetSystemMetrics", "unsupported index " + std::to_string(index));
        return 0;
    }
}
