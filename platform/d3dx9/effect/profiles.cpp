#include "d3dx9/effect/profiles.h"

namespace glow::effect {

namespace {
// name, pixel, major, minor, version, slots, texture slots, temps, constants, samplers,
// dependent depth, arbitrary swizzle, nrm/pow/lrp, dsx/dsy, texldl, texldd, c# ports, sm3, dynamic flow
constexpr Profile kProfiles[] = {
    {"vs_1_1", false, 1, 1, 0xFFFE0101u, 128, 0, 12, 96, 0, 0, true, false, false, false, false, 1, false, false},
    {"vs_2_0", false, 2, 0, 0xFFFE0200u, 256, 0, 12, 256, 0, 0, true, true, false, false, false, 1, false, false},
    {"vs_2_a", false, 2, 1, 0xFFFE0201u, 256, 0, 13, 256, 0, 0, true, true, false, false, false, 1, false, true},
    {"vs_3_0", false, 3, 0, 0xFFFE0300u, 512, 0, 32, 256, 4, 0, true, true, false, true, false, 1, true, true},
    {"ps_2_0", true, 2, 0, 0xFFFF0200u, 64, 32, 12, 32, 16, 4, false, true, false, false, false, 2, false, false},
    {"ps_2_a", true, 2, 1, 0xFFFF0201u, 512, 0, 22, 32, 16, 0, true, true, true, false, true, 2, false, true},
    {"ps_2_b", true, 2, 1, 0xFFFF0201u, 512, 0, 32, 32, 16, 0, false, true, false, false, false, 2, false, false},
    {"ps_3_0", true, 3, 0, 0xFFFF0300u, 512, 0, 32, 224, 16, 0, true, true, true, true, true, 2, true, true},
};
}  // namespace

const Profile* findProfile(const std::string& name)
{
    for (const Profile& p : kProfiles)
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace glow::effect
