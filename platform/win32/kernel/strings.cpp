// The kernel's string helpers and MulDiv, with the null-pointer tolerance of the originals.
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstring>

// Returns -1 for a zero denominator or a result outside 32 bits, which a caller cannot tell from a
// true result of -1.
int WINAPI MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // Rounded half away from zero, computed in 64 bits so the product cannot overflow.
    int64_t product = int64_t(number) * numerator;
    int64_t half = std::llabs(int64_t(denominator)) / 2;
    // Works on magnitudes and puts the sign back afterwards: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and
    // -7 * 1 / 2 gives -4.
    int64_t rounded = (product < 0) == (denominator < 0) ? (std::llabs(product) + half) / std::llabs(int64_t(denominator))
                                                         : -((std::llabs(product) + half) / std::llabs(int64_t(denominator)));
    if (rounded > INT32_MAX || rounded < INT32_MIN)
        return -1;
    return int(rounded);
}

int WINAPI lstrlenA(LPCSTR text) { return text ? int(std::strlen(text)) : 0; }

int WINAPI lstrcmpA(LPCSTR a, LPCSTR b)
{
    // Null sorts before any text, even an empty one, and two nulls are equal.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    int order = std::strcmp(a, b);
    // strcmp promises only the sign, so the result is brought to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b)
{
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        // Tested before the end check, so when one text is the start of the other, the shorter
        // sorts first through its terminator.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// Copies at most maxLength - 1 characters and always terminates.
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength)
{
    if (!destination || maxLength <= 0)
        return destination;
    // A null source counts as empty text, so the destination still gets its terminator.
    if (!source)
        source = "";
    int i = 0;
    for (; i < maxLength - 1 && source[i]; ++i)
        destination[i] = source[i];
    destination[i] = '\0';
    return destination;
}

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source)
{
    // Null on either side writes nothing. Otherwise the destination must have room for the source
    // and its terminator, as no size is known here.
    if (!destination || !source)
        return nullptr;
    return std::strcpy(destination, source);
}

LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source)
{
    if (!destination || !source)
        return nullptr;
    return std::strcat(destination, source);
}
