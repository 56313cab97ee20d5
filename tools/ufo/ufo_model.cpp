#include "ufo_model.h"

#include <cmath>
#include <functional>

namespace glow::tools {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kScale = 0.32f;

struct ProfilePoint {
    float radius, height, normalRadius, normalHeight, v;
};

// Adds a surface of revolution about y: one ring of vertices per profile point, the seam
// column duplicated so texture coordinates wrap cleanly.
void addLathe(XModel& model, const std::vector<ProfilePoint>& profile, int segments, uint32_t material,
              float centreX = 0, float centreZ = 0)
{
    const uint32_t base = static_cast<uint32_t>(model.positions.size());
    for (const ProfilePoint& p : profile)
        for (int s = 0; s <= segments; ++s) {
            const float angle = 2 * kPi * float(s) / float(segments);
            const float c = std::cos(angle), sn = std::sin(angle);
            model.positions.push_back({centreX + p.radius * c, p.height, centreZ + p.radius * sn});
            const float length = std::hypot(p.normalRadius, p.normalHeight);
            model.normals.push_back({p.normalRadius * c / length, p.normalHeight / length, p.normalRadius * sn / length});
            model.texcoords.push_back({float(s) / float(segments), p.v});
        }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (uint32_t ring = 0; ring + 1 < profile.size(); ++ring)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            const uint32_t a = base + ring * row + s, b = a + 1, c = a + row, d = c + 1;
            // Clockwise seen from outside: the front face in a left-handed world.
            const bool bottomPole = profile[ring].radius == 0.0f;
            const bool topPole = profile[ring + 1].radius == 0.0f;
            if (!bottomPole) {
                model.faces.push_back({a, c, b});
                model.faceMaterials.push_back(material);
            }
            if (!topPole) {
                model.faces.push_back({b, c, d});
                model.faceMaterials.push_back(material);
            }
        }
}

std::vector<ProfilePoint> ellipse(float radius, float height, float y0, float from, float to, int steps, float v0,
                                  float v1)
{
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= steps; ++i) {
        const float t = from + (to - from) * float(i) / float(steps);
        const float r = radius * std::cos(t), h = y0 + height * std::sin(t);
        // Normal of an ellipse: gradient of (r/R)^2 + (h/H)^2.
        profile.push_back({std::fabs(r) < 1e-6f ? 0.0f : r, h, std::cos(t) / radius, std::sin(t) / height,
                           v0 + (v1 - v0) * float(i) / float(steps)});
    }
    return profile;
}

}  // namespace

XModel makeUfo()
{
    XModel model;
    model.meshName = "Saucer";
    model.materials = {
        {"Hull", {0.12f, 0.14f, 0.2f, 1.0f}, 24.0f, {0.6f, 0.6f, 0.7f}, {0, 0, 0}, std::string(kHullTextureName)},
        {"RimBand", {0.45f, 0.47f, 0.52f, 1.0f}, 40.0f, {0.8f, 0.8f, 0.8f}, {0, 0, 0}, std::nullopt},
        {"Dome", {0.75f, 0.9f, 1.0f, 1.0f}, 60.0f, {1.0f, 1.0f, 1.0f}, {0.05f, 0.1f, 0.15f}, std::nullopt},
        {"Lights", {1.0f, 0.92f, 0.35f, 1.0f}, 8.0f, {1.0f, 1.0f, 1.0f}, {1.0f, 0.85f, 0.3f}, std::nullopt},
        {"Engine", {0.3f, 1.0f, 0.85f, 1.0f}, 8.0f, {0.5f, 0.5f, 0.5f}, {0.2f, 0.9f, 0.7f}, std::nullopt},
    };
    const int segments = 64;
    // Hull: lower and upper shells of a flattened ellipsoid meeting at the rim band.
    addLathe(model, ellipse(1.0f, 0.22f, -0.04f, -kPi / 2, 0.0f, 12, 0.0f, 0.5f), segments, 0);
    addLathe(model, ellipse(1.0f, 0.18f, 0.04f, 0.0f, kPi / 2 * 0.82f, 10, 0.5f, 1.0f), segments, 0);
    // Rim band: a short vertical cylinder with its own hard normals.
    addLathe(model, {{1.0f, -0.04f, 1, 0, 0}, {1.0f, 0.04f, 1, 0, 1}}, segments, 1);
    // Dome on top of the upper shell.
    addLathe(model, ellipse(0.42f, 0.3f, 0.12f, 0.0f, kPi / 2, 8, 0, 1), segments, 2);
    // Engine disc underneath, slightly below the hull's pole.
    addLathe(model, {{0.0f, -0.27f, 0, -1, 0}, {0.3f, -0.27f, 0, -1, 1}}, segments, 4);
    // Ring of lights on the rim band.
    const int lights = 16;
    for (int i = 0; i < lights; ++i) {
        const float angle = 2 * kPi * (float(i) + 0.5f) / float(lights);
        addLathe(model, ellipse(0.045f, 0.045f, 0.0f, -kPi / 2, kPi / 2, 6, 0, 1), 8, 3, 1.03f * std::cos(angle),
                 1.03f * std::sin(angle));
    }
    model.normalFaces = model.faces;
    // Built with a rim radius of 1; the demo's camera (2 units away, a quarter-pi field of
    // view) shows the saucer whole on its circle of radius 0.5 at about a third of that.
    for (auto& position : model.positions)
        for (float& c : position)
            c *= kScale;
    return model;
}

XModel makeSmallBox()
{
    XModel box;
    box.meshName = "Box";
    for (int i = 0; i < 8; ++i)
        box.positions.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    box.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    box.normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (uint32_t f = 0; f < 6; ++f)
        box.normalFaces.push_back({f, f, f, f});
    for (const auto& p : box.positions)
        box.texcoords.push_back({p[0], p[1]});
    box.faceMaterials = {0, 0, 1, 1, 0, 1};
    box.materials = {{"Red", {1, 0, 0, 1}, 10, {1, 1, 1}, {0, 0, 0}, std::string("red.png")},
                     {"", {0, 0, 1, 1}, 5, {0, 0, 0}, {0, 0, 0.2f}, std::nullopt}};
    box.frameMatrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    return box;
}

std::vector<uint8_t> makeHullTexture(int size)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool seam = x % 16 == 0 || y % 16 == 0;
            const bool rivet = x % 16 == 8 && y % 16 == 8;
            const uint8_t shade = seam ? 70 : rivet ? 230 : static_cast<uint8_t>(170 + ((x / 16 + y / 16) % 2) * 25);
            uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = shade;
            p[1] = shade;
            p[2] = static_cast<uint8_t>(std::min(255, shade + 15));
            p[3] = 255;
        }
    return pixels;
}

}  // namespace glow::tools
