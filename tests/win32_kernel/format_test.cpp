/*
 * Checks the Win32 string formatter, the small string helpers and MulDiv against exact results.
 * Formatting goes through one wrapper that also compares the returned count with the text
 * produced. The rest covers the limits: output length, unsupported conversions, null strings, tiny
 * buffers, rounding and overflow.
 */
#include "log/failure_recorder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

template <class... Args>
std::string format(const char* pattern, Args... args)
{
    // Larger than the 1023 characters plus terminator that wsprintfA may write, since the call is
    // given no buffer size.
    char buffer[1100];
    int written = wsprintfA(buffer, pattern, args...);
    EXPECT_EQ(written, int(std::string(buffer).size()));
    return buffer;
}

TEST(Wsprintf, FormatsTheConversionsThePlatformOffers)
{
    EXPECT_EQ(format("%s", "text"), "text");
    EXPECT_EQ(format("%d|%i|%u", -42, 7, 4000000000u), "-42|7|4000000000");
    EXPECT_EQ(format("%ld %lu", LONG(-5), DWORD(0xFFFFFFFFu)), "-5 4294967295");
    EXPECT_EQ(format("%x %X", 0xbeefu, 0xbeefu), "beef BEEF");
    EXPECT_EQ(format("%08x", 0x1234u), "00001234");
    // The precision gives the minimum number of digits, so 0xE is filled up to 0000000e in the
    // next case.
    EXPECT_EQ(format("%0.8x", 0x80070057u), "80070057");
    EXPECT_EQ(format("%0.8x", 0xEu), "0000000e");
    EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(format("100%%"), "100%");
    // Zero padding goes between the sign and the digits, and the sign counts toward the width: -42
    // in five places is -0042.
    EXPECT_EQ(format("[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]");
    EXPECT_EQ(format("[%6s][%-6s][%.2s]", "ab", "ab", "abcdef"), "[    ab][ab    ][ab]");
    EXPECT_EQ(format("%#x", 255u), "0xff");
    EXPECT_EQ(format("%d", INT32_MIN), "-2147483648");
    EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(Wsprintf, OutputStopsAt1023Characters)
{
    std::string longText(2000, 'a');
    EXPECT_EQ(format("%s", longText.c_str()).size(), 1023u);
    // The width has too many digits for an integer, so parsing it must stop at the limit instead
    // of overflowing.
    EXPECT_EQ(format("%99999999999999999999d", 5).size(), 1023u) << "a huge width is held at the limit";
    EXPECT_EQ(format("%.99999999999999999999d", 5).size(), 1023u);
}

TEST(Wsprintf, UnsupportedConversionIsLoggedAndCopiedAsText)
{
    // Created before the call so that it is there to record the failure.
    glow::FailureRecorder failures;
    char buffer[64];
    wsprintfA(buffer, "%d and %f", 3, 1.5);
    EXPECT_STREQ(buffer, "3 and %f");
    EXPECT_TRUE(failures.logged(glow::Area::Kernel, glow::Reason::Unsupported, "wsprintfA: unsupported conversion \"%f\""));
}

TEST(StringHelpers, CopyCompareAndLength)
{
    char buffer[6];
    EXPECT_STREQ(lstrcpynA(buffer, "abcdefgh", 6), "abcde");
    EXPECT_STREQ(lstrcpynA(buffer, "ab", 6), "ab");
    // A size of 1 has room for the terminator alone. The size counts the terminator, so 6 above
    // keeps five characters.
    EXPECT_STREQ(lstrcpynA(buffer, "abc", 1), "");
    EXPECT_EQ(lstrlenA("four"), 4);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_LT(lstrcmpA("Abc", "abc"), 0);
    EXPECT_EQ(lstrcmpA("abc", "abc"), 0);
    EXPECT_EQ(lstrcmpiA("ABC", "abc"), 0);
    EXPECT_GT(lstrcmpiA("abd", "ABC"), 0);
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsOverflowAndZeroDivisor)
{
    EXPECT_EQ(MulDiv(12, 96, 72), 16);
    // 5 / 2 is 2.5 and becomes 3; the negative cases mirror it to -3 instead of rounding up to -2.
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(5, -1, 2), -3);
    EXPECT_EQ(MulDiv(-5, -1, -2), -3);
    // The product needs 62 bits although the quotient fits 32, so the multiplication must be done
    // in a wider type.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
    // The result 4294967294 does not fit a signed 32-bit value; -1 reports that, as it does for a
    // zero divisor.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 2, 1), -1);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

}  // namespace
