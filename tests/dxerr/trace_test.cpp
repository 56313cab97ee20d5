/*
 * Checks how error codes are turned into text, both as bare names and inside trace lines. The
 * trace tests capture stderr around DXTraceA and compare the whole output, so one stray character
 * fails them, and they check that the code passed in is returned. The name tests run tables
 * through DXGetErrorStringA: one pairs written-out numbers with names, the other takes both from
 * the Direct3D and D3DX headers.
 */
#include <dxerr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorTrace, WritesFileLineMessageAndNamedCodeAndReturnsTheCode)
{
    // Capture has to start before the call and ends with GetCapturedStderr, which returns what was
    // written in between.
    testing::internal::CaptureStderr();
    const HRESULT returned = DXTraceA("main", 123, E_FAIL, "LoadCar", FALSE);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(returned, E_FAIL);
    EXPECT_EQ(out, "main(123): LoadCar (hr=E_FAIL (0x80004005))\n");
}

TEST(ErrorTrace, UnknownCodeIsNamedUnknownAndSuccessCodesPassThrough)
{
    // One capture spans both calls, so the comparison also covers their order and the newline
    // after each. Success is traced like a failure, with its code padded to eight digits.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DXTraceA("f.cpp", 7, static_cast<HRESULT>(0x80001234), "x", FALSE),
              static_cast<HRESULT>(0x80001234));
    EXPECT_EQ(DXTraceA("f.cpp", 8, S_OK, "ok", FALSE), S_OK);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "f.cpp(7): x (hr=Unknown (0x80001234))\nf.cpp(8): ok (hr=S_OK (0x00000000))\n");
}

TEST(ErrorNames, NamesTheCodesTheProgramMeets)
{
    // The codes are unsigned because values from 0x80000000 up do not fit a signed HRESULT, and a
    // braced list rejects such a narrowing. The cast happens at the call.
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x00000000, "S_OK"},
        {0x80004005, "E_FAIL"},
        {0x8007000E, "E_OUTOFMEMORY"},
        {0x80070057, "E_INVALIDARG"},
        {0x80004001, "E_NOTIMPL"},
        {0x80070002, "ERROR_FILE_NOT_FOUND"},
        {0x80070005, "E_ACCESSDENIED"},        // an input that is no regular file
        {0x800700DF, "ERROR_FILE_TOO_LARGE"},  // an input above its kind's limit
        {0x8007001E, "ERROR_READ_FAULT"},
        {0x82000001, "ErrDirect3DUnavailable"},
        {0x82000003, "ErrNoUsableDevice"},
        {0x8200000B, "ErrMediaMissing"},
        {0x8200000D, "ErrReducedReferenceDevice"},
        {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
        {0x88760868, "D3DERR_DEVICELOST"},
        {0x88760869, "D3DERR_DEVICENOTRESET"},
        {0x8876086C, "D3DERR_INVALIDCALL"},
        {0x8876086A, "D3DERR_NOTAVAILABLE"},
        {0x88760B59, "D3DXERR_INVALIDDATA"},
        {0x82000002, "Unknown"},
        {0x8200000E, "Unknown"},
    };
    // The two codes expected as Unknown lie next to named ones, 0x82000001 and 0x8200000D, so a
    // lookup that went by range would fail here.
    for (const auto& c : cases)
        EXPECT_STREQ(DXGetErrorStringA(static_cast<HRESULT>(c.code)), c.name) << std::hex << c.code;
}

}  // namespace

#include <d3d9.h>
#include <d3dx9.h>

namespace {

// The name comes from the header's own spelling, so a code the table misses or misnames fails.
#define NAMED(code) {static_cast<HRESULT>(code), #code}

TEST(ErrorNames, EveryDirect3DAndD3DXCodeOfTheHeadersIsNamedAsSpelled)
{
    // The # operator takes the argument before macro expansion, so NAMED(D3DERR_NOTFOUND) yields
    // the text "D3DERR_NOTFOUND" beside the numeric value. A new header code needs only its own
    // entry here.
    const struct {
        HRESULT code;
        const char* name;
    } cases[] = {
        NAMED(D3DERR_WRONGTEXTUREFORMAT), NAMED(D3DERR_UNSUPPORTEDCOLOROPERATION),
        NAMED(D3DERR_UNSUPPORTEDCOLORARG), NAMED(D3DERR_UNSUPPORTEDALPHAOPERATION),
        NAMED(D3DERR_UNSUPPORTEDALPHAARG), NAMED(D3DERR_TOOMANYOPERATIONS),
        NAMED(D3DERR_CONFLICTINGTEXTUREFILTER), NAMED(D3DERR_UNSUPPORTEDFACTORVALUE),
        NAMED(D3DERR_CONFLICTINGRENDERSTATE), NAMED(D3DERR_UNSUPPORTEDTEXTUREFILTER),
        NAMED(D3DERR_CONFLICTINGTEXTUREPALETTE), NAMED(D3DERR_DRIVERINTERNALERROR),
        NAMED(D3DERR_NOTFOUND), NAMED(D3DERR_MOREDATA), NAMED(D3DERR_DEVICELOST),
        NAMED(D3DERR_DEVICENOTRESET), NAMED(D3DERR_NOTAVAILABLE), NAMED(D3DERR_OUTOFVIDEOMEMORY),
        NAMED(D3DERR_INVALIDDEVICE), NAMED(D3DERR_INVALIDCALL), NAMED(D3DERR_DRIVERINVALIDCALL),
        NAMED(D3DERR_WASSTILLDRAWING), NAMED(D3DOK_NOAUTOGEN), NAMED(D3DERR_DEVICEREMOVED),
        NAMED(S_NOT_RESIDENT), NAMED(S_RESIDENT_IN_SHARED_MEMORY), NAMED(S_PRESENT_MODE_CHANGED),
        NAMED(S_PRESENT_OCCLUDED), NAMED(D3DERR_DEVICEHUNG), NAMED(D3DERR_UNSUPPORTEDOVERLAY),
        NAMED(D3DERR_UNSUPPORTEDOVERLAYFORMAT), NAMED(D3DERR_CANNOTPROTECTCONTENT),
        NAMED(D3DERR_UNSUPPORTEDCRYPTO), NAMED(D3DERR_PRESENT_STATISTICS_DISJOINT),
        NAMED(D3DXERR_CANNOTMODIFYINDEXBUFFER), NAMED(D3DXERR_INVALIDMESH),
        NAMED(D3DXERR_CANNOTATTRSORT), NAMED(D3DXERR_SKINNINGNOTSUPPORTED),
        NAMED(D3DXERR_TOOMANYINFLUENCES), NAMED(D3DXERR_INVALIDDATA),
        NAMED(D3DXERR_LOADEDMESHHASNODATA), NAMED(D3DXERR_DUPLICATENAMEDFRAGMENT),
        NAMED(D3DXERR_CANNOTREMOVELASTITEM),
    };
    // EXPECT lets the loop go on, so one run lists every wrong name.
    for (const auto& c : cases) EXPECT_STREQ(DXGetErrorStringA(c.code), c.name);
}

}  // namespace
