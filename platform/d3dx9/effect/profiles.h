// Shader targets and their limits.
#pragma once

#include <cstdint>
#include <string>

namespace glow::effect {

struct Profile {
    const char* name;
    bool pixel;
    int major, minor;
    uint32_t versionToken;
    int instructionSlots;  // all slots for vertex targets and ps_2_a+; arithmetic slots for ps_2_0
    int textureSlots;      // ps_2_0 only; 0 = no separate texture limit
    int temps;
    int floatConstants;
    int samplers;
    int maxDependentReadDepth;  // 0 = unlimited
    bool arbitrarySwizzle;
    bool hasNrmPowLrp;          // the SM2 macro instructions
    bool hasDerivatives;
    bool hasTexLod;             // texldl
    bool hasTexGrad;            // texldd
    int constReadPorts;         // distinct c# per instruction
    bool sm3;
    bool dynamicFlow;           // ifc, else, breakc and rep: branches and loops decided per pixel
};

const Profile* findProfile(const std::string& name);

}  // namespace glow::effect
