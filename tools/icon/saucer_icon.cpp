// Draws the program's icon, a small flying saucer, and writes it as an icon file with nine
// images: 48, 32 and 16 pixels, each at 4, 8 and 32 bits per pixel.
//   icon <output.ico>
// The output is committed as resources/glow.ico; run this again after changing the drawing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Components run from 0 to 1 and the colour is not multiplied by alpha; over and render depend on
// that when they weight colours.
struct Rgba {
    double r, g, b, a;
};

// Paints `top` over `bottom`.
Rgba over(Rgba top, Rgba bottom)
{
    // The bottom shows through in proportion to what the top leaves uncovered. A half-opaque top
    // over an opaque bottom gives alpha 1 and an even mix of the two colours.
    double a = top.a + bottom.a * (1 - top.a);
    // Avoids dividing by zero in mix when both layers are fully transparent.
    if (a <= 0)
        return {0, 0, 0, 0};
    auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// Squared distance from the centre, scaled by the radii: 0 at the centre, 1 on the outline, so a
// value below 1 means inside.
double ellipse(double u, double v, double cu, double cv, double ru, double rv)
{
    double du = (u - cu) / ru, dv = (v - cv) / rv;
    return du * du + dv * dv;
}

// The saucer at a point of the unit square (v grows downwards).
Rgba saucer(double u, double v)
{
    // Layers are painted from back to front, so the order of the blocks below decides what covers
    // what.
    Rgba c{0, 0, 0, 0};
    // A soft green beam below the hull.
    if (double e = ellipse(u, v, 0.5, 0.84, 0.24, 0.09); e < 1)
        c = over({0.35, 1.0, 0.55, 0.55 * (1 - e)}, c);
    // The hull: a wide disc, light on top, dark underneath.
    if (ellipse(u, v, 0.5, 0.6, 0.47, 0.15) < 1) {
        // Brightness falls with v: 1.0 at the hull's top edge (0.45) and 0.34 at its bottom edge
        // (0.75).
        double shade = std::clamp(1.0 - (v - 0.45) * 2.2, 0.25, 1.0);
        c = over({0.62 * shade + 0.1, 0.66 * shade + 0.1, 0.72 * shade + 0.12, 1}, c);
    }
    // A dark rim line around the hull's middle.
    if (std::abs(v - 0.62) < 0.025 && ellipse(u, v, 0.5, 0.6, 0.47, 0.15) < 1)
        c = over({0.15, 0.17, 0.22, 1}, c);
    // The glass dome with a highlight.
    if (v < 0.56 && ellipse(u, v, 0.5, 0.5, 0.22, 0.22) < 1) {
        c = over({0.35, 0.8, 1.0, 1}, c);
        if (ellipse(u, v, 0.43, 0.38, 0.06, 0.045) < 1)
            c = over({0.95, 1.0, 1.0, 1}, c);
    }
    // Yellow lights along the rim.
    for (double lu : {0.16, 0.33, 0.5, 0.67, 0.84})
        if (ellipse(u, v, lu, 0.665, 0.04, 0.04) < 1)
            c = over({1.0, 0.85, 0.15, 1}, c);
    return c;
}

// The picture at one size, supersampled 4 × 4; rows top first.
std::vector<Rgba> render(int size)
{
    std::vector<Rgba> pixels(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Colours are summed weighted by alpha, so transparent samples don't darken the edges.
            // If 8 of 16 samples are opaque white and the rest empty, the result is white with
            // alpha 0.5, not grey.
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at the centres of a pixel's sixteen sub-squares: offsets 0.125,
                    // 0.375, 0.625 and 0.875 in both directions.
                    Rgba s = saucer((x + (sx + 0.5) / 4) / size, (y + (sy + 0.5) / 4) / size);
                    sum.r += s.r * s.a;
                    sum.g += s.g * s.a;
                    sum.b += s.b * s.a;
                    sum.a += s.a;
                }
            double a = sum.a / 16;
            pixels[size_t(y) * size_t(size) + size_t(x)] =
                a > 0 ? Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, a} : Rgba{0, 0, 0, 0};
        }
    return pixels;
}

using Palette = std::vector<std::array<uint8_t, 3>>;

// The 16 standard colours of 4-bit images.
Palette palette16()
{
    // Black must stay at index 0, which encodeImage gives to transparent pixels: the mask keeps
    // the background there and the colour is then XORed in, so any other colour would alter it.
    return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
            {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// A 6 × 6 × 6 colour cube and 40 greys for 8-bit images.
Palette palette256()
{
    // The cube gives 216 entries, with steps of 51 reaching 255 at 5, and the greys fill up the
    // 256. Index 0 is black here as well.
    Palette p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    for (int i = 0; i < 40; ++i) {
        auto grey = uint8_t(i * 255 / 39);
        p.push_back({grey, grey, grey});
    }
    return p;
}

// Clamping comes first so that the rounded value fits a byte; 0.5 becomes 128.
uint8_t channel(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Compares squared RGB distances and ignores alpha. On a tie the lower index wins, so black maps
// to 0 and not to the black that starts the greys. The largest possible distance, 3 * 255 * 255 =
// 195075, is well below the starting value.
size_t nearest(const Palette& palette, const Rgba& c)
{
    size_t best = 0;
    double bestDistance = 1e9;
    for (size_t i = 0; i < palette.size(); ++i) {
        double dr = palette[i][0] - c.r * 255, dg = palette[i][1] - c.g * 255, db = palette[i][2] - c.b * 255;
        double d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Writes the low 16 bits, low byte first, and drops the rest. put32 builds on it, so 0x12345678
// comes out as 78 56 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One image: header, palette, colour rows bottom-up, then the AND mask (1 = transparent).
std::vector<uint8_t> encodeImage(int size, int bits)
{
    std::vector<Rgba> pixels = render(size);
    Palette palette = bits == 4 ? palette16() : bits == 8 ? palette256() : Palette{};
    // Rows are padded to multiples of four bytes. At 48 pixels a 4-bit colour row takes 24 bytes,
    // and a mask row needs 6 but takes 8.
    size_t colorStride = (size_t(size) * size_t(bits) + 31) / 32 * 4, maskStride = (size_t(size) + 31) / 32 * 4;
    std::vector<uint8_t> out;
    // A 40-byte BITMAPINFOHEADER, field by field; the order of these calls is the file layout.
    put32(out, 40);
    put32(out, uint32_t(size));
    // The height in an icon counts the colour rows and the mask rows together, hence twice the
    // size.
    put32(out, uint32_t(size * 2));
    put16(out, 1);
    put16(out, uint32_t(bits));
    put32(out, 0);
    put32(out, uint32_t((colorStride + maskStride) * size_t(size)));
    put32(out, 0);
    put32(out, 0);
    put32(out, uint32_t(palette.size()));
    put32(out, 0);
    for (const auto& c : palette) {
        // Palette entries are stored blue, green, red and a reserved zero.
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(colorStride, 0);
        for (int x = 0; x < size; ++x) {
            const Rgba& c = pixels[size_t(y) * size_t(size) + size_t(x)];
            // Uses the same threshold as the mask below, so exactly the pixels masked out get
            // index 0.
            bool opaque = c.a >= 0.5;
            if (bits == 32) {
                // 32-bit pixels keep their fractional alpha and are stored blue first.
                row[size_t(x) * 4 + 0] = channel(c.b);
                row[size_t(x) * 4 + 1] = channel(c.g);
                row[size_t(x) * 4 + 2] = channel(c.r);
                row[size_t(x) * 4 + 3] = channel(c.a);
            } else {
                size_t index = opaque ? nearest(palette, c) : 0;
                // At 4 bits two pixels share a byte, the left one in the high half: index 9 at x 0
                // and index 3 at x 1 give 0x93.
                if (bits == 8)
                    row[size_t(x)] = uint8_t(index);
                else
                    row[size_t(x) / 2] |= uint8_t(x % 2 ? index : index << 4);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    // The mask is written at all depths, 32 bits included. The leftmost pixel takes the highest
    // bit, so x 9 sets 0x40 in the second byte.
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < size; ++x)
            if (pixels[size_t(y) * size_t(size) + size_t(x)].a < 0.5)
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon <output.ico>\n");
        return 2;
    }
    struct Image {
        int size, bits;
        std::vector<uint8_t> data;
    };
    std::vector<Image> images;
    for (int size : {48, 32, 16})
        for (int bits : {4, 8, 32})
            images.push_back({size, bits, encodeImage(size, bits)});
    std::vector<uint8_t> file;
    // The file header: a reserved zero, type 1 for an icon, and the number of images.
    put16(file, 0);
    put16(file, 1);
    put16(file, uint32_t(images.size()));
    // Image data starts after the 6-byte header and one 16-byte directory entry per image: 6 + 16
    // * 9 = 150.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const Image& image : images) {
        file.push_back(uint8_t(image.size));
        file.push_back(uint8_t(image.size));
        // The colour count is a single byte, so 256 colours can't be stated and are written as 0,
        // as is an image without a palette.
        file.push_back(image.bits == 4 ? 16 : 0);
        file.push_back(0);
        put16(file, 1);
        put16(file, uint32_t(image.bits));
        put32(file, uint32_t(image.data.size()));
        put32(file, offset);
        offset += uint32_t(image.data.size());
    }
    // The data must follow in the same order as the directory, because the offsets were added up
    // in that order.
    for (const Image& image : images)
        file.insert(file.end(), image.data.begin(), image.data.end());
    // Binary mode keeps Windows from expanding bytes that look like line ends, which would shift
    // the offsets.
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Also catches a file that could not be opened, since writing to it puts the stream in a
    // failed state.
    if (!out) {
        std::fprintf(stderr, "icon: cannot write \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
