/*
 * Runs the whole demo inside a test process and reads back what it draws. start resets state that
 * outlives a demo object, installs the profile and the virtual clock, and opens the window and
 * device; runFrames then moves the clock and renders, and TearDown closes the window and drops the
 * profile. Pictures come from the window surface, or from a float render target copied to system
 * memory. Free functions store pictures as PNG, load them and compare them.
 */
#include "glow_run.h"

#include <mmsystem.h>

#include "app_errors.h"
#include "frame_timer.h"
#include "render_app.h"

#include "d3d9/runtime/profile.h"
#include "win32/backend/backend.h"
#include "win32/backend/script.h"
#include "win32/kernel/kernel.h"
#include "win32/user/message_box_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Handles what is queued and returns without waiting. A WM_QUIT is removed like any other message,
// so it does not linger for a later demo in the same process.
void drainMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

HRESULT GlowRun::start(std::optional<std::string> profile, UINT width, UINT height)
{
    // These variables live outside the demo object, so a second start would otherwise inherit the
    // last run's values.
    pauseDepth = 0;
    fatalReported = false;
    statsFrameCount = 0;
    glow::user::clearRecordedMessageBoxes();
    glow::d3d9::runtime::overrideProfileText(std::move(profile));
    // The frame timer reads the performance counter, which the virtual clock drives.
    glow::kernel::useVirtualClock(kFrameStep);
    // Installed before the timer is read just below, so that this reading already comes from the
    // virtual clock.
    installFrameTimerClock({[](LARGE_INTEGER* f) { return QueryPerformanceFrequency(f); },
                            [](LARGE_INTEGER* c) { return QueryPerformanceCounter(c); },
                            []() { return timeGetTime(); }});
    // The statistics start as in a fresh process, whose counter reads 1 s at the first frame.
    statsLastTime = FrameTimer(ClockReadAbsolute) - 1.0f;
    app().initialWidth = width;
    app().initialHeight = height;
    HRESULT hr = app().createWindowAndDevice(GetModuleHandleA(nullptr));
    drainMessages();
    return hr;
}

void GlowRun::restart()
{
    // The old window must be closed while its demo object still exists. The assignment below
    // builds the new object before it deletes the old one, so both exist for a moment.
    TearDown();
    demo = std::make_unique<CGlowApp>();
}

void GlowRun::TearDown()
{
    // Key state belongs to the headless input and not to the demo, so a held key would stay down
    // into the next run.
    keys("key up LEFT; key up RIGHT; key up UP; key up DOWN; key up Z; key up X");
    if (app().mainWindow != nullptr)
        SendMessageA(app().mainWindow, WM_CLOSE, 0, 0);
    // SendMessage returns only after WM_CLOSE has been handled; this picks up whatever closing has
    // posted.
    drainMessages();
    glow::d3d9::runtime::overrideProfileText(std::nullopt);
}

void GlowRun::runFrames(int count)
{
    for (int i = 0; i < count; i++) {
        // The clock moves before the render, so the first frame is already one step in: 30 frames
        // advance it by 30/60 = 0.5 s. A failed ASSERT leaves only this function, not the calling
        // test.
        glow::kernel::advanceVirtualFrame();
        ASSERT_EQ(app().renderStep(), S_OK) << "frame " << i;
    }
}

void GlowRun::keys(const char* script)
{
    glow::backend::ScriptParse parsed = glow::backend::parseScript(script);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    glow::backend::playScript(parsed.steps);
    // Returns only once every step has been played, so the keys are in force for the next frame.
    while (glow::backend::pendingScriptSteps() > 0)
        glow::backend::pumpEvents(false);
}

Picture GlowRun::window() const
{
    Picture picture;
    glow::backend::WindowSurface surface = glow::backend::windowSurface(app().mainWindow);
    if (surface.pixels == nullptr)
        return picture;
    picture.width = surface.width;
    picture.height = surface.height;
    picture.pixels.resize(size_t(surface.width) * size_t(surface.height));
    // Copies row by row, because surface rows are pitchBytes apart while Picture rows are packed:
    // 512 pixels take 2048 bytes.
    for (int y = 0; y < surface.height; y++)
        std::memcpy(&picture.pixels[size_t(y) * size_t(surface.width)],
                    reinterpret_cast<const uint8_t*>(surface.pixels) + size_t(y) * size_t(surface.pitchBytes),
                    size_t(surface.width) * 4);
    return picture;
}

FloatImage GlowRun::readTarget(IDirect3DSurface9* surface) const
{
    FloatImage image;
    D3DSURFACE_DESC desc;
    // Other formats yield an empty image, since the copy below relies on 16 bytes per texel.
    if (surface == nullptr || FAILED(surface->GetDesc(&desc)) || desc.Format != D3DFMT_A32B32G32R32F)
        return image;
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format, which can
    // then be locked for reading.
    if (FAILED(app().device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                        nullptr)))
        return image;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(app().device->GetRenderTargetData(surface, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // The size is set only after the lock succeeds, so a failed read also returns an empty
        // image.
        image.width = int(desc.Width);
        image.height = int(desc.Height);
        image.texels.resize(size_t(desc.Width) * desc.Height * 4);
        for (UINT y = 0; y < desc.Height; y++)
            std::memcpy(&image.texels[size_t(y) * desc.Width * 4], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 16);
        copy->UnlockRect();
    }
    copy->Release();
    return image;
}

bool writePicture(const std::string& path, const Picture& picture)
{
    std::vector<uint8_t> rgba(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); i++) {
        uint32_t p = picture.pixels[i];
        rgba[4 * i + 0] = uint8_t(Picture::red(p));
        rgba[4 * i + 1] = uint8_t(Picture::green(p));
        rgba[4 * i + 2] = uint8_t(Picture::blue(p));
        // The source's top byte is not alpha, so each pixel is written opaque.
        rgba[4 * i + 3] = 0xFF;
    }
    return stbi_write_png(path.c_str(), picture.width, picture.height, 4, rgba.data(), picture.width * 4) != 0;
}

std::optional<Picture> readPicture(const std::string& path)
{
    int width = 0, height = 0, channels = 0;
    // The final 4 forces four channels whatever the file holds, which the indexing below depends
    // on.
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (data == nullptr)
        return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * size_t(height));
    // Bytes 0x12, 0x34, 0x56 become 0x00123456; alpha is dropped.
    for (size_t i = 0; i < picture.pixels.size(); i++)
        picture.pixels[i] = uint32_t(data[4 * i]) << 16 | uint32_t(data[4 * i + 1]) << 8 | data[4 * i + 2];
    stbi_image_free(data);
    return picture;
}

PictureDifference comparePictures(const Picture& a, const Picture& b, int tolerance)
{
    PictureDifference difference;
    if (a.width != b.width || a.height != b.height) {
        // Different sizes cannot be compared by pixel, so the extreme values make a limit check
        // fail.
        difference.pixelsOver = SIZE_MAX;
        difference.largest = 255;
        return difference;
    }
    for (size_t i = 0; i < a.pixels.size(); i++) {
        uint32_t p = a.pixels[i], q = b.pixels[i];
        int largest = std::max({std::abs(Picture::red(p) - Picture::red(q)), std::abs(Picture::green(p) - Picture::green(q)),
                                std::abs(Picture::blue(p) - Picture::blue(q))});
        difference.largest = std::max(difference.largest, largest);
        // Adds 0 or 1 per pixel. With tolerance 2, channel differences of 1, 2 and 0 do not count,
        // but a 3 does.
        difference.pixelsOver += largest > tolerance;
    }
    return difference;
}
