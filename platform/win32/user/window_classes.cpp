// Window classes: registration by name, looked up without letter case.
#include "log/log.h"
#include "win32/user/window_manager.h"


#include <cctype>
#include <list>

namespace glow::user {
namespace {

// Keeps the registered window classes in one process-wide list and answers lookups by name or
// atom. RegisterClassA widens its record and hands it to RegisterClassExA, which checks it,
// refuses a duplicate name and appends a WindowClass. Windows point straight at these records,
// which is how GetClassLongPtrA reads a class through its window and how UnregisterClassA sees
// that a class is in use. Unregistering clears the name and leaves the record in place, so nodes
// must not be erased while pointers to them may remain.
std::list<WindowClass>& classes()
{
    static std::list<WindowClass> registered;  // a list keeps the records' addresses stable
    return registered;
}

// Folds byte by byte, so "Edit" and "EDIT" match. The casts to unsigned char are needed because
// tolower is undefined for most negative values.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Unregistering does not hand an atom back: the counter just moves on, 0xC000 for the first class,
// 0xC001 for the next.
ATOM nextAtom()
{
    static ATOM atom = 0xC000;  // the range of registered class atoms
    return atom++;
}

// A resource name may be a small integer packed into the pointer, so that test comes before any
// read of the text: ordinal 101 becomes "#101", null becomes an empty string.
std::string resourceNameText(LPCSTR name)
{
    if (!name)
        return {};
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(handleValue(name));
    return name;
}

}  // namespace

const WindowClass* findClass(std::string_view name)
{
    for (const WindowClass& c : classes())
        if (sameName(c.name, name))
            return &c;
    return nullptr;
}

const WindowClass* findClassOfAtom(ATOM atom)
{
    for (const WindowClass& c : classes())
        if (c.atom == atom)
            return &c;
    return nullptr;
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc)
{
    // The order of the tests matters: null comes before cbSize, and IS_INTRESOURCE before the
    // first character is read, since an atom in the pointer's place is not an address. All of this
    // runs before nextAtom, so a refused call uses up no atom.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName ||
        IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall,
                   "RegisterClassA", "needs a procedure, a class name text and non-negative extra sizes");
        return 0;
    }
    // The instance plays no part in the match: a name registered for one module is taken for the
    // others too, in any letter case.
    if (findClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        logFailure(Area::User, Reason::WrongState,
                   "RegisterClassA", std::string("class \"") + wc->lpszClassName + "\" already exists");
        return 0;
    }
    WindowClass record;
    record.atom = nextAtom();
    record.name = wc->lpszClassName;
    record.style = wc->style;
    record.procedure = wc->lpfnWndProc;
    record.classExtra = wc->cbClsExtra;
    record.windowExtra = wc->cbWndExtra;
    record.instance = wc->hInstance;
    record.icon = wc->hIcon;
    record.smallIcon = wc->hIconSm;
    record.cursor = wc->hCursor;
    record.background = wc->hbrBackground;
    record.menuName = resourceNameText(wc->lpszMenuName);
    classes().push_back(std::move(record));
    return classes().back().atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "RegisterClassA", "null WNDCLASSA");
        return 0;
    }
    // The values must follow the field order of WNDCLASSEXA; the closing nullptr is hIconSm, which
    // WNDCLASSA lacks.
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                   wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
    // The argument may be an atom packed into the pointer, so it is tested before it is read as
    // text.
    const WindowClass* found = className ? (IS_INTRESOURCE(className) ? findClassOfAtom(ATOM(handleValue(className)))
                                                                     : findClass(className))
                                         : nullptr;
    if (!found) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        logFailure(Area::User, Reason::NotFound, "UnregisterClassA", "no such class");
        return FALSE;
    }
    bool used = false;
    // Compares record addresses, so the class counts as used as long as one window in the table
    // points at it.
    windowTable().forEach([&](uintptr_t, const Window& w) { used = used || w.windowClass == found; });
    if (used) {
        SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
        logFailure(Area::User, Reason::WrongState, "UnregisterClassA", "the class still has windows");
        return FALSE;
    }
    // Records stay allocated (windows point at them); the name is released for reuse.
    const_cast<WindowClass*>(found)->name.clear();
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc)
{
    const WindowClass* found = className && !IS_INTRESOURCE(className) ? findClass(className) : nullptr;
    if (!found || !wc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *wc = WNDCLASSA{found->style, found->procedure, found->classExtra, found->windowExtra, found->instance,
                    found->icon, found->cursor, found->background, nullptr, found->name.c_str()};
    return TRUE;
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND window, int index)
{
    Window* w = validWindow(window, "GetClassLongA");
    if (!w)
        return 0;
    const WindowClass& c = *w->windowClass;
    switch (index) {
    case GCL_HCURSOR: return handleValue(c.cursor);
    case GCL_HICON: return handleValue(c.icon);
    case GCL_HBRBACKGROUND: return handleValue(c.background);
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return ULONG_PTR(c.windowExtra);
    case GCL_CBCLSEXTRA: return ULONG_PTR(c.classExtra);
    case GCL_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.procedure);
    case GCL_HMODULE: return handleValue(c.instance);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::Unsupported, "GetClassLongA", "unsupported index " + std::to_string(index));
        return 0;
    }
}

// USER handles fit in 32 bits, so the cursor and icon come back whole here.
DWORD WINAPI GetClassLongA(HWND window, int index) { return DWORD(GetClassLongPtrA(window, index)); }
