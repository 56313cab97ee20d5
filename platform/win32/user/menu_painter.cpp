// Our non-client drawing for a real display: the menu bar above the client area and the
// open popup over it, painted on canvases in the default GUI font as the images the
// backend shows.
#include "win32/user/canvas.h"
#include "win32/user/window_manager.h"

#include "win32/backend/backend.h"

#include <algorithm>
#include <cstring>

namespace glow::user {
namespace {

// Measures and paints the menu bar and the open popup as pixel images, hands them to the backend
// for one window, and also turns an icon into 32-bit pixels. Layout is split from painting:
// menuBarItemRects and popupItemRects return one rectangle per item in item order, and the
// painters use the same index for items and rectangles. No state is kept here between calls, so
// menu and sizes are looked up again for every paint. On the headless backend the painting calls
// return without drawing.
constexpr COLORREF kMenuFace = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kHighlight = RGB(0x00, 0x78, 0xD7);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(0x6D, 0x6D, 0x6D);
constexpr LONG kItemPadding = 7;  // left and right of each bar title
constexpr LONG kPopupItemHeight = 20;
constexpr LONG kPopupSeparatorHeight = 8;

// Menu texts are one line, centred in the height.
void drawLabel(Canvas& canvas, const std::string& label, RECT area, COLORREF color, UINT format)
{
    canvas.text(label, area, color, format | DT_SINGLELINE | DT_VCENTER);
}

// The label before a tab, and the accelerator text after it.
std::pair<std::string, std::string> splitAtTab(const std::string& text)
{
    // Only the first tab splits: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the whole
    // text is the label and the accelerator is empty, which popupItemRects and paintPopup rely on.
    size_t tab = text.find('\t');
    return tab == std::string::npos ? std::pair{text, std::string()} : std::pair{text.substr(0, tab), text.substr(tab + 1)};
}

}  // namespace

std::vector<RECT> menuBarItemRects(HWND window)
{
    std::vector<RECT> rects;
    Window* w = findWindow(window);
    Menu* bar = w && hasMenuBar(*w) ? findMenu(w->menu) : nullptr;
    if (!bar)
        return rects;
    Canvas measure(1, 1);
    LONG x = 0, height = GetSystemMetrics(SM_CYMENU);
    for (const MenuItem& item : bar->items) {
        // If the measuring canvas could not be made, 7 pixels per character stand in for the font,
        // so "File" takes 4 * 7 + 14 = 42 pixels and the bar still has a layout.
        LONG width = (measure.ready() ? measure.labelExtent(item.text).cx : LONG(item.text.size()) * 7) + 2 * kItemPadding;
        rects.push_back({x, 0, x + width, height});
        x += width;
    }
    return rects;
}

void paintMenuBar(HWND window, int highlighted)
{
    Window* w = findWindow(window);
    if (!w || !isTopLevel(*w) || backend::activeBackendName() == std::string_view("headless"))
        return;
    Menu* bar = hasMenuBar(*w) ? findMenu(w->menu) : nullptr;
    int width = int(w->client.right - w->client.left), height = GetSystemMetrics(SM_CYMENU);
    if (!bar || width <= 0) {
        // Without a bar or any client width an empty image replaces what was set before, so a
        // removed menu does not stay on show.
        backend::setMenuBarImage(window, {}, 0, 0);
        return;
    }
    Canvas canvas(width, height);
    if (!canvas.ready())
        return;
    canvas.fill({0, 0, width, height}, kMenuFace);
    std::vector<RECT> rects = menuBarItemRects(window);
    for (size_t i = 0; i < bar->items.size() && i < rects.size(); ++i) {
        // An index that matches no item, such as -1, paints the bar with nothing lit.
        bool lit = int(i) == highlighted;
        if (lit)
            canvas.fill(rects[i], kHighlight);
        bool grayed = bar->items[i].flags & (MF_GRAYED | MF_DISABLED);
        // The highlight decides the colour before the grayed state does, so a lit grayed title is
        // drawn white.
        drawLabel(canvas, bar->items[i].text, rects[i], lit ? RGB(255, 255, 255) : grayed ? kGrayText : kText, DT_CENTER);
    }
    backend::setMenuBarImage(window, canvas.pixels(), width, height);
}

// Rows are stacked from y = 2, and width comes back through the reference. An item, a separator
// and an item span 2 to 22, 22 to 30 and 30 to 50, which makes paintPopup's image 52 high.
std::vector<RECT> popupItemRects(HMENU popup, LONG& width)
{
    std::vector<RECT> rects;
    Menu* menu = findMenu(popup);
    width = 0;
    if (!menu)
        return rects;
    Canvas measure(1, 1);
    LONG y = 2;
    for (const MenuItem& item : menu->items) {
        auto [label, accelerator] = splitAtTab(item.text);
        // The 60 matches the offsets in paintPopup: the label starts at x = 24 and the accelerator
        // ends 12 before the right edge, which leaves a gap of 24 between them in the widest row.
        // Change them together.
        if (measure.ready())
            width = std::max(width, measure.labelExtent(label).cx + measure.labelExtent(accelerator).cx + 60);
        LONG h = (item.flags & MF_SEPARATOR) ? kPopupSeparatorHeight : kPopupItemHeight;
        rects.push_back({2, y, 0, y + h});
        y += h;
    }
    width = std::max<LONG>(width, 120);
    // The right edges wait until every item is measured, since the widest one sets them all; at
    // the minimum width of 120 they are 118.
    for (RECT& r : rects)
        r.right = width - 2;
    return rects;
}

void paintPopup(HWND window, HMENU popup, int barIndex, int selected)
{
    if (backend::activeBackendName() == std::string_view("headless"))
        return;
    Menu* menu = findMenu(popup);
    std::vector<RECT> bar = menuBarItemRects(window);
    if (!menu || barIndex < 0 || size_t(barIndex) >= bar.size()) {
        backend::setPopupImage(window, {}, 0, 0, {});
        return;
    }
    LONG width = 0;
    std::vector<RECT> rects = popupItemRects(popup, width);
    LONG height = rects.empty() ? 4 : rects.back().bottom + 2;
    Canvas canvas{int(width), int(height)};
    if (!canvas.ready())
        return;
    canvas.fill({0, 0, width, height}, RGB(0x80, 0x80, 0x80));
    // The face is filled one pixel inside the gray, and the gray left uncovered is the popup's
    // border.
    canvas.fill({1, 1, width - 1, height - 1}, kMenuFace);
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        RECT r = rects[i];
        if (item.flags & MF_SEPARATOR) {
            canvas.fill({r.left + 4, r.top + 3, r.right - 4, r.top + 4}, RGB(0xA0, 0xA0, 0xA0));
            continue;
        }
        bool lit = int(i) == selected;
        if (lit)
            canvas.fill(r, kHighlight);
        COLORREF color = lit ? RGB(255, 255, 255) : (item.flags & (MF_GRAYED | MF_DISABLED)) ? kGrayText : kText;
        auto [label, accelerator] = splitAtTab(item.text);
        drawLabel(canvas, label, {r.left + 22, r.top, r.right, r.bottom}, color, DT_LEFT);
        // An ampersand is literal in the accelerator text, while in the label it still marks the
        // mnemonic.
        if (!accelerator.empty())
            drawLabel(canvas, accelerator, {r.left, r.top, r.right - 10, r.bottom}, color, DT_RIGHT | DT_NOPREFIX);
    }
    // The popup hangs from its bar title, over the top of the client area.
    backend::setPopupImage(window, canvas.pixels(), int(width), int(height), {bar[size_t(barIndex)].left, 0});
}

void closePopupImage(HWND window)
{
    if (backend::activeBackendName() != std::string_view("headless"))
        backend::setPopupImage(window, {}, 0, 0, {});
}

std::vector<uint32_t> iconPixels(HICON icon, int& width, int& height)
{
    // The size is zeroed first and set only after a successful read, so an icon without a colour
    // bitmap, or one that cannot be read, gives 0 by 0 and no pixels.
    width = height = 0;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return {};
    std::vector<uint32_t> pixels;
    BITMAP colorBitmap{};
    if (info.hbmColor && GetObjectA(info.hbmColor, sizeof(colorBitmap), &colorBitmap)) {
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = colorBitmap.bmWidth;
        // A negative height asks GetDIBits for rows from the top down; a positive one would return
        // the image upside down.
        header.bmiHeader.biHeight = -colorBitmap.bmHeight;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        pixels.resize(size_t(colorBitmap.bmWidth) * size_t(colorBitmap.bmHeight));
        // The mask is read through the same 32-bit header, so mask[i] belongs to pixels[i]
        // whatever depth the mask bitmap has.
        std::vector<uint32_t> mask(pixels.size());
        HDC dc = CreateCompatibleDC(nullptr);
        bool read = GetDIBits(dc, info.hbmColor, 0, UINT(colorBitmap.bmHeight), pixels.data(), &header, DIB_RGB_COLORS) > 0;
        if (read && info.hbmMask &&
            GetDIBits(dc, info.hbmMask, 0, UINT(colorBitmap.bmHeight), mask.data(), &header, DIB_RGB_COLORS) > 0) {
            // Where the image carries no alpha of its own, the AND mask says what is transparent.
            bool hasAlpha = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
            // A white mask pixel becomes 0, fully transparent; under a black one 0x00102030
            // becomes 0xFF102030. If any pixel already has alpha the loop does not run.
            for (size_t i = 0; i < pixels.size() && !hasAlpha; ++i)
                pixels[i] = (mask[i] & 0xFFFFFF) ? 0 : (pixels[i] | 0xFF000000u);
        }
        DeleteDC(dc);
        if (read) {
            width = colorBitmap.bmWidth;
            height = colorBitmap.bmHeight;
        } else {
            pixels.clear();
        }
    }
    // GetIconInfo creates both bitmaps for the caller, so they must be deleted here or every call
    // would leak them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return pixels;
}

}  // namespace glow::user
