// What the frame shows, checked against the intermediate images it was made from: black
// where nothing reaches, a glow beyond the model that reaches farther in red than in blue,
// the model's proportions kept on a 4:3 back buffer, and a filter that runs on an empty scene.
#include "glow_run.h"

#include <algorithm>

namespace {

// The screen areas that the overlay covers: thumbnails along the top, text at the bottom left.
bool underOverlay(const Picture& p, int x, int y) { return y < 100 || (y >= p.height - 64 && x < 360); }

// True when the image is zero in every texel within `radius` of (x, y).
bool zeroAround(const FloatImage& image, int x, int y, int radius)
{
    for (int v = std::max(0, y - radius); v <= std::min(image.height - 1, y + radius); v++)
        for (int u = std::max(0, x - radius); u <= std::min(image.width - 1, x + radius); u++)
            if (!image.isZero(u, v))
                return false;
    return true;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    double aspect() const { return double(right - left + 1) / double(bottom - top + 1); }
};

class Pictures : public GlowRun {};

TEST_F(Pictures, BlackWhereNeitherModelNorGlowReaches)
{
    ASSERT_EQ(start(), S_OK);
    runFrames(40);
    Picture frame = window();
    FloatImage scene = readTarget(app().sceneSurface);
    FloatImage wide = readTarget(app().wideGlowSurface);
    FloatImage narrow = readTarget(app().narrowGlowSurface);
    ASSERT_EQ(frame.width, 512);
    ASSERT_EQ(scene.width, 512);
    ASSERT_EQ(wide.width, 128);

    // The scene thumbnail (0..99 square) shows the scene: black where the model is not.
    size_t thumbnailBlack = 0, thumbnailWrong = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            if (zeroAround(scene, x * 512 / 100, y * 512 / 100, 6)) {
                thumbnailBlack++;
                thumbnailWrong += frame.at(x, y) != 0;
            }
    EXPECT_GT(thumbnailBlack, 5000u);
    EXPECT_EQ(thumbnailWrong, 0u);

    // Away from the overlay, a pixel that no scene texel or glow texel reaches is black:
    // the scene copy, drawn without blending, covers the dark-blue clear.
    size_t unreached = 0, notBlack = 0;
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < frame.width; x++) {
            if (underOverlay(frame, x, y))
                continue;
            int gx = x / 4, gy = y / 4;
            if (zeroAround(scene, x, y, 2) && zeroAround(wide, gx, gy, 3) && zeroAround(narrow, gx, gy, 3)) {
                unreached++;
                notBlack += frame.at(x, y) != 0;
            }
        }
    EXPECT_GT(unreached, 20000u);
    EXPECT_EQ(notBlack, 0u);
}

TEST_F(Pictures, GlowReachesPastTheModelFartherInRedThanInBlue)
{
    ASSERT_EQ(start(), S_OK);
    runFrames(40);
    Picture frame = window();
    FloatImage scene = readTarget(app().sceneSurface);
    ASSERT_EQ(scene.width, 512);

    // Pixels at least 4 scene texels away from the model, with a visible channel.
    size_t reds = 0, blues = 0, modelPixels = 0;
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < frame.width; x++) {
            if (underOverlay(frame, x, y))
                continue;
            if (!scene.isZero(x, y))
                modelPixels++;
            if (!zeroAround(scene, x, y, 4))
                continue;
            uint32_t p = frame.at(x, y);
            reds += Picture::red(p) >= 2;
            blues += Picture::blue(p) >= 2;
        }
    EXPECT_GT(modelPixels, 5000u);
    EXPECT_GT(blues, 500u) << "the narrow glow should still leave the silhouette";
    EXPECT_GT(reds, blues + blues / 4) << "red reaches " << reds << " pixels, blue " << blues;
}

TEST_F(Pictures, FourByThreeBackBufferKeepsTheModelsProportions)
{
    auto modelBox = [&](const Picture& frame) {
        Box box;
        for (int y = 0; y < frame.height; y++)
            for (int x = 0; x < frame.width; x++) {
                uint32_t p = frame.at(x, y);
                // The sharp model is far brighter than its glow.
                if (!underOverlay(frame, x, y) && Picture::red(p) + Picture::green(p) + Picture::blue(p) > 150)
                    box.add(x, y);
            }
        return box;
    };
    ASSERT_EQ(start(), S_OK);
    runFrames(40);
    Box square = modelBox(window());
    restart();
    ASSERT_EQ(start(std::nullopt, 640, 480), S_OK);
    ASSERT_EQ(app().backBufferDesc.Width, 640u);
    ASSERT_EQ(app().backBufferDesc.Height, 480u);
    runFrames(40);
    Box wide = modelBox(window());
    ASSERT_GT(square.right - square.left, 100);
    ASSERT_GT(wide.right - wide.left, 100);
    EXPECT_NEAR(wide.aspect(), square.aspect(), 0.04 * square.aspect());
    // The whole picture scales with the shorter side: 480 / 512.
    EXPECT_NEAR(double(wide.bottom - wide.top), (square.bottom - square.top) * 480.0 / 512.0, 6.0);
}

TEST_F(Pictures, WithoutMaterialsTheSceneStaysClearAndTheFilterStillRuns)
{
    ASSERT_EQ(start(), S_OK);
    runFrames(2);
    // Paint the filter's targets white, so that a pass that did not run shows.
    IDirect3DSurface9* backBuffer = nullptr;
    device()->GetRenderTarget(0, &backBuffer);
    for (IDirect3DSurface9* s : {app().downsampleSurface, app().blurTempSurface, app().wideGlowSurface,
                                 app().narrowGlowSurface}) {
        device()->SetRenderTarget(0, s);
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    }
    device()->SetRenderTarget(0, backBuffer);
    backBuffer->Release();

    DWORD materials = app().mesh->materialCount;
    app().mesh->materialCount = 0;
    runFrames(1);
    app().mesh->materialCount = materials;

    for (IDirect3DSurface9* s : {app().sceneSurface, app().downsampleSurface, app().blurTempSurface,
                                 app().wideGlowSurface, app().narrowGlowSurface}) {
        FloatImage image = readTarget(s);
        ASSERT_GT(image.width, 0);
        size_t lit = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
                lit += !image.isZero(x, y);
        EXPECT_EQ(lit, 0u) << "target " << s;
    }
}

}  // namespace
