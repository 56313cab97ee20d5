/*
 * Turns Direct3D enumeration values into constant texts for display. Sparse values go through a
 * switch, values that run from zero index an array after a range check, and formats are searched
 * in a table. A value that is not covered gives a fixed "Unknown" text, so callers never get null.
 * Nothing is allocated or changed, so the functions can be called in any order and their results
 * need no freeing.
 */
#include "display_names.h"

#include <cstring>

namespace {

// Pairs a format with its full name, prefix included.
struct FormatNameEntry {
    D3DFORMAT format;
    const char* name;
};

// Makes the name from the spelling of the constant itself, so value and text cannot drift apart.
// It is undefined again after the table.
#define FORMAT_ENTRY(format) {format, #format}

// Searched from the top, so the order does not affect the result as long as no format is listed
// twice. A format missing here is shown as unknown.
const FormatNameEntry formatNames[] = {
    FORMAT_ENTRY(D3DFMT_UNKNOWN),
    FORMAT_ENTRY(D3DFMT_R8G8B8),
    FORMAT_ENTRY(D3DFMT_A8R8G8B8),
    FORMAT_ENTRY(D3DFMT_X8R8G8B8),
    FORMAT_ENTRY(D3DFMT_R5G6B5),
    FORMAT_ENTRY(D3DFMT_X1R5G5B5),
    FORMAT_ENTRY(D3DFMT_A1R5G5B5),
    FORMAT_ENTRY(D3DFMT_A4R4G4B4),
    FORMAT_ENTRY(D3DFMT_R3G3B2),
    FORMAT_ENTRY(D3DFMT_A8),
    FORMAT_ENTRY(D3DFMT_A8R3G3B2),
    FORMAT_ENTRY(D3DFMT_X4R4G4B4),
    FORMAT_ENTRY(D3DFMT_A2B10G10R10),
    FORMAT_ENTRY(D3DFMT_A8B8G8R8),
    FORMAT_ENTRY(D3DFMT_X8B8G8R8),
    FORMAT_ENTRY(D3DFMT_G16R16),
    FORMAT_ENTRY(D3DFMT_A2R10G10B10),
    FORMAT_ENTRY(D3DFMT_A16B16G16R16),
    FORMAT_ENTRY(D3DFMT_A8P8),
    FORMAT_ENTRY(D3DFMT_P8),
    FORMAT_ENTRY(D3DFMT_L8),
    FORMAT_ENTRY(D3DFMT_A8L8),
    FORMAT_ENTRY(D3DFMT_A4L4),
    FORMAT_ENTRY(D3DFMT_V8U8),
    FORMAT_ENTRY(D3DFMT_L6V5U5),
    FORMAT_ENTRY(D3DFMT_X8L8V8U8),
    FORMAT_ENTRY(D3DFMT_Q8W8V8U8),
    FORMAT_ENTRY(D3DFMT_V16U16),
    FORMAT_ENTRY(D3DFMT_A2W10V10U10),
    FORMAT_ENTRY(D3DFMT_D16_LOCKABLE),
    FORMAT_ENTRY(D3DFMT_D32),
    FORMAT_ENTRY(D3DFMT_D15S1),
    FORMAT_ENTRY(D3DFMT_D24S8),
    FORMAT_ENTRY(D3DFMT_D24X8),
    FORMAT_ENTRY(D3DFMT_D24X4S4),
    FORMAT_ENTRY(D3DFMT_D16),
    FORMAT_ENTRY(D3DFMT_L16),
    FORMAT_ENTRY(D3DFMT_VERTEXDATA),
    FORMAT_ENTRY(D3DFMT_INDEX16),
    FORMAT_ENTRY(D3DFMT_INDEX32),
    FORMAT_ENTRY(D3DFMT_Q16W16V16U16),
    FORMAT_ENTRY(D3DFMT_R16F),
    FORMAT_ENTRY(D3DFMT_G16R16F),
    FORMAT_ENTRY(D3DFMT_A16B16G16R16F),
    FORMAT_ENTRY(D3DFMT_R32F),
    FORMAT_ENTRY(D3DFMT_G32R32F),
    FORMAT_ENTRY(D3DFMT_A32B32G32R32F),
    FORMAT_ENTRY(D3DFMT_CxV8U8),
    FORMAT_ENTRY(D3DFMT_MULTI2_ARGB8),
    FORMAT_ENTRY(D3DFMT_DXT1),
    FORMAT_ENTRY(D3DFMT_DXT2),
    FORMAT_ENTRY(D3DFMT_DXT3),
    FORMAT_ENTRY(D3DFMT_DXT4),
    FORMAT_ENTRY(D3DFMT_DXT5),
    FORMAT_ENTRY(D3DFMT_YUY2),
    FORMAT_ENTRY(D3DFMT_UYVY),
};

#undef FORMAT_ENTRY

const char formatPrefix[] = "D3DFMT_";
const char unknownFormat[] = "Unknown format";

// Indexed by the numeric value of the enumeration: 0 is none, 1 is nonmaskable, and from 2 on the
// value equals the sample count. The order must not change and no entry may be left out.
const char* const multisampleNames[] = {
    "D3DMULTISAMPLE_NONE",        "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
    "D3DMULTISAMPLE_3_SAMPLES",   "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
    "D3DMULTISAMPLE_6_SAMPLES",   "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
    "D3DMULTISAMPLE_9_SAMPLES",   "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
    "D3DMULTISAMPLE_12_SAMPLES",  "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
    "D3DMULTISAMPLE_15_SAMPLES",  "D3DMULTISAMPLE_16_SAMPLES",
};

// Also indexed by value, so the order must follow that of VertexProcessingType.
const char* const vertexProcessingNames[] = {
    "SOFTWARE_VP", "MIXED_VP", "HARDWARE_VP", "PURE_HARDWARE_VP",
};

}  // namespace

const char* deviceTypeName(D3DDEVTYPE deviceType)
{
    switch (deviceType) {
    case D3DDEVTYPE_HAL: return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF: return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW: return "D3DDEVTYPE_SW";
    default: return "Unknown devType";
    }
}

const char* multisampleTypeName(D3DMULTISAMPLE_TYPE multisampleType)
{
    // As an unsigned number a negative value becomes very large, so the one comparison below
    // rejects values on both sides of the table.
    UINT value = (UINT)multisampleType;
    if (value < sizeof(multisampleNames) / sizeof(multisampleNames[0]))
        return multisampleNames[value];
    return "Unknown Multisample Type";
}

const char* vertexProcessingTypeName(VertexProcessingType vertexProcessing)
{
    UINT value = (UINT)vertexProcessing;
    if (value < sizeof(vertexProcessingNames) / sizeof(vertexProcessingNames[0]))
        return vertexProcessingNames[value];
    return "Unknown VertexProcessingType";
}

// The interval constants are separate flag bits rather than a run of small numbers, so they cannot
// index an array.
const char* presentIntervalName(UINT interval)
{
    switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT: return "D3DPRESENT_INTERVAL_DEFAULT";
    case D3DPRESENT_INTERVAL_ONE: return "D3DPRESENT_INTERVAL_ONE";
    case D3DPRESENT_INTERVAL_TWO: return "D3DPRESENT_INTERVAL_TWO";
    case D3DPRESENT_INTERVAL_THREE: return "D3DPRESENT_INTERVAL_THREE";
    case D3DPRESENT_INTERVAL_FOUR: return "D3DPRESENT_INTERVAL_FOUR";
    case D3DPRESENT_INTERVAL_IMMEDIATE: return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default: return "Unknown PresentInterval";
    }
}

const char* formatName(D3DFORMAT format, bool withPrefix)
{
    const char* name = unknownFormat;
    for (const FormatNameEntry& entry : formatNames) {
        if (entry.format == format) {
            name = entry.name;
            break;
        }
    }
    if (withPrefix)
        return name;
    // The array size counts the closing zero, so 8 - 1 gives the 7 characters of the prefix.
    const size_t prefixLength = sizeof(formatPrefix) - 1;
    // The result points into the same constant text, just past the prefix: "D3DFMT_D24S8" gives
    // "D24S8". The unknown text does not start with the prefix and is returned whole.
    if (strncmp(name, formatPrefix, prefixLength) == 0)
        return name + prefixLength;
    return name;
}
