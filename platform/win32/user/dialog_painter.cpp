// Drawing a dialog in one classic, legible look: the face colour, etched group frames,
// labels, radio circles, raised push buttons (the default one with a dark rim), sunken
// combo fields with their arrow button, the dotted focus mark and the open list on top.
// Everything is drawn on one canvas with the dialog's own font.
#include "win32/user/canvas.h"
#include "win32/user/dialog_manager.h"

#include "win32/backend/backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glow::user {
namespace {

constexpr COLORREF kFace = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kShadow = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kDarkShadow = RGB(0x40, 0x40, 0x40);
constexpr COLORREF kLight = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kHighlight = RGB(0x00, 0x78, 0xD7);
// Same value as kLight but another role: this one is a background, while kLight draws edges, marks
// and text on the highlight.
constexpr COLORREF kWindow = RGB(0xFF, 0xFF, 0xFF);

void paintGroupBox(Canvas& c, const Window& w)
{
    RECT r = w.rect;
    SIZE label = c.labelExtent(w.caption);
    // The frame's top line runs through the middle of the caption: with r.top 20 and a label 13
    // high it lies at 26.
    LONG top = r.top + label.cy / 2;
    // Two frames one pixel apart, dark then light, look etched. The fill after them cuts a gap for
    // the caption, two pixels wider than the text on either side, so the order matters.
    c.frame({r.left, top, r.right - 1, r.bottom - 1}, kShadow, kShadow);
    c.frame({r.left + 1, top + 1, r.right, r.bottom}, kLight, kLight);
    c.fill({r.left + 6, r.top, r.left + 10 + label.cx, r.top + label.cy}, kFace);
    c.text(w.caption, {r.left + 8, r.top, r.right, r.top + label.cy}, kText, DT_SINGLELINE | DT_LEFT);
}

void paintRadio(Canvas& c, const Window& w, bool focused)
{
    bool enabled = !(w.style & WS_DISABLED);
    RECT r = w.rect;
    LONG size = 13, cy = (r.top + r.bottom) / 2, x = r.left;
    // Centred in the height: a control from 100 to 116 has cy 108, and the circle covers rows 102
    // to 114.
    RECT box{x, cy - size / 2, x + size, cy - size / 2 + size};
    // A circle from its scan lines: outer ring shaded, white inside, a dot when checked.
    for (LONG dy = 0; dy < size; ++dy)
        for (LONG dx = 0; dx < size; ++dx) {
            // The centre lies at (6, 6), and d is the squared distance from it. The limits are 6.5
            // squared = 42.25 outside and 5.3 squared = 28.09 inside: pixel (0, 6) has d 36 and
            // joins the ring, corner (0, 0) has d 72 and keeps the background.
            double fx = dx - (size - 1) / 2.0, fy = dy - (size - 1) / 2.0, d = fx * fx + fy * fy;
            double outer = (size / 2.0) * (size / 2.0), inner = (size / 2.0 - 1.2) * (size / 2.0 - 1.2);
            if (d <= inner)
                c.point(box.left + dx, box.top + dy, enabled ? kWindow : kFace);
            else if (d <= outer)
                c.point(box.left + dx, box.top + dy, fy + fx < 0 ? kShadow : kDarkShadow);
            // Drawn over the white inside: offset (2, 1) gives d 5 and belongs to the dot, (2, 2)
            // gives 8 and does not.
            if (buttonChecked(w.handle) && d <= 5.0)
                c.point(box.left + dx, box.top + dy, enabled ? kText : kGrayText);
        }
    RECT label{x + size + 4, r.top, r.right, r.bottom};
    c.text(w.caption, label, enabled ? kText : kGrayText, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (focused) {
        SIZE extent = c.labelExtent(w.caption);
        c.dotted({label.left - 1, cy - extent.cy / 2 - 1, label.left + extent.cx + 2, cy + extent.cy / 2 + 2}, kText);
    }
}

void paintPushButton(Canvas& c, const Window& w, bool focused, bool isDefault)
{
    RECT r = w.rect;
    c.fill(r, kFace);
    if (isDefault) {
        c.frame(r, kDarkShadow, kDarkShadow);
        // The shrink makes room for the rim: bevel, caption and focus mark below all follow the
        // smaller rectangle.
        InflateRect(&r, -1, -1);
    }
    c.frame(r, kLight, kDarkShadow);
    c.frame({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kFace, kShadow);
    bool enabled = !(w.style & WS_DISABLED);
    c.text(w.caption, r, enabled ? kText : kGrayText, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (focused)
        c.dotted({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kText);
}

void paintArrow(Canvas& c, RECT button, COLORREF color)
{
    LONG cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    // Four rows, each one pixel shorter at both ends than the row above, form a triangle pointing
    // down.
    for (LONG i = 0; i < 4; ++i)
        c.hline(cx - 3 + i, cx + 4 - i, cy + i, color);
}

void paintCombo(Canvas& c, const Window& w, bool focused)
{
    std::optional<ComboView> view = comboView(w.handle);
    if (!view)
        return;
    bool enabled = !(w.style & WS_DISABLED);
    RECT r = w.rect;
    c.fill(r, enabled ? kWindow : kFace);
    c.frame(r, kShadow, kLight);
    c.frame({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDarkShadow, kFace);
    // The arrow button is square inside the two frame lines: a field 21 pixels high gets a button
    // 17 wide.
    LONG buttonWidth = r.bottom - r.top - 4;
    RECT button{r.right - 2 - buttonWidth, r.top + 2, r.right - 2, r.bottom - 2};
    c.fill(button, kFace);
    c.frame(button, kLight, kDarkShadow);
    paintArrow(c, button, enabled ? kText : kGrayText);
    RECT field{r.left + 3, r.top + 3, button.left - 1, r.bottom - 3};
    // While the list is open, the highlight and the focus mark leave the field, and the list shows
    // the lit row instead.
    if (focused && !view->dropped)
        c.fill(field, kHighlight);
    // -1 means no choice; an index past the end is skipped too, and the field then shows no text.
    if (view->selected >= 0 && size_t(view->selected) < view->items.size())
        c.text(view->items[size_t(view->selected)].text, {field.left + 2, field.top, field.right, field.bottom},
               !enabled ? kGrayText : (focused && !view->dropped) ? kLight : kText,
               DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (focused && !view->dropped)
        c.dotted(field, kText);
}

// The open list below its field, over everything else.
void paintOpenList(Canvas& c, const Window& w)
{
    std::optional<ComboView> view = comboView(w.handle);
    if (!view || !view->dropped)
        return;
    // The 2 extra pixels hold the frame's top and bottom lines; forwardPointer uses the same
    // height for its hit test.
    RECT list{w.rect.left, w.rect.bottom, w.rect.right, w.rect.bottom + view->visibleRows * view->rowHeight + 2};
    c.fill(list, kWindow);
    c.frame(list, kDarkShadow, kDarkShadow);
    for (int row = 0; row < view->visibleRows; ++row) {
        // Scrolling shifts only the index: with topIndex 3, row 0 shows item 3. Rows beyond the
        // last item stay blank.
        size_t index = size_t(view->topIndex + row);
        if (index >= view->items.size())
            break;
        RECT line{list.left + 1, list.top + 1 + row * view->rowHeight, list.right - 1,
                  list.top + 1 + (row + 1) * view->rowHeight};
        bool lit = int(index) == view->highlighted;
        if (lit)
            c.fill(line, kHighlight);
        c.text(view->items[index].text, {line.left + 3, line.top, line.right, line.bottom}, lit ? kLight : kText,
               DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
}

// A message box's symbol: a yellow triangle with "!" for a warning, a red disc with a
// cross for an error, a blue disc with "i" or "?" otherwise.
void paintIcon(Canvas& c, RECT r, const std::string& kind)
{
    LONG size = std::min(r.right - r.left, r.bottom - r.top);
    double half = size / 2.0, cx = r.left + half, cy = r.top + half;
    bool warning = kind == "warning", error = kind == "error";
    COLORREF body = warning ? RGB(0xFF, 0xC8, 0x20) : error ? RGB(0xD8, 0x20, 0x20) : RGB(0x20, 0x60, 0xD0);
    for (LONG y = 0; y < size; ++y)
        for (LONG x = 0; x < size; ++x) {
            // Measured from pixel centres, which keeps the shape symmetric for even sizes.
            double dx = x + 0.5 - half, dy = y + 0.5 - half;
            // The triangle's half width grows by half a pixel per row: at size 32, row 1 reaches
            // 0.75 and takes two pixels, row 31 reaches 15.75 and takes all 32.
            bool inside = warning ? (y >= 1 && std::abs(dx) <= (y + 0.5) / 2.0) : dx * dx + dy * dy <= half * half;
            if (inside)
                c.point(r.left + x, r.top + y, body);
        }
    COLORREF mark = warning ? kText : kLight;
    if (error) {
        // Two diagonals, each two pixels thick through `t`; at size 32 they run from -8 to 8
        // around the centre.
        for (LONG i = -size / 4; i <= size / 4; ++i)
            for (LONG t = 0; t < 2; ++t) {
                c.point(LONG(cx) + i + t, LONG(cy) + i, mark);
                c.point(LONG(cx) + i + t, LONG(cy) - i, mark);
            }
        return;
    }
    const char* symbol = warning ? "!" : kind == "question" ? "?" : "i";
    // The rectangle for "!" starts a sixth lower, 5 pixels at size 32, which moves the mark toward
    // the triangle's wide part.
    c.text(symbol, {r.left, r.top + (warning ? size / 6 : 0), r.left + size, r.top + size}, mark,
           DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void paintControl(Canvas& c, const Window& w, HWND focus)
{
    if (!(w.style & WS_VISIBLE))
        return;
    bool focused = w.handle == focus;
    if (isClass(w.handle, "ComboBox")) {
        paintCombo(c, w, focused);
    } else if (isClass(w.handle, "Static") && (w.style & SS_TYPEMASK) == SS_ICON) {
        // This branch has to precede the plain Static one; otherwise the caption, a word such as
        // "warning", would be drawn as text.
        paintIcon(c, w.rect, w.caption);
    } else if (isClass(w.handle, "Static")) {
        // SS_CENTERIMAGE: one line centred in the height; otherwise lines wrap at words.
        UINT format = (w.style & SS_CENTERIMAGE) ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK;
        format |= (w.style & SS_TYPEMASK) == SS_CENTER ? DT_CENTER : (w.style & SS_TYPEMASK) == SS_RIGHT ? DT_RIGHT : 0;
        format |= (w.style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        c.text(w.caption, w.rect, (w.style & WS_DISABLED) ? kGrayText : kText, format);
    } else if (isClass(w.handle, "Button")) {
        switch (w.style & BS_TYPEMASK) {
        case BS_GROUPBOX: paintGroupBox(c, w); break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: paintRadio(c, w, focused); break;
        default: paintPushButton(c, w, focused, (w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON); break;
        }
    }
}

}  // namespace

std::vector<uint32_t> paintDialogImage(HWND dialog, int& width, int& height)
{
    Window* d = findWindow(dialog);
    DialogRecord* record = findDialog(dialog);
    width = height = 0;
    if (!d || !record)
        return {};
    width = int(d->client.right - d->client.left);
    height = int(d->client.bottom - d->client.top);
    // An empty client area still gets a one pixel canvas, while width and height report the true
    // size.
    Canvas canvas(std::max(width, 1), std::max(height, 1), record->font);
    if (!canvas.ready())
        return {};
    canvas.fill({0, 0, width, height}, kFace);
    HWND focus = GetFocus();
    std::vector<HWND> children = d->children;
    for (HWND child : children)
        if (Window* w = findWindow(child))
            paintControl(canvas, *w, focus);
    // A second pass, so that an open list covers controls that come later in child order than its
    // combo box.
    for (HWND child : children)
        if (Window* w = findWindow(child); w && isClass(child, "ComboBox"))
            paintOpenList(canvas, *w);
    return canvas.pixels();
}

void paintDialog(HWND dialog)
{
    if (backend::activeBackendName() == std::string_view("headless"))
        return;  // nothing shows it; tests read the state or call paintDialogImage
    backend::WindowSurface surface = backend::windowSurface(dialog);
    if (!surface.pixels)
        return;
    int width = 0, height = 0;
    std::vector<uint32_t> image = paintDialogImage(dialog, width, height);
    // Image and surface can differ in size, so only the part both share is copied.
    int rows = std::min(height, surface.height), columns = std::min(width, surface.width);
    // Row by row, as the surface's rows start pitchBytes apart while the image is packed: 300
    // pixels take 1200 bytes, which the pitch may exceed.
    for (int y = 0; y < rows; ++y)
        std::memcpy(reinterpret_cast<std::byte*>(surface.pixels) + size_t(y) * size_t(surface.pitchBytes),
                    image.data() + size_t(y) * size_t(width), size_t(columns) * 4);
    backend::windowSurfaceChanged(dialog);
}

}  // namespace glow::user
