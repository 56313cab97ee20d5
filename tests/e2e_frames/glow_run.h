// The whole demo in this process on the headless display with the virtual clock: start it,
// play frames through the framework's own frame step, and read back what it drew.
#pragma once

#include <gtest/gtest.h>

#include "glow_app.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An X8R8G8B8 picture, rows top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
    static int red(uint32_t p) { return int(p >> 16) & 0xFF; }
    static int green(uint32_t p) { return int(p >> 8) & 0xFF; }
    static int blue(uint32_t p) { return int(p) & 0xFF; }
};

// A 128-bit float render target read back: four floats (r, g, b, a) per texel.
struct FloatImage {
    int width = 0, height = 0;
    std::vector<float> texels;

    const float* at(int x, int y) const { return &texels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    bool isZero(int x, int y) const
    {
        const float* t = at(x, y);
        return t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f;
    }
};

class GlowRun : public testing::Test {
protected:
    static constexpr double kFrameStep = 1.0 / 60.0;

    void TearDown() override;

    // Opens the demo's window and device; profile text selects the machine (none: built in).
    HRESULT start(std::optional<std::string> profile = std::nullopt, UINT width = 512, UINT height = 512);
    // Frames through renderStep, each one virtual step later than the last.
    void runFrames(int count);
    // Holds keys ("key down LEFT; ...") through the headless input.
    static void keys(const char* script);

    Picture window() const;
    FloatImage readTarget(IDirect3DSurface9* surface) const;
    IDirect3DDevice9* device() const { return app().device; }

    CGlowApp& app() const { return *demo; }
    // Closes the running demo and makes a fresh demo object for the next start.
    void restart();

private:
    std::unique_ptr<CGlowApp> demo = std::make_unique<CGlowApp>();
};

// PNG files through the image library the platform uses.
bool writePicture(const std::string& path, const Picture& picture);
std::optional<Picture> readPicture(const std::string& path);

// Counts the pixels whose channels differ by more than `tolerance`; the largest difference.
struct PictureDifference {
    size_t pixelsOver = 0;
    int largest = 0;
};
PictureDifference comparePictures(const Picture& a, const Picture& b, int tolerance);
