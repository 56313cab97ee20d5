// A GDI font: the logical font as asked, and the FreeType face that draws it, sized and
// measured the way Windows sizes and measures fonts at 96 dpi.
#pragma once

#include "win32/gdi/font_matching.h"
#include "win32/gdi/objects.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace glow::gdi {

// One character rasterised: 8-bit coverage rows, placed relative to the pen on the baseline.
struct Glyph {
    int advance = 0;
    int left = 0, top = 0;  // offset of the coverage box: right of the pen, above the baseline
    int width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

class FontFace {
public:
    // Null with the reason filled in when the file cannot be opened or sized.
    static std::unique_ptr<FontFace> open(const FontFile& file, const LOGFONTA& logFont,
                                          std::string& reason);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const TEXTMETRICA& metrics() const { return metrics_; }
    // Glyphs are rasterised on first use and kept.
    const Glyph& glyph(unsigned char ch);
    int textWidth(std::string_view text);

private:
    FontFace() = default;
    bool size(const LOGFONTA& logFont, std::string& reason);
    Glyph render(unsigned char ch);

    FT_FaceRec_* face_ = nullptr;
    FontFile file_;
    bool antialiased_ = true;
    TEXTMETRICA metrics_{};
    std::array<std::optional<Glyph>, 256> glyphs_;
};

struct Font final : GdiObject {
    static constexpr ObjectKind kKind = ObjectKind::Font;
    LOGFONTA logFont{};
    std::unique_ptr<FontFace> face;
};

// Makes a font from a logical font (the caller holds the lock); null with a logged reason.
std::unique_ptr<Font> makeFont(const LOGFONTA& logFont, const char* call);

}  // namespace glow::gdi

namespace glow::gdi {
struct DeviceContext;
FontFace* selectedFace(const DeviceContext& dc);
}  // namespace glow::gdi
