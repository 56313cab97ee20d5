/*
 * Turns a result code into its symbolic name by binary search in a table fixed at compile time.
 * The lookup allocates nothing and the views it returns point at string literals, so they stay
 * valid for the whole run. DXGetErrorStringA builds on this: it takes an empty view as an unknown
 * code and passes the view's data on as a C string, so names in the table must remain
 * zero-terminated literals.
 */
#include "dxerr/error_names.h"

#include <algorithm>
#include <array>

namespace glow::dxerr {
namespace {

// One table row. The code is held unsigned, so failure codes, which have the top bit set, sort
// after the success codes; a new row has to go in at its place in that order.
struct NamedCode {
    uint32_t code;
    std::string_view name;
};

// Direct3D codes are MAKE_HRESULT(1, 0x876, n); the framework's own codes are 0x8200000n.
constexpr std::array kNames = {
    NamedCode{0x00000000, "S_OK"},
    NamedCode{0x00000001, "S_FALSE"},
    NamedCode{0x0876086F, "D3DOK_NOAUTOGEN"},
    NamedCode{0x08760875, "S_NOT_RESIDENT"},
    NamedCode{0x08760876, "S_RESIDENT_IN_SHARED_MEMORY"},
    NamedCode{0x08760877, "S_PRESENT_MODE_CHANGED"},
    NamedCode{0x08760878, "S_PRESENT_OCCLUDED"},
    NamedCode{0x80004001, "E_NOTIMPL"},
    NamedCode{0x80004002, "E_NOINTERFACE"},
    NamedCode{0x80004003, "E_POINTER"},
    NamedCode{0x80004004, "E_ABORT"},
    NamedCode{0x80004005, "E_FAIL"},
    NamedCode{0x8000FFFF, "E_UNEXPECTED"},
    NamedCode{0x80070002, "ERROR_FILE_NOT_FOUND"},
    NamedCode{0x80070005, "E_ACCESSDENIED"},
    NamedCode{0x80070006, "E_HANDLE"},
    NamedCode{0x8007000E, "E_OUTOFMEMORY"},
    NamedCode{0x8007001E, "ERROR_READ_FAULT"},
    NamedCode{0x80070057, "E_INVALIDARG"},
    NamedCode{0x800700DF, "ERROR_FILE_TOO_LARGE"},
    NamedCode{0x82000001, "ErrDirect3DUnavailable"},
    NamedCode{0x82000003, "ErrNoUsableDevice"},
    NamedCode{0x82000004, "ErrDesktopModeUnusable"},
    NamedCode{0x82000005, "ErrNoAcceleratedDevice"},
    NamedCode{0x82000006, "ErrAcceleratorLacksFeatures"},
    NamedCode{0x82000007, "ErrAcceleratorCannotWindow"},
    NamedCode{0x82000008, "ErrWindowingBlockedByDesktop"},
    NamedCode{0x82000009, "ErrFeaturesMissingOnDesktop"},
    NamedCode{0x8200000A, "ErrObjectsStillReferenced"},
    NamedCode{0x8200000B, "ErrMediaMissing"},
    NamedCode{0x8200000C, "ErrDeviceResetFailed"},
    NamedCode{0x8200000D, "ErrReducedReferenceDevice"},
    NamedCode{0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
    NamedCode{0x8876021C, "D3DERR_WASSTILLDRAWING"},
    NamedCode{0x88760818, "D3DERR_WRONGTEXTUREFORMAT"},
    NamedCode{0x88760819, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    NamedCode{0x8876081A, "D3DERR_UNSUPPORTEDCOLORARG"},
    NamedCode{0x8876081B, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    NamedCode{0x8876081C, "D3DERR_UNSUPPORTEDALPHAARG"},
    NamedCode{0x8876081D, "D3DERR_TOOMANYOPERATIONS"},
    NamedCode{0x8876081E, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    NamedCode{0x8876081F, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    NamedCode{0x88760821, "D3DERR_CONFLICTINGRENDERSTATE"},
    NamedCode{0x88760822, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    NamedCode{0x88760826, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    NamedCode{0x88760827, "D3DERR_DRIVERINTERNALERROR"},
    NamedCode{0x88760866, "D3DERR_NOTFOUND"},
    NamedCode{0x88760867, "D3DERR_MOREDATA"},
    NamedCode{0x88760868, "D3DERR_DEVICELOST"},
    NamedCode{0x88760869, "D3DERR_DEVICENOTRESET"},
    NamedCode{0x8876086A, "D3DERR_NOTAVAILABLE"},
    NamedCode{0x8876086B, "D3DERR_INVALIDDEVICE"},
    NamedCode{0x8876086C, "D3DERR_INVALIDCALL"},
    NamedCode{0x8876086D, "D3DERR_DRIVERINVALIDCALL"},
    NamedCode{0x88760870, "D3DERR_DEVICEREMOVED"},
    NamedCode{0x88760874, "D3DERR_DEVICEHUNG"},
    NamedCode{0x8876087B, "D3DERR_UNSUPPORTEDOVERLAY"},
    NamedCode{0x8876087C, "D3DERR_UNSUPPORTEDOVERLAYFORMAT"},
    NamedCode{0x8876087D, "D3DERR_CANNOTPROTECTCONTENT"},
    NamedCode{0x8876087E, "D3DERR_UNSUPPORTEDCRYPTO"},
    NamedCode{0x88760884, "D3DERR_PRESENT_STATISTICS_DISJOINT"},
    NamedCode{0x88760B54, "D3DXERR_CANNOTMODIFYINDEXBUFFER"},
    NamedCode{0x88760B55, "D3DXERR_INVALIDMESH"},
    NamedCode{0x88760B56, "D3DXERR_CANNOTATTRSORT"},
    NamedCode{0x88760B57, "D3DXERR_SKINNINGNOTSUPPORTED"},
    NamedCode{0x88760B58, "D3DXERR_TOOMANYINFLUENCES"},
    NamedCode{0x88760B59, "D3DXERR_INVALIDDATA"},
    NamedCode{0x88760B5A, "D3DXERR_LOADEDMESHHASNODATA"},
    NamedCode{0x88760B5B, "D3DXERR_DUPLICATENAMEDFRAGMENT"},
    NamedCode{0x88760B5C, "D3DXERR_CANNOTREMOVELASTITEM"},
};

// A row in the wrong place stops the build here instead of making the search miss codes at run
// time. Equal neighbours pass this check, and the search would then return the first of them.
static_assert(std::ranges::is_sorted(kNames, {}, &NamedCode::code), "kept sorted for the search");

}  // namespace

// Matches the whole 32-bit value, with no fallback to the facility or to a general failure name.
std::string_view errorName(HRESULT code)
{
    // HRESULT is signed, so the cast brings the code into the table's unsigned order; as a signed
    // number E_FAIL would be negative and come before S_OK.
    const auto key = static_cast<uint32_t>(code);
    // Gives the first row whose code is not less than the key, which need not be a match:
    // 0x82000002 has no row and lands on 0x82000003.
    const auto* found = std::ranges::lower_bound(kNames, key, {}, &NamedCode::code);
    // The end test has to come first, because a key above the last code, 0x88760B5C, leaves no row
    // to read. The comparison then rejects a mere neighbour.
    if (found == kNames.end() || found->code != key) return {};
    return found->name;
}

}  // namespace glow::dxerr
