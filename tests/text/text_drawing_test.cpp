/*
 * Draws strings through a recording device and checks the quads, the batching and the device
 * states around a draw. The font is given the recorder instead of the real device, so its calls
 * pass through the recorder, which notes the vertices and filters at each draw and forwards to the
 * real device. States are set and read back on the real device directly. The glyph texture has to
 * be built before the drawing resources, and both are released before the device goes away.
 * Expected positions are computed from the font's own cell rectangles and margin.
 */
#include "glyph_font.h"
#include "text_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const D3DCOLOR YELLOW = 0xFFFFFF00;

// A demo font on a recording device, ready to draw.
struct DrawingFixture : testing::Test {
    // The order of these members matters: the recorder needs the finished device, and destruction
    // runs backwards, so the device is released last.
    TestDevice test;
    RecordingDevice recorder{test.device};
    CGlyphFont font{"Arial", 12, FONT_BOLD};

    void SetUp() override
    {
        ASSERT_NE(test.device, nullptr);
        ASSERT_EQ(font.createGlyphTexture(&recorder), S_OK);
        ASSERT_EQ(font.createDrawingResources(), S_OK);
        EXPECT_EQ(recorder.vertexBufferUsage, DWORD(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
        // Drawing in Direct3D 9 belongs between BeginScene and EndScene, so the scene is opened
        // here for the test body and closed in TearDown.
        test.device->BeginScene();
    }
    void TearDown() override
    {
        test.device->EndScene();
        // Both releases also run after a test that has already released everything, so they must
        // accept being called twice.
        font.releaseDrawingResources();
        font.releaseGlyphTexture();
    }
    std::vector<UINT> drawnTriangleCounts() const
    {
        std::vector<UINT> counts;
        for (const auto& draw : recorder.draws) {
            EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
            EXPECT_EQ(draw.start, 0u);
            counts.push_back(draw.count);
        }
        return counts;
    }
    // Screen x of the first vertex of quad `quad` in the first draw.
    float quadLeft(int quad) const { return recorder.draws.at(0).vertices.at(std::size_t(quad) * 6 * 7 + 7); }
    // A quad is six vertices of seven floats, so quad 1 starts at float 42. Offsets 7 and 8 in a
    // quad are x and y of its second vertex, which the tests compare with the left and top edges.
    float quadTop(int quad) const { return recorder.draws.at(0).vertices.at(std::size_t(quad) * 6 * 7 + 8); }
    float cellWidthOf(char ch) const
    {
        // The array starts at FIRST_GLYPH, so characters below it must not be passed. Dividing by
        // the text scale turns texels into screen pixels, margins included.
        const float* r = font.glyphRects[ch - FIRST_GLYPH];
        return (r[2] - r[0]) * font.textureWidth / font.textScale;
    }
    float lineHeight() const { return (font.glyphRects[0][3] - font.glyphRects[0][1]) * font.textureHeight; }
};

TEST_F(DrawingFixture, VisibleCharactersAreBatchedFiftyToADraw)
{
    // A visible character costs two triangles, so a, b and c give 6, and control characters or
    // bytes above the glyph range add none. A draw holds at most 50 quads: 51 characters split
    // into 100 and 2 triangles, while 100 characters, or trailing spaces after 50, must not cause
    // an empty extra draw.
    const struct {
        std::string text;
        std::vector<UINT> triangles;
    } cases[] = {
        {"", {}},
        {"     ", {}},
        {"a\tb\rc\x7F\x80\xFF", {6}},
        {std::string(49, 'x'), {98}},
        {std::string(50, 'x'), {100}},
        {std::string(51, 'x'), {100, 2}},
        {std::string(100, 'x'), {100, 100}},
        {std::string(50, 'x') + std::string(10, ' '), {100}},
    };
    for (const auto& c : cases) {
        recorder.draws.clear();
        EXPECT_EQ(font.renderText(2.0f, 2.0f, YELLOW, c.text.c_str(), 0), S_OK);
        EXPECT_EQ(drawnTriangleCounts(), c.triangles) << c.text.size() << " characters";
    }
}

TEST_F(DrawingFixture, QuadsFollowThePenAndSkippedCharactersDoNotMoveIt)
{
    font.renderText(10.0f, 20.0f, YELLOW, "a b", 0);
    ASSERT_EQ(recorder.draws.size(), 1u);
    const float margin = float(font.glyphMargin);
    // The first glyph's ink starts at the requested x: the cell's margin lies left of it.
    EXPECT_FLOAT_EQ(quadLeft(0), 10.0f - margin - 0.5f);
    EXPECT_FLOAT_EQ(quadTop(0), 20.0f - 0.5f);
    // The pen moves by the cell width without its two margins. With a 13 pixel cell and a margin
    // of 2 it would move 9. The space moves the pen too but makes no quad, so 'b' is quad 1.
    const float afterSpace = 10.0f + cellWidthOf('a') - 2 * margin + cellWidthOf(' ') - 2 * margin;
    EXPECT_FLOAT_EQ(quadLeft(1), afterSpace - margin - 0.5f);

    // The last literal is split because 'b' is a hex digit and would otherwise be read as part of
    // the \x90 escape.
    for (const char* skipped : {"a\tb", "a\rb", "a\x90" "b"}) {
        recorder.draws.clear();
        font.renderText(10.0f, 20.0f, YELLOW, skipped, 0);
        ASSERT_EQ(recorder.draws.size(), 1u);
        EXPECT_FLOAT_EQ(quadLeft(1), 10.0f + cellWidthOf('a') - 2 * margin - margin - 0.5f) << skipped;
    }
    const auto& v = recorder.draws[0].vertices;
    EXPECT_FLOAT_EQ(v[2], 0.9f);   // z
    EXPECT_FLOAT_EQ(v[3], 1.0f);   // rhw
    EXPECT_EQ(reinterpret_cast<const DWORD&>(v[4]), YELLOW);
}

TEST_F(DrawingFixture, CentringUsesTheFirstLineAndLineFeedsReturnToItsStart)
{
    D3DVIEWPORT9 viewport{};
    test.device->GetViewport(&viewport);
    font.renderText(0.0f, 5.0f, YELLOW, "ab\ncd", TEXT_CENTER_X);
    const float margin = float(font.glyphMargin);
    const float width = cellWidthOf('a') - 2 * margin + cellWidthOf('b') - 2 * margin;
    EXPECT_FLOAT_EQ(quadLeft(0), (viewport.Width - width) / 2 - margin - 0.5f);
    // The line feed makes no quad, so 'c' is quad 2, right after 'a' and 'b'.
    EXPECT_FLOAT_EQ(quadLeft(2), quadLeft(0)) << "'c' starts under 'a'";
    EXPECT_FLOAT_EQ(quadTop(2), quadTop(0) + lineHeight());

    recorder.draws.clear();
    font.renderText(0.0f, 0.0f, YELLOW, "x", TEXT_CENTER_Y);
    // The requested y of 0 is replaced: half of the height left over by one line becomes the top,
    // less the half pixel shift.
    EXPECT_FLOAT_EQ(quadTop(0), (viewport.Height - lineHeight()) / 2 - 0.5f);
}

TEST_F(DrawingFixture, CallerStatesComeBackAndTheStreamStateStays)
{
    // These values are chosen to differ from what the text needs, so a state that was not put back
    // is noticed below.
    test.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    test.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    test.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    test.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    test.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    test.device->SetTexture(0, nullptr);

    EXPECT_EQ(font.renderText(2.0f, 2.0f, YELLOW, "Filtered", TEXT_FILTERED), S_OK);
    ASSERT_EQ(recorder.draws.size(), 1u);
    // The recorder read these filters while the draw was running; afterwards the caller's point
    // filters are back.
    EXPECT_EQ(recorder.draws[0].minFilter, DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(recorder.draws[0].magFilter, DWORD(D3DTEXF_LINEAR));

    DWORD value = 0;
    test.device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    test.device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    test.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    test.device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_TRUE));
    test.device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_NONE));
    // A non-null start value proves that GetTexture itself wrote the null. The pixel shader check
    // below does the same.
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    test.device->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);

    DWORD fvf = 0;
    test.device->GetFVF(&fvf);
    // 0x144 is XYZRHW, diffuse colour and one texture coordinate set: 16 + 4 + 8 bytes, which
    // matches the stride of 28 below.
    EXPECT_EQ(fvf, 0x144u);
    IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    test.device->GetPixelShader(&shader);
    EXPECT_EQ(shader, nullptr);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 1, stride = 0;
    test.device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, font.vertexBuffer);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 28u);
    // GetStreamSource adds a reference, and keeping it would leave the device's last Release above
    // zero.
    if (stream) stream->Release();
}

TEST_F(DrawingFixture, WithoutADeviceNothingIsTouched)
{
    font.releaseDrawingResources();
    font.releaseGlyphTexture();
    EXPECT_EQ(font.renderText(0, 0, YELLOW, "x", 0), E_FAIL);
    EXPECT_TRUE(recorder.draws.empty());
    EXPECT_EQ(font.releaseDrawingResources(), S_OK) << "releasing twice is harmless";
    EXPECT_EQ(font.releaseGlyphTexture(), S_OK);
}

TEST(TextDrawing, AVertexBufferFailureIsReturnedAndRecordsNoStateBlocks)
{
    TestDevice test("[device HAL]\nfail = CreateVertexBuffer D3DERR_OUTOFVIDEOMEMORY\n");
    ASSERT_NE(test.device, nullptr);
    CGlyphFont font("Arial", 12, FONT_BOLD);
    ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
    // The buffer comes before the state blocks, so when it fails both block pointers must still be
    // null.
    EXPECT_EQ(font.createDrawingResources(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(font.savedStateBlock, nullptr);
    EXPECT_EQ(font.drawStateBlock, nullptr);
}

}  // namespace
