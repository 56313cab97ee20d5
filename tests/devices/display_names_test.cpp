/*
 * Checks that the functions turning Direct3D enumeration values into text return the exact
 * identifier, or a fixed fallback string for values they do not name. The format lookup runs as a
 * parameterised suite, where each row carries both expected spellings. The other lookups share one
 * plain test that pairs known values with one unnamed value apiece.
 */
#include <gtest/gtest.h>

#include "display_names.h"

namespace {

struct FormatCase {
    D3DFORMAT format;
    const char* withPrefix;
    const char* withoutPrefix;
};

class FormatNames : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNames, WithAndWithoutPrefix)
{
    const FormatCase& c = GetParam();
    // The flag only decides whether D3DFMT_ is kept. The fallback must be the same both ways:
    // skipping the prefix's seven characters in "Unknown format" would leave " format".
    EXPECT_STREQ(formatName(c.format, true), c.withPrefix);
    EXPECT_STREQ(formatName(c.format, false), c.withoutPrefix);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatNames,
    testing::Values(FormatCase{D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", "X8R8G8B8"},
                    FormatCase{D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN", "UNKNOWN"},
                    FormatCase{D3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10", "A2W10V10U10"},
                    FormatCase{D3DFMT_D24S8, "D3DFMT_D24S8", "D24S8"},
                    FormatCase{D3DFMT_CxV8U8, "D3DFMT_CxV8U8", "CxV8U8"},
                    FormatCase{D3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8", "MULTI2_ARGB8"},
                    FormatCase{D3DFMT_DXT5, "D3DFMT_DXT5", "DXT5"},
                    FormatCase{D3DFMT_UYVY, "D3DFMT_UYVY", "UYVY"},
                    // Values the table leaves out, though the platform names them.
                    FormatCase{(D3DFORMAT)82, "Unknown format", "Unknown format"},
                    FormatCase{(D3DFORMAT)83, "Unknown format", "Unknown format"},
                    FormatCase{(D3DFORMAT)1, "Unknown format", "Unknown format"}));

TEST(DisplayNames, EnumerationsAndTheirFallbacks)
{
    EXPECT_STREQ(deviceTypeName(D3DDEVTYPE_HAL), "D3DDEVTYPE_HAL");
    EXPECT_STREQ(deviceTypeName(D3DDEVTYPE_SW), "D3DDEVTYPE_SW");
    EXPECT_STREQ(deviceTypeName((D3DDEVTYPE)0), "Unknown devType");
    EXPECT_STREQ(multisampleTypeName(D3DMULTISAMPLE_NONMASKABLE), "D3DMULTISAMPLE_NONMASKABLE");
    EXPECT_STREQ(multisampleTypeName(D3DMULTISAMPLE_16_SAMPLES), "D3DMULTISAMPLE_16_SAMPLES");
    // Named sample counts stop at 16, so 17 is the first value past them.
    EXPECT_STREQ(multisampleTypeName((D3DMULTISAMPLE_TYPE)17), "Unknown Multisample Type");
    EXPECT_STREQ(vertexProcessingTypeName(PURE_HARDWARE_VP), "PURE_HARDWARE_VP");
    EXPECT_STREQ(vertexProcessingTypeName((VertexProcessingType)4), "Unknown VertexProcessingType");
    EXPECT_STREQ(presentIntervalName(D3DPRESENT_INTERVAL_IMMEDIATE), "D3DPRESENT_INTERVAL_IMMEDIATE");
    EXPECT_STREQ(presentIntervalName(D3DPRESENT_INTERVAL_FOUR), "D3DPRESENT_INTERVAL_FOUR");
    // Intervals are single bits (ONE is 1, TWO is 2, THREE is 4, FOUR is 8), so 3 matches no name.
    EXPECT_STREQ(presentIntervalName(3), "Unknown PresentInterval");
}

}  // namespace
