// wsprintfA: the window manager's printf, which knows integers, characters and strings
// (no floating point) and writes at most 1024 characters.
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxOutput = 1024;  // including the terminator

// One parsed % sequence. A precision of -1 means none was given, which differs from 0; only
// longLong changes how wide an argument is read.
struct Conversion {
    bool left = false, zero = false, alternate = false;
    int width = 0;
    int precision = -1;
    bool wide = false;  // l, ll or I64
    bool longLong = false;
};

void pad(std::string& out, size_t length, const Conversion& conversion, char fill)
{
    if (conversion.width > int(length))
        out.append(size_t(conversion.width) - length, fill);
}

void emit(std::string& out, const std::string& body, const Conversion& conversion, bool numeric)
{
    if (conversion.left) {
        out += body;
        pad(out, body.size(), conversion, ' ');
        return;
    }
    char fill = (conversion.zero && numeric) ? '0' : ' ';
    // The sign goes ahead of the zeros and takes one column of the width: -42 in "%06d" writes
    // '-', then pads "42" to 5, giving "-00042".
    if (fill == '0' && !body.empty() && body[0] == '-') {
        out += '-';
        std::string rest = body.substr(1);
        Conversion inner = conversion;
        inner.width = conversion.width - 1;
        pad(out, rest.size(), inner, '0');
        out += rest;
        return;
    }
    pad(out, body.size(), conversion, fill);
    out += body;
}

// Integer digits with the precision as a minimum digit count ("%0.8x" → 8 digits).
std::string digits(unsigned long long value, int base, bool upper, int precision)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // Runs at least once, so 0 gives "0". Digits come out lowest first and go in at the front: 26
    // in base 16 yields 'a', then '1', for "1a".
    do {
        text.insert(text.begin(), set[value % unsigned(base)]);
        value /= unsigned(base);
    } while (value != 0);
    if (precision > int(text.size()))
        text.insert(0, size_t(precision) - text.size(), '0');
    return text;
}

}  // namespace

// Copies plain text and expands each conversion into out, then cuts the result to the limit and
// copies it with its terminator. The buffer's size isn't known here, so the caller must provide
// room for the whole result, up to 1024 bytes. Returns the length without the terminator, or -1 on
// a null buffer or format.
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments)
{
    if (!buffer || !format) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall, "wvsprintfA: null buffer or format");
        return -1;
    }
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* start = p++;
        Conversion conversion;
        for (;; ++p) {
            if (*p == '-') conversion.left = true;
            else if (*p == '0') conversion.zero = true;
            else if (*p == '#') conversion.alternate = true;
            else break;
        }
        // Widths past the output limit cannot show, so they are held there.
        while (*p >= '0' && *p <= '9')
            conversion.width = std::min(kMaxOutput, conversion.width * 10 + (*p++ - '0'));
        if (*p == '.') {
            // A dot without digits counts as precision 0, so "%.s" prints nothing.
            conversion.precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p)
                conversion.precision = std::min(kMaxOutput, conversion.precision * 10 + (*p - '0'));
        }
        if (*p == 'l') {
            conversion.wide = true;
            if (p[1] == 'l') {
                conversion.longLong = true;
                ++p;
            }
            ++p;
        } else if (*p == 'h') {
            ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            conversion.wide = conversion.longLong = true;
            p += 3;
        }
        switch (*p) {
        case '%':
            out += '%';
            break;
        case 'c':
            emit(out, std::string(1, char(va_arg(arguments, int))), conversion, false);
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            std::string body = text ? text : "(null)";
            // Precision is a maximum for strings, though a minimum digit count for numbers: "%.3s"
            // cuts "abcdef" to "abc".
            if (conversion.precision >= 0 && int(body.size()) > conversion.precision)
                body.resize(size_t(conversion.precision));
            emit(out, body, conversion, false);
            break;
        }
        case 'd':
        case 'i': {
            long long value = conversion.longLong ? va_arg(arguments, long long) : (long long)va_arg(arguments, int);
            // Negated in unsigned arithmetic because the most negative long long has no positive
            // counterpart.
            unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
            std::string body = digits(magnitude, 10, false, conversion.precision);
            // The sign joins after digits has applied the precision, so it isn't counted: "%.3d"
            // of -5 gives "-005".
            emit(out, value < 0 ? "-" + body : body, conversion, true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            // LONG and DWORD are 32 bits, so %ld and %lu take an int-sized argument.
            unsigned long long value = conversion.longLong ? va_arg(arguments, unsigned long long)
                                                     : (unsigned long long)va_arg(arguments, unsigned int);
            int base = *p == 'u' ? 10 : 16;
            std::string body = digits(value, base, *p == 'X', conversion.precision);
            if (conversion.alternate && base == 16 && value != 0)
                body.insert(0, *p == 'X' ? "0X" : "0x");
            emit(out, body, conversion, true);
            break;
        }
        default: {
            // When the format ends inside the conversion, p is on the terminator, which must not
            // be copied.
            std::string asWritten(start, size_t(p - start) + (*p ? 1 : 0));
            glow::logFailure(glow::Area::Kernel, glow::Reason::Unsupported,
                             "wsprintfA: unsupported conversion \"" + asWritten +
                                                   "\"; it is copied as text and the rest is not formatted");
            out += start;
            // The size of the unknown argument can't be told, so later ones couldn't be found
            // either. p moves to the last character copied, and the loop's ++p then lands on the
            // terminator: for "%f!" p becomes start + 2, the '!'.
            p = start + std::strlen(start) - 1;
            break;
        }
        }
        if (!*p)
            break;
    }
    // Leaves a byte for the terminator, so at most 1023 characters are kept, and the returned
    // length is that of the cut text.
    if (out.size() > size_t(kMaxOutput - 1))
        out.resize(size_t(kMaxOutput - 1));
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return int(out.size());
}

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // A -1 for a null buffer or format passes through unchanged.
    int written = wvsprintfA(buffer, format, arguments);
    va_end(arguments);
    return written;
}
