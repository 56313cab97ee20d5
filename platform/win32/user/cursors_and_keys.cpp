// Cursors and icons (system ones and the program's icon resources), the cursor position and
// clip, and the two key states: the asynchronous one of the backend and the synchronous one
// as of the last key message taken from the queue.
#include "win32/user/window_manager.h"

#include "win32/backend/backend.h"
#include "win32/gdi/gdi.h"
#include "log/log.h"
#include "win32/resources/resources.h"

#include <array>
#include <cstring>

namespace glow::user {
namespace {

// One table entry serves cursors and icons alike. The pixels are not kept here: addCursor hands
// them to gdi under the same handle.
struct CursorObject {
    bool isIcon = false;
    bool shared = false;  // system cursors and resource icons live for the process
};

HandleTable<CursorObject>& cursorTable()
{
    static HandleTable<CursorObject> table(HandleKind::Cursor);
    return table;
}

// Takes the image by value and moves it into gdi, so isIcon must be read before the move. If the
// table gives no handle, nothing is registered with gdi and the caller gets null.
HCURSOR addCursor(gdi::CursorImage image, bool shared)
{
    auto object = std::make_unique<CursorObject>();
    object->isIcon = image.isIcon;
    object->shared = shared;
    HCURSOR handle = reinterpret_cast<HCURSOR>(cursorTable().add(std::move(object)));
    if (handle)
        gdi::registerIconImage(handle, std::move(image));
    return handle;
}

// Indexed by virtual key code. noteRetrievedKey writes it and GetKeyState reads it;
// GetAsyncKeyState asks the backend instead.
std::array<bool, 256> syncKeys{};
HCURSOR currentCursor = nullptr;
// The pointer shows while this is zero or more and a cursor is set. Both SetCursor and ShowCursor
// apply that same test after changing their half of it.
int cursorShowCount = 0;

// Builds the little-endian value byte by byte, so the offset needs no alignment. There is no
// bounds check here: callers compare sizes first.
uint16_t readWord(std::span<const std::byte> b, size_t at) { return uint16_t(uint16_t(b[at]) | uint16_t(b[at + 1]) << 8); }
uint32_t readDword(std::span<const std::byte> b, size_t at) { return readWord(b, at) | uint32_t(readWord(b, at + 2)) << 16; }

// One image of an icon resource: a bottom-up DIB of double height (colour rows, then the
// 1-bit AND mask), 4, 8 or 32 bits per pixel.
bool decodeIconImage(std::span<const std::byte> dib, gdi::CursorImage& image)
{
    // 40 bytes is the plain BITMAPINFOHEADER; a resource with another header size is refused.
    if (dib.size() < 40 || readDword(dib, 0) != 40)
        return false;
    // The stored height counts the colour rows and the mask rows together, hence the halving. A
    // negative height, which marks a top-down DIB, is refused by the range check below.
    int width = int(readDword(dib, 4)), height = int(readDword(dib, 8)) / 2;
    int bits = readWord(dib, 14);
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || (bits != 4 && bits != 8 && bits != 32))
        return false;
    // A colour count of zero in the header means the full palette for the depth, so 16 entries at
    // 4 bits and 256 at 8. At 32 bits no palette is skipped.
    size_t paletteSize = bits <= 8 ? (readDword(dib, 32) ? readDword(dib, 32) : (1u << bits)) : 0;
    size_t palette = 40, pixels = palette + paletteSize * 4;
    // DIB rows are padded to whole 32-bit units. A 20-pixel row at 4 bits is 80 bits, which
    // becomes 12 bytes, and its mask row of 20 bits becomes 4.
    size_t colorStride = (size_t(width) * bits + 31) / 32 * 4, maskStride = (size_t(width) + 31) / 32 * 4;
    size_t mask = pixels + colorStride * size_t(height);
    // Palette, colour rows and mask lie back to back, so comparing the end of the mask with the
    // resource size covers the pixel and mask reads in the loop.
    if (mask + maskStride * size_t(height) > dib.size())
        return false;
    image = {};
    image.width = width;
    image.height = height;
    image.isIcon = true;
    image.colors.resize(size_t(width) * size_t(height));
    image.andMask.assign(size_t(image.maskStrideBytes()) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        size_t row = size_t(height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            uint32_t color;
            if (bits == 32) {
                // The top byte is dropped, so transparency comes from the AND mask alone even for
                // 32-bit images.
                color = readDword(dib, pixels + row * colorStride + size_t(x) * 4) & 0xFFFFFF;
            } else {
                size_t bitOffset = size_t(x) * bits;
                unsigned value = unsigned(dib[pixels + row * colorStride + bitOffset / 8]);
                // At 4 bits a byte holds two pixels, the left one in the high half. Pixel 5 starts
                // at bit 20, so it is in byte 2 and, being odd, takes the low half.
                size_t index = bits == 8 ? value : ((x & 1) ? (value & 0x0F) : (value >> 4));
                // A pixel that names an entry past the end of the palette becomes black.
                color = index < paletteSize ? readDword(dib, palette + index * 4) & 0xFFFFFF : 0;
            }
            image.colors[size_t(y) * size_t(width) + size_t(x)] = color;
            // The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted
            // down by 5.
            bool transparent = (unsigned(dib[mask + row * maskStride + size_t(x) / 8]) >> (7 - x % 8)) & 1;
            if (transparent)
                image.andMask[size_t(y) * size_t(image.maskStrideBytes()) + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return true;
}

// Picks the group's image nearest 32 × 32 with the most colours, as the desktop does for
// a standard icon.
HICON loadIconResource(LPCSTR name)
{
    auto group = resources::findResource(RT_GROUP_ICON, name);
    // The group header is 6 bytes, followed by 14 bytes for each image. The word at offset 2 is
    // the type, where 1 means icons.
    if (group.size() < 6 || readWord(group, 2) != 1) {
        logFailure(Area::User, Reason::NotFound, "LoadIconA", "no icon group resource of that name");
        return nullptr;
    }
    size_t count = readWord(group, 4);
    if (group.size() < 6 + count * 14) {
        logFailure(Area::User, Reason::MalformedInput, "LoadIconA", "the icon group resource is truncated");
        return nullptr;
    }
    int bestScore = -1;
    uint16_t bestId = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t at = 6 + i * 14;
        // The width is stored in one byte, so 256 is written as 0.
        int size = int(group[at]) ? int(group[at]) : 256;
        int bits = readWord(group, at + 6);
        // A pixel of distance from 32 costs 640 points, so among usual depths the colour count
        // only decides between equal sizes. A 32-pixel image at 8 bits scores 64008, while a
        // 48-pixel one at 32 bits scores 53792.
        int score = (1000 - std::abs(size - 32) * 10) * 64 + bits;
        if (score > bestScore) {
            bestScore = score;
            bestId = readWord(group, at + 12);
        }
    }
    gdi::CursorImage image;
    if (!decodeIconImage(resources::findResource(RT_ICON, MAKEINTRESOURCEA(bestId)), image)) {
        logFailure(Area::User, Reason::UnsupportedFormat,
                   "LoadIconA", "icon image " + std::to_string(bestId) + " is missing or not a 4, 8 or 32-bit DIB");
        return nullptr;
    }
    // Marked shared so that DestroyIcon leaves it alone; LoadIconA keeps the handle and gives it
    // out again.
    return addCursor(std::move(image), true);
}

// The system's standard icon: a framed white window with a blue title bar.
gdi::CursorImage applicationIconImage()
{
    gdi::CursorImage image;
    image.width = image.height = 32;
    image.isIcon = true;
    image.colors.assign(32 * 32, 0);
    // The mask starts fully transparent. The loop clears the bit of each pixel it paints, so the
    // margin around the window stays see-through.
    image.andMask.assign(size_t(image.maskStrideBytes()) * 32, 0xFF);
    for (int y = 3; y < 29; ++y)
        for (int x = 2; x < 30; ++x) {
            bool frame = y == 3 || y == 28 || x == 2 || x == 29;
            // Rows 4 to 8 inside the frame form the title bar, and rows 9 to 27 the white body.
            image.colors[size_t(y) * 32 + size_t(x)] = frame ? 0x000000 : (y < 9 ? 0x000080 : 0xFFFFFF);
            image.andMask[size_t(y) * size_t(image.maskStrideBytes()) + size_t(x) / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }
    return image;
}

}  // namespace

void noteRetrievedKey(const MSG& msg)
{
    // WM_CHAR and WM_DEADCHAR lie between WM_KEYDOWN and WM_SYSKEYUP, but their wParam is a
    // character code, so recording it would mark an unrelated key.
    if (msg.message < WM_KEYDOWN || msg.message > WM_SYSKEYUP || msg.message == WM_CHAR ||
        msg.message == WM_SYSCHAR || msg.message == WM_DEADCHAR)
        return;
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    UINT key = UINT(msg.wParam) & 0xFF;
    syncKeys[key] = down;
    // Shift, Control and Alt arrive under their general codes and are copied to the left-hand
    // ones. These come in left and right pairs, hence the factor 2: VK_CONTROL is one past
    // VK_SHIFT and lands on VK_LCONTROL.
    if (key >= VK_SHIFT && key <= VK_MENU)
        syncKeys[VK_LSHIFT + 2 * (key - VK_SHIFT)] = down;
}

bool isCursorHandle(HCURSOR cursor) { return cursorTable().find(handleValue(cursor)) != nullptr; }

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

SHORT WINAPI GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    // Down is reported in the sign bit, so callers may test for a negative value or mask with
    // 0x8000.
    return backend::asyncKeyIsDown(UINT(virtualKey)) ? SHORT(0x8000) : 0;
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    return syncKeys[size_t(virtualKey)] ? SHORT(0x8000) : 0;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (instance) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        logFailure(Area::User, Reason::Unsupported,
                   "LoadCursorA", "the program has no cursor resources; only system cursors (null instance) exist");
        return nullptr;
    }
    if (name != IDC_ARROW) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        logFailure(Area::User, Reason::Unsupported,
                   "LoadCursorA", "only the system arrow cursor (IDC_ARROW) is available");
        return nullptr;
    }
    // Made on the first request and then reused, so repeated loads add no handles. It is shared,
    // so DestroyCursor reports success without removing it.
    static HCURSOR arrow = addCursor(gdi::arrowCursorImage(), true);
    return arrow;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (!instance) {
        if (name != IDI_APPLICATION && name != IDI_WINLOGO) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            logFailure(Area::User, Reason::Unsupported,
                       "LoadIconA", "only the system application icon (IDI_APPLICATION) is available");
            return nullptr;
        }
        static HICON application = addCursor(applicationIconImage(), true);
        return application;
    }
    if (!resources::isProgramModule(instance)) {
        SetLastError(ERROR_INVALID_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "LoadIconA", "unknown module handle");
        return nullptr;
    }
    // A resource icon is loaded once; later calls hand out the same handle.
    static std::vector<std::pair<std::string, HICON>> loaded;
    // A numeric id travels in the pointer itself and must not be read as a string, so it is tested
    // first. Id 101 gets the key "#101"; a null name counts as id 0.
    std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(handleValue(name)) : std::string(name ? name : "");
    for (auto& [k, icon] : loaded)
        if (k == key)
            return icon;
    HICON icon = loadIconResource(name);
    // Failures are not remembered, so a later call for the same name searches the resources again.
    if (icon)
        loaded.emplace_back(key, icon);
    return icon;
}

BOOL WINAPI DestroyCursor(HCURSOR cursor)
{
    CursorObject* object = cursorTable().find(handleValue(cursor));
    if (!object) {
        logFailure(Area::User, Reason::InvalidHandle, "DestroyCursor", "invalid cursor handle");
        return FALSE;
    }
    if (object->shared)
        return TRUE;  // shared cursors outlive every caller
    // Undoes both halves of addCursor, the image held by gdi and the table entry. The object
    // pointer is dead after the removal.
    gdi::forgetIconImage(cursor);
    cursorTable().remove(handleValue(cursor));
    return TRUE;
}

BOOL WINAPI DestroyIcon(HICON icon) { return DestroyCursor(icon); }

// Null is a valid argument and hides the pointer whatever the show count. An unknown handle leaves
// the current cursor as it was and returns null, the same answer as when no cursor was set before.
HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    if (cursor && !isCursorHandle(cursor)) {
        logFailure(Area::User, Reason::InvalidHandle, "SetCursor", "invalid cursor handle");
        return nullptr;
    }
    HCURSOR old = currentCursor;
    currentCursor = cursor;
    backend::showPointer(currentCursor != nullptr && cursorShowCount >= 0);
    return old;
}

HCURSOR WINAPI GetCursor() { return currentCursor; }

// The count is not clamped, so hides and shows must balance. After two hides it is -2; one show
// brings it to -1, still hidden, and the second to 0, visible.
int WINAPI ShowCursor(BOOL show)
{
    cursorShowCount += show ? 1 : -1;
    backend::showPointer(currentCursor != nullptr && cursorShowCount >= 0);
    return cursorShowCount;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    if (!point) {
        logFailure(Area::User, Reason::InvalidCall, "GetCursorPos", "null point");
        return FALSE;
    }
    *point = backend::cursorPosition();
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    backend::warpCursor({x, y});
    return TRUE;
}

namespace {
bool clipActive = false;
// Holds a meaningful value only while clipActive is true; releasing the clip leaves the old
// rectangle in place.
RECT clipRect{};
}  // namespace

BOOL WINAPI ClipCursor(const RECT* rect)
{
    clipActive = rect != nullptr;
    if (rect)
        clipRect = *rect;
    backend::clipCursor(rect);
    return TRUE;
}

// With no clip set, the answer is the bounds of display 0.
BOOL WINAPI GetClipCursor(LPRECT rect)
{
    if (!rect)
        return FALSE;
    *rect = clipActive ? clipRect : backend::displayBounds(0);
    return TRUE;
}
