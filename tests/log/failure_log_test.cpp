// The failure log: one line per failure in one format, and the recorder tests read.
#include "log/failure_recorder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using glow::Area;
using glow::Reason;

// Each case fixes the whole line for one failure: "glow ", the area's name, the reason's name, the
// call and the text, parted by ": " and closed by one newline.
TEST(FailureLog, WritesOneLineOfAreaReasonAndDetail)
{
    struct Case {
        Area area;
        Reason reason;
        const char* call;
        const char* text;
        const char* line;
    };
    // The kernel case passes an empty call, and its line drops the call together with its
    // separator: the text follows "malformed input: " directly. The colons inside "registry.ini:6:
    // no '='" belong to the text and pass through unchanged.
    const Case cases[] = {
        {Area::D3d9Device, Reason::OutOfMemory, "CreateTexture", "4x4", "glow d3d9 device: out of memory: CreateTexture: 4x4\n"},
        {Area::Gdi, Reason::InvalidHandle, "DeleteDC", "not a device context handle",
         "glow gdi: invalid handle: DeleteDC: not a device context handle\n"},
        {Area::Kernel, Reason::MalformedInput, "", "registry.ini:6: no '='",
         "glow kernel: malformed input: registry.ini:6: no '='\n"},
        {Area::D3dxEffect, Reason::LimitExceeded, "ID3DXEffect::BeginPass", "a loop of 300",
         "glow d3dx effect: limit exceeded: ID3DXEffect::BeginPass: a loop of 300\n"},
        {Area::Backend, Reason::SystemRefused, "sdl", "no window", "glow backend: refused by the system: sdl: no window\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        glow::logFailure(c.area, c.reason, c.call, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    // The overload without a call must give the same shape as an empty call.
    testing::internal::CaptureStderr();
    glow::logFailure(Area::D3d9Shader, Reason::MalformedInput, "no end token");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "glow d3d9 shader: malformed input: no end token\n");
}

TEST(FailureLog, EveryAreaAndReasonHasItsOwnName)
{
    std::set<std::string_view> areas, reasons;
    // The loops walk the enumerators by number, so they rely on these first and last names. An
    // area added after D3dxEffect is not visited until the bound here moves.
    for (int a = int(Area::Kernel); a <= int(Area::D3dxEffect); ++a)
        areas.insert(glow::areaName(Area(a)));
    for (int r = int(Reason::InvalidCall); r <= int(Reason::Internal); ++r)
        reasons.insert(glow::reasonName(Reason(r)));
    // A set drops duplicates, so two areas sharing a name leave it one short. The sum holds only
    // while the values run from 0 without gaps.
    EXPECT_EQ(areas.size(), size_t(Area::D3dxEffect) + 1);
    EXPECT_EQ(reasons.size(), size_t(Reason::Internal) + 1);
    // One value named "?" would still be unique and pass the size checks, so the placeholder is
    // ruled out separately.
    EXPECT_EQ(areas.count("?") + reasons.count("?"), 0u);
}

TEST(FailureLog, RecorderKeepsWhatIsLoggedWhileItLives)
{
    // The capture keeps these expected failures out of the test output; the text is dropped at the
    // end.
    testing::internal::CaptureStderr();
    glow::logFailure(Area::User, Reason::NotFound, "before any recorder");
    {
        glow::FailureRecorder failures;
        EXPECT_TRUE(failures.failures().empty()) << "nothing from before it";
        glow::logFailure(Area::User, Reason::InvalidHandle, "GetWindowRect", "invalid window handle");
        glow::logFailure(Area::D3d9Pipeline, Reason::WrongState, "no render target 0 is set");
        const std::vector<glow::LoggedFailure> kept = failures.failures();
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].area, Area::User);
        EXPECT_EQ(kept[0].reason, Reason::InvalidHandle);
        // The stored detail joins call and text with ": " but leaves out area and reason, which
        // have their own fields.
        EXPECT_EQ(kept[0].detail, "GetWindowRect: invalid window handle");
        EXPECT_EQ(kept[1].detail, "no render target 0 is set");
        EXPECT_TRUE(failures.logged(Area::User, Reason::InvalidHandle));
        EXPECT_TRUE(failures.logged(Area::User, Reason::InvalidHandle, "GetWindowRect"));
        EXPECT_FALSE(failures.logged(Area::User, Reason::InvalidCall, "GetWindowRect")) << "another reason";
        EXPECT_FALSE(failures.logged(Area::Gdi, Reason::InvalidHandle, "GetWindowRect")) << "another area";
        EXPECT_FALSE(failures.logged(Area::User, Reason::InvalidHandle, "GetClientRect")) << "another call";
        failures.clear();
        EXPECT_FALSE(failures.logged(Area::User, Reason::InvalidHandle));
    }
    glow::FailureRecorder later;
    EXPECT_TRUE(later.failures().empty()) << "a new recorder starts empty";
    testing::internal::GetCapturedStderr();
}

}  // namespace
