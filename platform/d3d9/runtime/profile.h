// A device profile: what the runtime reports about the machine (adapters, modes, device
// types, caps, formats, multisampling) and which calls it makes fail on purpose.
#pragma once

#include <d3d9.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glow::d3d9::runtime {

// The device types a profile can describe, in D3DDEVTYPE order.
inline constexpr std::array<D3DDEVTYPE, 3> kProfileDeviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW};

// One call made to fail: `call` on a device type, optionally only for one format, from its
// `fromCall`-th call on (1 = always), `times` times (0 = without end).
struct FailureRule {
    std::string call;
    D3DFORMAT format = D3DFMT_UNKNOWN;  // UNKNOWN: any format
    HRESULT code = E_FAIL;
    unsigned fromCall = 1;
    unsigned times = 0;
    int line = 0;
};

struct MultisampleSupport {
    D3DMULTISAMPLE_TYPE type;
    DWORD qualityLevels;
};

struct FormatPair {
    D3DFORMAT first;
    D3DFORMAT second;
};

struct DeviceProfile {
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    D3DCAPS9 caps = {};
    std::vector<D3DFORMAT> backBufferFormats;
    std::vector<D3DFORMAT> renderTargetFormats;
    std::vector<D3DFORMAT> textureFormats;
    std::vector<D3DFORMAT> depthStencilFormats;
    std::vector<MultisampleSupport> multisample;
    // (surface format, multisample type) pairs CheckDeviceMultiSampleType refuses.
    std::vector<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>> multisampleRefused;
    // (render-target format, depth format) pairs CheckDepthStencilMatch refuses.
    std::vector<FormatPair> depthStencilMismatches;
    std::vector<FailureRule> failures;
    unsigned lostAfterPresents = 0;  // 0: never lost by presenting
    unsigned resettableAfterPolls = 0;
    // References a new device takes on itself that nothing releases: a leak on purpose, so
    // the caller's last Release leaves a count above 0.
    unsigned extraDeviceReferences = 0;
};

struct AdapterProfile {
    std::string description;
    std::string driver;
    std::string deviceName;
    int display = 0;  // backend display that shows this adapter's frames
    D3DDISPLAYMODE desktop = {};
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<DeviceProfile> devices;

    const DeviceProfile* device(D3DDEVTYPE type) const;
};

struct Profile {
    std::vector<AdapterProfile> adapters;
};

// The built-in machine: one adapter per backend display with HAL and REF devices.
Profile defaultProfile();
// The shader-model-3.0 device with hardware transform and pure device the default offers.
DeviceProfile defaultDevice(D3DDEVTYPE type);

// Reads profile text over `base` (see profile_parser.cpp for the format). On failure
// `error` names the line and the fault and `out` is unspecified.
bool parseProfile(std::string_view text, const Profile& base, Profile& out, std::string& error);

// The profile of this process: GLOW_D3D_PROFILE's file, else the built-in one. An
// installed override (tests) wins over both. Empty with `error` set when the file cannot be
// read or parsed.
std::optional<Profile> processProfile(std::string& error);
void overrideProfileText(std::optional<std::string> text);

// Names of published values, for profiles and log lines.
std::optional<D3DFORMAT> formatFromName(std::string_view name);
std::string formatName(D3DFORMAT format);
std::optional<HRESULT> resultFromName(std::string_view name);

}  // namespace glow::d3d9::runtime
