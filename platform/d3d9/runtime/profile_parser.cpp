// Reads a device profile from text.
//
// Format: INI-like, one item per line; blank lines and lines starting with '#' or ';' are
// ignored. A profile changes the built-in machine; what it does not mention stays as built in.
//
//   [adapter]                 starts a new adapter. The first [adapter] replaces the
//                             built-in adapters; each new one starts as a copy of the
//                             built-in adapter 0 (its modes, desktop, HAL and REF devices).
//     description = Glow Test Adapter
//     driver = test.drv
//     device_name = \\.\DISPLAY2
//     display = 1             backend display its frames go to
//     devices = HAL REF       device types that exist (others are removed; new ones get
//                             the built-in caps)
//     desktop = 1024x768@60 X8R8G8B8
//     modes = 640x480 800x600@60 X8R8G8B8 R5G6B5
//                             every size with every format; '@rate' belongs to its size
//                             (default 60). The first modes line of an adapter replaces
//                             its list, later ones add to it.
//
//   [device HAL]              a device type of the adapter above; before any [adapter] it
//                             applies to that device type of every adapter.
//     PixelShaderVersion = 1.1       any D3DCAPS9 field by its name: a number, a shader
//     DevCaps -= D3DDEVCAPS_PUREDEVICE    version major.minor, or published flag names
//     PrimitiveMiscCaps += D3DPMISCCAPS_NULLREFERENCE  joined by '|'; '+=' sets bits,
//     PresentationIntervals = D3DPRESENT_INTERVAL_ONE  '-=' clears them
//     render_target_formats -= A32B32G32R32F      format lists, with =, += or -=:
//                             render_target_formats, texture_formats, depth_stencil_formats,
//                             back_buffer_formats
//     multisample = NONE:1 4:2        supported types with their quality-level counts
//     multisample_refused = D24S8:4   (format:type) pairs CheckDeviceMultiSampleType refuses
//     depth_stencil_mismatch = R5G6B5:D24S8   (render target:depth) pairs refused by
//                                             CheckDepthStencilMatch
//     fail = CreateDevice E_OUTOFMEMORY
//     fail = CreateTexture:A32B32G32R32F D3DERR_OUTOFVIDEOMEMORY from 3 times 1
//                             the named call fails with the code, from its Nth call on
//                             (default 1: always), K times (default: without end). Calls:
//                             see kFailableCalls.
//     lost_after_presents = 100       every Nth Present loses the device
//     resettable_after_polls = 3      TestCooperativeLevel answers DEVICELOST this many
//                                     times after a loss, then DEVICENOTRESET
//     extra_device_references = 1     a new device keeps one reference on itself that
//                                     nothing releases (a leaked reference)
#include "d3d9/runtime/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <cstddef>
#include <sstream>

namespace glow::d3d9::runtime {
namespace {

// The call names that applyFailure accepts, compared exactly and with case. This list only decides
// what a 'fail' line may name; a name missing here makes the whole profile fail to parse.
constexpr std::string_view kFailableCalls[] = {
    "CreateDevice", "Reset", "Present", "TestCooperativeLevel", "CreateTexture", "CreateCubeTexture",
    "CreateVolumeTexture", "CreateVertexBuffer", "CreateIndexBuffer", "CreateRenderTarget",
    "CreateDepthStencilSurface", "CreateOffscreenPlainSurface", "CreateVertexDeclaration",
    "CreateVertexShader", "CreatePixelShader", "CreateStateBlock", "BeginStateBlock", "EndStateBlock",
    "BeginScene", "EndScene", "Clear", "DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP",
    "DrawIndexedPrimitiveUP", "GetDeviceCaps", "CheckDeviceType", "CheckDeviceFormat",
    "CheckDeviceMultiSampleType", "CheckDepthStencilMatch", "LockRect", "Lock", "SetCursorProperties",
    "StretchRect", "GetRenderTargetData"};

// Ties a profile key to a place inside D3DCAPS9, so that one routine, applyCaps, can write every
// listed field. Only 32-bit scalar members fit, because applyCaps copies exactly four bytes to the
// offset.
struct CapsField {
    std::string_view name;
    size_t offset;
    // Picks the way applyCaps reads the value: a single decimal number set with '=', or a 32-bit
    // word that also takes flags, '+=' and '-='. A float member marked false would receive integer
    // bits.
    bool isFloat;
};

// Stringizing the member name keeps the profile key and the offset in step; the key is therefore
// the exact D3DCAPS9 spelling, including case.
#define GLOW_CAPS(field) {#field, offsetof(D3DCAPS9, field), false}
#define GLOW_CAPS_FLOAT(field) {#field, offsetof(D3DCAPS9, field), true}

// DeviceType and AdapterOrdinal are not in the table, so a profile that names them gets the
// unknown-key error; the device type comes from the section heading instead.
constexpr CapsField kCapsFields[] = {
    GLOW_CAPS(Caps), GLOW_CAPS(Caps2), GLOW_CAPS(Caps3), GLOW_CAPS(PresentationIntervals),
    GLOW_CAPS(CursorCaps), GLOW_CAPS(DevCaps), GLOW_CAPS(PrimitiveMiscCaps), GLOW_CAPS(RasterCaps),
    GLOW_CAPS(ZCmpCaps), GLOW_CAPS(SrcBlendCaps), GLOW_CAPS(DestBlendCaps), GLOW_CAPS(AlphaCmpCaps),
    GLOW_CAPS(ShadeCaps), GLOW_CAPS(TextureCaps), GLOW_CAPS(TextureFilterCaps),
    GLOW_CAPS(CubeTextureFilterCaps), GLOW_CAPS(VolumeTextureFilterCaps), GLOW_CAPS(TextureAddressCaps),
    GLOW_CAPS(VolumeTextureAddressCaps), GLOW_CAPS(LineCaps), GLOW_CAPS(MaxTextureWidth),
    GLOW_CAPS(MaxTextureHeight), GLOW_CAPS(MaxVolumeExtent), GLOW_CAPS(MaxTextureRepeat),
    GLOW_CAPS(MaxTextureAspectRatio), GLOW_CAPS(MaxAnisotropy), GLOW_CAPS_FLOAT(MaxVertexW),
    GLOW_CAPS_FLOAT(GuardBandLeft), GLOW_CAPS_FLOAT(GuardBandTop), GLOW_CAPS_FLOAT(GuardBandRight),
    GLOW_CAPS_FLOAT(GuardBandBottom), GLOW_CAPS_FLOAT(ExtentsAdjust), GLOW_CAPS(StencilCaps),
    GLOW_CAPS(FVFCaps), GLOW_CAPS(TextureOpCaps), GLOW_CAPS(MaxTextureBlendStages),
    GLOW_CAPS(MaxSimultaneousTextures), GLOW_CAPS(VertexProcessingCaps), GLOW_CAPS(MaxActiveLights),
    GLOW_CAPS(MaxUserClipPlanes), GLOW_CAPS(MaxVertexBlendMatrices), GLOW_CAPS(MaxVertexBlendMatrixIndex),
    GLOW_CAPS_FLOAT(MaxPointSize), GLOW_CAPS(MaxPrimitiveCount), GLOW_CAPS(MaxVertexIndex),
    GLOW_CAPS(MaxStreams), GLOW_CAPS(MaxStreamStride), GLOW_CAPS(VertexShaderVersion),
    GLOW_CAPS(MaxVertexShaderConst), GLOW_CAPS(PixelShaderVersion), GLOW_CAPS_FLOAT(PixelShader1xMaxValue),
    GLOW_CAPS(DevCaps2), GLOW_CAPS_FLOAT(MaxNpatchTessellationLevel), GLOW_CAPS(MasterAdapterOrdinal),
    GLOW_CAPS(AdapterOrdinalInGroup), GLOW_CAPS(NumberOfAdaptersInGroup), GLOW_CAPS(DeclTypes),
    GLOW_CAPS(NumSimultaneousRTs), GLOW_CAPS(StretchRectFilterCaps), GLOW_CAPS(VertexTextureFilterCaps),
    GLOW_CAPS(MaxVShaderInstructionsExecuted), GLOW_CAPS(MaxPShaderInstructionsExecuted),
    GLOW_CAPS(MaxVertexShader30InstructionSlots), GLOW_CAPS(MaxPixelShader30InstructionSlots),
};

// The cast gives every entry the same unsigned 32-bit type, whatever type the header's macro or
// enumerator has.
#define GLOW_FLAG(name) {#name, static_cast<DWORD>(name)}

const std::pair<std::string_view, DWORD> kFlags[] = {
    GLOW_FLAG(D3DCAPS_READ_SCANLINE), GLOW_FLAG(D3DCAPS2_FULLSCREENGAMMA), GLOW_FLAG(D3DCAPS2_CANCALIBRATEGAMMA),
    GLOW_FLAG(D3DCAPS2_CANMANAGERESOURCE), GLOW_FLAG(D3DCAPS2_DYNAMICTEXTURES),
    GLOW_FLAG(D3DCAPS2_CANAUTOGENMIPMAP), GLOW_FLAG(D3DPRESENT_INTERVAL_ONE), GLOW_FLAG(D3DPRESENT_INTERVAL_TWO),
    GLOW_FLAG(D3DPRESENT_INTERVAL_THREE), GLOW_FLAG(D3DPRESENT_INTERVAL_FOUR),
    GLOW_FLAG(D3DPRESENT_INTERVAL_IMMEDIATE), GLOW_FLAG(D3DCURSORCAPS_COLOR), GLOW_FLAG(D3DCURSORCAPS_LOWRES),
    GLOW_FLAG(D3DDEVCAPS_EXECUTESYSTEMMEMORY), GLOW_FLAG(D3DDEVCAPS_EXECUTEVIDEOMEMORY),
    GLOW_FLAG(D3DDEVCAPS_TLVERTEXSYSTEMMEMORY), GLOW_FLAG(D3DDEVCAPS_TLVERTEXVIDEOMEMORY),
    GLOW_FLAG(D3DDEVCAPS_TEXTURESYSTEMMEMORY), GLOW_FLAG(D3DDEVCAPS_TEXTUREVIDEOMEMORY),
    GLOW_FLAG(D3DDEVCAPS_DRAWPRIMTLVERTEX), GLOW_FLAG(D3DDEVCAPS_CANRENDERAFTERFLIP),
    GLOW_FLAG(D3DDEVCAPS_TEXTURENONLOCALVIDMEM), GLOW_FLAG(D3DDEVCAPS_DRAWPRIMITIVES2),
    GLOW_FLAG(D3DDEVCAPS_SEPARATETEXTUREMEMORIES), GLOW_FLAG(D3DDEVCAPS_DRAWPRIMITIVES2EX),
    GLOW_FLAG(D3DDEVCAPS_HWTRANSFORMANDLIGHT), GLOW_FLAG(D3DDEVCAPS_CANBLTSYSTONONLOCAL),
    GLOW_FLAG(D3DDEVCAPS_HWRASTERIZATION), GLOW_FLAG(D3DDEVCAPS_PUREDEVICE), GLOW_FLAG(D3DDEVCAPS_QUINTICRTPATCHES),
    GLOW_FLAG(D3DDEVCAPS_RTPATCHES), GLOW_FLAG(D3DDEVCAPS_RTPATCHHANDLEZERO), GLOW_FLAG(D3DDEVCAPS_NPATCHES),
    GLOW_FLAG(D3DPMISCCAPS_MASKZ), GLOW_FLAG(D3DPMISCCAPS_CULLNONE), GLOW_FLAG(D3DPMISCCAPS_CULLCW),
    GLOW_FLAG(D3DPMISCCAPS_CULLCCW), GLOW_FLAG(D3DPMISCCAPS_COLORWRITEENABLE),
    GLOW_FLAG(D3DPMISCCAPS_CLIPPLANESCALEDPOINTS), GLOW_FLAG(D3DPMISCCAPS_CLIPTLVERTS),
    GLOW_FLAG(D3DPMISCCAPS_TSSARGTEMP), GLOW_FLAG(D3DPMISCCAPS_BLENDOP), GLOW_FLAG(D3DPMISCCAPS_NULLREFERENCE),
    GLOW_FLAG(D3DPMISCCAPS_INDEPENDENTWRITEMASKS), GLOW_FLAG(D3DPMISCCAPS_PERSTAGECONSTANT),
    GLOW_FLAG(D3DPMISCCAPS_FOGANDSPECULARALPHA), GLOW_FLAG(D3DPMISCCAPS_SEPARATEALPHABLEND),
    GLOW_FLAG(D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS), GLOW_FLAG(D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING),
    GLOW_FLAG(D3DPMISCCAPS_FOGVERTEXCLAMPED), GLOW_FLAG(D3DPMISCCAPS_POSTBLENDSRGBCONVERT),
    GLOW_FLAG(D3DPRASTERCAPS_DITHER), GLOW_FLAG(D3DPRASTERCAPS_ZTEST), GLOW_FLAG(D3DPRASTERCAPS_FOGVERTEX),
    GLOW_FLAG(D3DPRASTERCAPS_FOGTABLE), GLOW_FLAG(D3DPRASTERCAPS_MIPMAPLODBIAS),
    GLOW_FLAG(D3DPRASTERCAPS_ZBUFFERLESSHSR), GLOW_FLAG(D3DPRASTERCAPS_FOGRANGE),
    GLOW_FLAG(D3DPRASTERCAPS_ANISOTROPY), GLOW_FLAG(D3DPRASTERCAPS_WBUFFER), GLOW_FLAG(D3DPRASTERCAPS_WFOG),
    GLOW_FLAG(D3DPRASTERCAPS_ZFOG), GLOW_FLAG(D3DPRASTERCAPS_COLORPERSPECTIVE),
    GLOW_FLAG(D3DPRASTERCAPS_SCISSORTEST), GLOW_FLAG(D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS),
    GLOW_FLAG(D3DPRASTERCAPS_DEPTHBIAS), GLOW_FLAG(D3DPRASTERCAPS_MULTISAMPLE_TOGGLE),
    GLOW_FLAG(D3DPTEXTURECAPS_PERSPECTIVE), GLOW_FLAG(D3DPTEXTURECAPS_POW2), GLOW_FLAG(D3DPTEXTURECAPS_ALPHA),
    GLOW_FLAG(D3DPTEXTURECAPS_SQUAREONLY), GLOW_FLAG(D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE),
    GLOW_FLAG(D3DPTEXTURECAPS_ALPHAPALETTE), GLOW_FLAG(D3DPTEXTURECAPS_NONPOW2CONDITIONAL),
    GLOW_FLAG(D3DPTEXTURECAPS_PROJECTED), GLOW_FLAG(D3DPTEXTURECAPS_CUBEMAP), GLOW_FLAG(D3DPTEXTURECAPS_VOLUMEMAP),
    GLOW_FLAG(D3DPTEXTURECAPS_MIPMAP), GLOW_FLAG(D3DPTEXTURECAPS_MIPVOLUMEMAP),
    GLOW_FLAG(D3DPTEXTURECAPS_MIPCUBEMAP), GLOW_FLAG(D3DPTEXTURECAPS_CUBEMAP_POW2),
    GLOW_FLAG(D3DPTEXTURECAPS_VOLUMEMAP_POW2), GLOW_FLAG(D3DPTEXTURECAPS_NOPROJECTEDBUMPENV),
    GLOW_FLAG(D3DTEXOPCAPS_BLENDTEXTUREALPHAPM), GLOW_FLAG(D3DTEXOPCAPS_PREMODULATE),
    GLOW_FLAG(D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR), GLOW_FLAG(D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA),
    GLOW_FLAG(D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR), GLOW_FLAG(D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA),
    GLOW_FLAG(D3DTEXOPCAPS_BUMPENVMAP), GLOW_FLAG(D3DTEXOPCAPS_BUMPENVMAPLUMINANCE),
    GLOW_FLAG(D3DTEXOPCAPS_DOTPRODUCT3), GLOW_FLAG(D3DTEXOPCAPS_MULTIPLYADD), GLOW_FLAG(D3DTEXOPCAPS_LERP),
    GLOW_FLAG(D3DFVFCAPS_PSIZE),
    GLOW_FLAG(D3DVTXPCAPS_TEXGEN), GLOW_FLAG(D3DVTXPCAPS_MATERIALSOURCE7), GLOW_FLAG(D3DVTXPCAPS_DIRECTIONALLIGHTS),
    GLOW_FLAG(D3DVTXPCAPS_POSITIONALLIGHTS), GLOW_FLAG(D3DVTXPCAPS_LOCALVIEWER), GLOW_FLAG(D3DVTXPCAPS_TWEENING),
    GLOW_FLAG(D3DDEVCAPS2_STREAMOFFSET), GLOW_FLAG(D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES),
    GLOW_FLAG(D3DPTFILTERCAPS_MINFPOINT), GLOW_FLAG(D3DPTFILTERCAPS_MINFLINEAR),
    GLOW_FLAG(D3DPTFILTERCAPS_MINFANISOTROPIC), GLOW_FLAG(D3DPTFILTERCAPS_MIPFPOINT),
    GLOW_FLAG(D3DPTFILTERCAPS_MIPFLINEAR), GLOW_FLAG(D3DPTFILTERCAPS_MAGFPOINT),
    GLOW_FLAG(D3DPTFILTERCAPS_MAGFLINEAR), GLOW_FLAG(D3DPTFILTERCAPS_MAGFANISOTROPIC),
};

// How an entry changes its target: '=' gives Set, '+=' gives Add and '-=' gives Remove. Keys that
// hold a single value refuse anything but Set.
enum class Op { Set, Add, Remove };

// One 'key = value' line, with both sides trimmed but the value not yet interpreted. The strings
// are copies, so entries do not depend on the profile text staying alive, and the line number lets
// later errors point back to the source.
struct Entry {
    int line;
    std::string key;
    Op op;
    std::string value;
};

// A heading and the entries below it, in file order. The order matters, since later entries work
// on what earlier ones left, as with '=' followed by '+='.
struct Section {
    int line;
    bool isAdapter;  // else a device section
    // Read only when isAdapter is false; an adapter section just carries the default.
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    std::vector<Entry> entries;
};

// Returns a view into the caller's text, so the result lives no longer than that text. The casts
// to unsigned char are needed because std::isspace is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Splits on any run of separator characters and never yields an empty word: "A | B,C" gives A, B
// and C, and an empty or blank value gives an empty list. Callers whose items must not split at
// '|' or ',' pass a narrower set.
std::vector<std::string> words(std::string_view s, std::string_view separators = " \t|,")
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && separators.find(s[i]) != std::string_view::npos) ++i;
        size_t j = i;
        while (j < s.size() && separators.find(s[j]) == std::string_view::npos) ++j;
        // The two positions are equal only when trailing separators ran to the end of the text,
        // where there is no word left to add.
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Accepts decimal, or hexadecimal after 0x, and nothing else: no sign, no spaces and no trailing
// characters. Callers apply their own upper limits, since the result may use all 64 bits.
bool parseUnsigned(std::string_view text, unsigned long long& value)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches an empty value as well as a bare "0x", whose digits are missing once the prefix is
    // gone.
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must use up the whole text. For "12ab" the conversion stops after 12 and the
    // result is false, although `value` has already been written, so callers must not use it after
    // a failure. A number too large for 64 bits fails through `ec`.
    return ec == std::errc() && end == text.data() + text.size();
}

// Device type names are case-sensitive. An empty result is left to the caller to report, because
// only the caller knows the line.
std::optional<D3DDEVTYPE> deviceTypeFromName(std::string_view name)
{
    if (name == "HAL") return D3DDEVTYPE_HAL;
    if (name == "REF") return D3DDEVTYPE_REF;
    if (name == "SW") return D3DDEVTYPE_SW;
    return std::nullopt;
}

// Builds the profile; every method returns false after setting `error`.
class Builder {
public:
    // Keeps references only, so the base profile and the error string must outlive the builder.
    Builder(const Profile& base, std::string& error) : base_(base), error_(error) {}

    // Always returns false, so a caller can record the message and leave with a single `return
    // fail(...)`. Each level passes that false straight up, which keeps the first error from being
    // overwritten.
    bool fail(int line, const std::string& text)
    {
        error_ = "profile line " + std::to_string(line) + ": " + text;
        return false;
    }

    // Starts from a full copy of the base and applies the sections in file order, except for
    // device sections that come before the first adapter, which wait until all adapters exist.
    // With no sections at all the result is simply the base. After a failure `out` holds a partly
    // changed profile.
    bool run(const std::vector<Section>& sections, Profile& out)
    {
        out = base_;
        // Copied from the base rather than from `out`, so the second [adapter] starts from the
        // built-in values and not from what the first one changed. An empty base gives a blank
        // adapter without modes or devices.
        const AdapterProfile templateAdapter =
            base_.adapters.empty() ? AdapterProfile{} : base_.adapters.front();
        bool replaced = false;
        // The adapter that following device sections belong to. Once set it never goes back to
        // null, so only sections before the first [adapter] can reach the deferred list.
        AdapterProfile* current = nullptr;
        std::vector<const Section*> everyAdapter;
        for (const Section& section : sections) {
            if (section.isAdapter) {
                if (!replaced) {
                    // Done once, at the first [adapter]. Clearing again at later ones would drop
                    // the adapters already described by this profile.
                    out.adapters.clear();
                    replaced = true;
                }
                out.adapters.push_back(templateAdapter);
                // Growing the vector may move its elements, so the pointer is taken again after
                // each push_back and the earlier one is not used any more.
                current = &out.adapters.back();
                if (!applyAdapter(section, *current)) return false;
            } else if (current) {
                if (!applyDevice(section, *current)) return false;
            } else {
                // The section cannot be applied yet, because a later [adapter] would discard the
                // built-in adapters it had changed. Storing the address is sound because
                // `sections` is not modified during the run.
                everyAdapter.push_back(&section);
            }
        }
        // Sections before any adapter describe that device type on every adapter.
        for (const Section* section : everyAdapter)
            for (AdapterProfile& adapter : out.adapters)
                if (!applyDevice(*section, adapter)) return false;
        return true;
    }

private:
    // Applies the entries one after another, so a repeated scalar key keeps its last value.
    // Adapter keys take only '='; adding to the mode list is done by repeating 'modes', not with
    // '+='.
    bool applyAdapter(const Section& section, AdapterProfile& adapter)
    {
        // Local to the section, so every [adapter] drops the modes it inherited at its own first
        // 'modes' line and collects from then on.
        bool modesReplaced = false;
        for (const Entry& e : section.entries) {
            if (e.op != Op::Set) return fail(e.line, "'" + e.key + "' takes '='");
            if (e.key == "description") {
                adapter.description = e.value;
            } else if (e.key == "driver") {
                adapter.driver = e.value;
            } else if (e.key == "device_name") {
                adapter.deviceName = e.value;
            } else if (e.key == "display") {
                unsigned long long n = 0;
                // The limit of 64 also guarantees that the narrowing to int below keeps the value.
                if (!parseUnsigned(e.value, n) || n > 64) return fail(e.line, "bad display number '" + e.value + "'");
                adapter.display = static_cast<int>(n);
            } else if (e.key == "devices") {
                if (!applyDeviceList(e, adapter)) return false;
            } else if (e.key == "desktop") {
                // Parsed into a separate list so that the number of results can be checked.
                // "1024x768@60 X8R8G8B8" gives one mode, while a second format on the line would
                // give two and be refused.
                std::vector<D3DDISPLAYMODE> modes;
                if (!parseModes(e, modes)) return false;
                if (modes.size() != 1) return fail(e.line, "desktop needs one size and one format");
                adapter.desktop = modes.front();
            } else if (e.key == "modes") {
                if (!modesReplaced) adapter.modes.clear();
                modesReplaced = true;
                if (!parseModes(e, adapter.modes)) return false;
            } else {
                return fail(e.line, "unknown adapter key '" + e.key + "'");
            }
        }
        return true;
    }

    // Makes the device list match the named types in the order given. A type the adapter already
    // has keeps its current settings, and a new one starts from defaultDevice. An empty value
    // leaves the adapter with no devices until a device section adds one.
    bool applyDeviceList(const Entry& e, AdapterProfile& adapter)
    {
        // Built beside the old list, because `existing` points into adapter.devices and must stay
        // valid while it is copied. An unknown name also leaves the old list untouched.
        std::vector<DeviceProfile> devices;
        for (const std::string& name : words(e.value)) {
            auto type = deviceTypeFromName(name);
            if (!type) return fail(e.line, "unknown device type '" + name + "'");
            const DeviceProfile* existing = adapter.device(*type);
            devices.push_back(existing ? *existing : defaultDevice(*type));
        }
        adapter.devices = std::move(devices);
        return true;
    }

    // "640x480 800x600@75 X8R8G8B8 R5G6B5": every size with every format.
    bool parseModes(const Entry& e, std::vector<D3DDISPLAYMODE>& out)
    {
        std::vector<std::pair<UINT, UINT>> sizes;
        std::vector<UINT> rates;
        std::vector<D3DFORMAT> formats;
        // '|' is not a separator here, so formats joined by it are refused as one unknown name.
        for (const std::string& w : words(e.value, " \t,")) {
            const size_t x = w.find('x');
            // A size needs a digit first and a lowercase 'x' further on. X8R8G8B8 has only an
            // uppercase X, so it falls through to the format lookup.
            if (x != std::string::npos && x > 0 && std::isdigit(static_cast<unsigned char>(w[0]))) {
                const size_t at = w.find('@');
                // The rate keeps its default of 60 when the word has no '@'. For "800x600@75", x
                // is 3 and at is 7, so the height is the 7 - 3 - 1 = 3 characters "600" and the
                // rate is "75".
                unsigned long long width = 0, height = 0, rate = 60;
                const std::string_view view(w);
                if (!parseUnsigned(view.substr(0, x), width) ||
                    !parseUnsigned(view.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1),
                                   height) ||
                    (at != std::string::npos && !parseUnsigned(view.substr(at + 1), rate)) || width == 0 ||
                    height == 0 || width > 65536 || height > 65536 || rate > 1000)
                    return fail(e.line, "bad display mode '" + w + "'");
                sizes.emplace_back(static_cast<UINT>(width), static_cast<UINT>(height));
                // Pushed together with the size, so that both vectors share one index when the
                // modes are built.
                rates.push_back(static_cast<UINT>(rate));
            } else {
                auto format = formatFromName(w);
                if (!format) return fail(e.line, "unknown format '" + w + "'");
                formats.push_back(*format);
            }
        }
        if (sizes.empty() || formats.empty()) return fail(e.line, "a mode needs a size and a format");
        // The formats form the outer loop, so modes are grouped by format: two sizes with X8R8G8B8
        // and R5G6B5 give four modes, first both sizes in X8R8G8B8 and then both in R5G6B5.
        for (D3DFORMAT f : formats)
            for (size_t i = 0; i < sizes.size(); ++i) out.push_back({sizes[i].first, sizes[i].second, rates[i], f});
        return true;
    }

    // Finds the adapter's device of this type, or adds the built-in one, so a device section is
    // enough to bring a type into existence. The pointer stays valid through the entries because
    // none of them changes adapter.devices.
    bool applyDevice(const Section& section, AdapterProfile& adapter)
    {
        DeviceProfile* device = nullptr;
        for (DeviceProfile& d : adapter.devices)
            if (d.type == section.deviceType) device = &d;
        if (!device) {
            adapter.devices.push_back(defaultDevice(section.deviceType));
            device = &adapter.devices.back();
        }
        for (const Entry& e : section.entries)
            if (!applyDeviceEntry(e, *device)) return false;
        return true;
    }

    // Routes an entry by its key: first the profile's own lowercase keys, then the D3DCAPS9 field
    // names. Each handler decides for itself which operators it accepts.
    bool applyDeviceEntry(const Entry& e, DeviceProfile& device)
    {
        if (e.key == "render_target_formats") return applyFormats(e, device.renderTargetFormats);
        if (e.key == "texture_formats") return applyFormats(e, device.textureFormats);
        if (e.key == "depth_stencil_formats") return applyFormats(e, device.depthStencilFormats);
        if (e.key == "back_buffer_formats") return applyFormats(e, device.backBufferFormats);
        if (e.key == "multisample") return applyMultisample(e, device);
        if (e.key == "multisample_refused") return applyMultisampleRefused(e, device);
        if (e.key == "depth_stencil_mismatch") return applyMismatch(e, device);
        if (e.key == "fail") return applyFailure(e, device);
        if (e.key == "lost_after_presents") return applyCount(e, device.lostAfterPresents);
        if (e.key == "resettable_after_polls") return applyCount(e, device.resettableAfterPolls);
        if (e.key == "extra_device_references") return applyCount(e, device.extraDeviceReferences);
        for (const CapsField& field : kCapsFields)
            if (field.name == e.key) return applyCaps(e, field, device.caps);
        return fail(e.line, "unknown device key '" + e.key + "'");
    }

    // Zero is allowed, and for lost_after_presents it turns the loss off. The range check comes
    // before the cast, so a number above 32 bits is refused instead of wrapped.
    bool applyCount(const Entry& e, unsigned& target)
    {
        unsigned long long n = 0;
        if (e.op != Op::Set || !parseUnsigned(e.value, n) || n > 0xFFFFFFFFull)
            return fail(e.line, "'" + e.key + "' takes '=' and a count");
        target = static_cast<unsigned>(n);
        return true;
    }

    // All names are resolved before the list is touched, so an unknown format leaves it as it was.
    // '=' with an empty value empties the list.
    bool applyFormats(const Entry& e, std::vector<D3DFORMAT>& list)
    {
        std::vector<D3DFORMAT> named;
        for (const std::string& w : words(e.value)) {
            auto format = formatFromName(w);
            if (!format) return fail(e.line, "unknown format '" + w + "'");
            named.push_back(*format);
        }
        if (e.op == Op::Set) list.clear();
        for (D3DFORMAT f : named) {
            // Erasing first keeps each named format in the list once. It also moves a format that
            // was already there to the end: adding A to {A, B} gives {B, A}. Removing a format
            // that is not listed does nothing.
            std::erase(list, f);
            if (e.op != Op::Remove) list.push_back(f);
        }
        return true;
    }

    bool parseTypeAndCount(const Entry& e, const std::string& item, std::string& left, unsigned long long& right)
    {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return fail(e.line, "expected name:number, got '" + item + "'");
        left = item.substr(0, colon);
        const std::string rest = item.substr(colon + 1);
        if (rest == "NONE") right = 0;
        else if (rest == "NONMASKABLE") right = 1;
        else if (!parseUnsigned(rest, right)) return fail(e.line, "bad number in '" + item + "'");
        return true;
    }

    // Plain numbers count only from 2 to 16, where the enumerator's value equals the sample count.
    // The values 0 and 1 must be written as NONE and NONMASKABLE; "1" on its own is refused.
    std::optional<D3DMULTISAMPLE_TYPE> multisampleFromName(std::string_view name)
    {
        if (name == "NONE") return D3DMULTISAMPLE_NONE;
        if (name == "NONMASKABLE") return D3DMULTISAMPLE_NONMASKABLE;
        unsigned long long n = 0;
        if (parseUnsigned(name, n) && n >= 2 && n <= 16) return static_cast<D3DMULTISAMPLE_TYPE>(n);
        return std::nullopt;
    }

    // Replaces the inherited list as a whole, so NONE has to be named again if it is to stay
    // supported. For "NONE:1 4:2" the result is NONE with one quality level and four samples with
    // two.
    bool applyMultisample(const Entry& e, DeviceProfile& device)
    {
        if (e.op != Op::Set) return fail(e.line, "'multisample' takes '='");
        device.multisample.clear();
        for (const std::string& item : words(e.value)) {
            const size_t colon = item.find(':');
            unsigned long long quality = 0;
            // Without a colon, substr takes the whole item, so the missing colon is tested
            // separately below. A quality count of zero is refused: a type that is not supported
            // is expressed by leaving it out.
            auto type = multisampleFromName(item.substr(0, colon));
            if (!type || colon == std::string::npos || !parseUnsigned(item.substr(colon + 1), quality) || quality == 0)
                return fail(e.line, "expected TYPE:QUALITYCOUNT, got '" + item + "'");
            device.multisample.push_back({*type, static_cast<DWORD>(quality)});
        }
        return true;
    }

    // '=' starts a new list and '+=' extends the present one. "D24S8:4" stores the pair of D24S8
    // and four samples.
    bool applyMultisampleRefused(const Entry& e, DeviceProfile& device)
    {
        if (e.op == Op::Set) device.multisampleRefused.clear();
        for (const std::string& item : words(e.value)) {
            const size_t colon = item.find(':');
            auto format = formatFromName(item.substr(0, colon));
            // The colon is tested first because npos + 1 wraps to 0, and the whole item would then
            // be read as the type.
            auto type = colon == std::string::npos ? std::nullopt : multisampleFromName(item.substr(colon + 1));
            if (!format || !type) return fail(e.line, "expected FORMAT:TYPE, got '" + item + "'");
            device.multisampleRefused.emplace_back(*format, *type);
        }
        return true;
    }

    // Works like the refused multisample pairs, with the render-target format first and the depth
    // format second. Both need only be known format names; whether the second really is a depth
    // format is not checked here.
    bool applyMismatch(const Entry& e, DeviceProfile& device)
    {
        if (e.op == Op::Set) device.depthStencilMismatches.clear();
        for (const std::string& item : words(e.value)) {
            const size_t colon = item.find(':');
            auto target = formatFromName(item.substr(0, colon));
            auto depth = colon == std::string::npos ? std::nullopt : formatFromName(item.substr(colon + 1));
            if (!target || !depth) return fail(e.line, "expected FORMAT:DEPTHFORMAT, got '" + item + "'");
            device.depthStencilMismatches.push_back({*target, *depth});
        }
        return true;
    }

    // "CALL[:FORMAT] CODE [from N] [times K]"
    bool applyFailure(const Entry& e, DeviceProfile& device)
    {
        const std::vector<std::string> w = words(e.value, " \t");
        if (w.size() < 2) return fail(e.line, "'fail' needs a call and a code");
        FailureRule rule;
        rule.line = e.line;
        const size_t colon = w[0].find(':');
        // With no colon this is the whole word, and the rule's format stays D3DFMT_UNKNOWN, which
        // matches any format.
        rule.call = w[0].substr(0, colon);
        bool known = false;
        for (std::string_view c : kFailableCalls) known = known || c == rule.call;
        if (!known) return fail(e.line, "unknown call '" + rule.call + "'");
        if (colon != std::string::npos) {
            auto format = formatFromName(w[0].substr(colon + 1));
            if (!format) return fail(e.line, "unknown format '" + w[0].substr(colon + 1) + "'");
            rule.format = *format;
        }
        auto code = resultFromName(w[1]);
        // An HRESULT is signed and failures are negative, so success codes such as D3D_OK are
        // refused along with unknown names.
        if (!code || *code >= 0) return fail(e.line, "'" + w[1] + "' is not a failure code");
        rule.code = *code;
        // The remaining words are read as pairs, in either order, and a repeated word replaces its
        // earlier number. A word without a number fails the size test. Zero is refused for both,
        // so an endless rule is written by leaving 'times' out.
        for (size_t i = 2; i < w.size(); i += 2) {
            unsigned long long n = 0;
            if (i + 1 >= w.size() || !parseUnsigned(w[i + 1], n) || n == 0 || n > 0xFFFFFFFFull)
                return fail(e.line, "expected 'from N' or 'times K'");
            if (w[i] == "from") rule.fromCall = static_cast<unsigned>(n);
            else if (w[i] == "times") rule.times = static_cast<unsigned>(n);
            else return fail(e.line, "unknown word '" + w[i] + "'");
        }
        device.failures.push_back(rule);
        return true;
    }

    // Writes one caps field through its byte offset. Integer fields first gather all words of the
    // value into `bits` and only then combine them with the present contents, so an unknown word
    // leaves the field unchanged.
    bool applyCaps(const Entry& e, const CapsField& field, D3DCAPS9& caps)
    {
        std::byte* place = reinterpret_cast<std::byte*>(&caps) + field.offset;
        if (field.isFloat) {
            if (e.op != Op::Set) return fail(e.line, "'" + e.key + "' takes '='");
            // std::stof reports text that is no number, or one out of range, by throwing. The
            // check on `used` throws too when characters are left over, as in "1.5x", so every
            // kind of bad number ends in the same message.
            try {
                size_t used = 0;
                const float value = std::stof(e.value, &used);
                if (used != e.value.size()) throw std::invalid_argument("rest");
                std::memcpy(place, &value, sizeof value);
                return true;
            } catch (...) {
                return fail(e.line, "bad number '" + e.value + "'");
            }
        }
        // Several words are joined with OR, which makes "A|B" and "A B" equal. An empty value
        // leaves zero, so '=' with nothing after it clears the field.
        DWORD bits = 0;
        const bool isVersion = e.key == "VertexShaderVersion" || e.key == "PixelShaderVersion";
        for (const std::string& w : words(e.value)) {
            unsigned long long n = 0;
            const size_t dot = w.find('.');
            // Only the two version fields read a dot this way. "1.1" becomes 0xFFFF0101 for
            // PixelShaderVersion and 0xFFFE0101 for VertexShaderVersion, the packed form D3DCAPS9
            // uses; a version may also be given as that plain number.
            if (isVersion && dot != std::string::npos) {
                unsigned long long major = 0, minor = 0;
                if (!parseUnsigned(std::string_view(w).substr(0, dot), major) ||
                    !parseUnsigned(std::string_view(w).substr(dot + 1), minor) || major > 3 || minor > 255)
                    return fail(e.line, "bad shader version '" + w + "'");
                bits |= e.key == "VertexShaderVersion" ? D3DVS_VERSION(major, minor) : D3DPS_VERSION(major, minor);
            } else if (parseUnsigned(w, n) && n <= 0xFFFFFFFFull) {
                bits |= static_cast<DWORD>(n);
            } else {
                bool found = false;
                for (auto [name, value] : kFlags)
                    if (name == w) {
                        bits |= value;
                        found = true;
                    }
                if (!found) return fail(e.line, "unknown flag '" + w + "'");
            }
        }
        // The field is copied out and back with memcpy, since `place` is only a byte pointer into
        // the structure. As an example, 0b0110 with '-=' 0b0010 leaves 0b0100, and with '+='
        // 0b0001 gives 0b0111.
        DWORD current = 0;
        std::memcpy(&current, place, sizeof current);
        if (e.op == Op::Set) current = bits;
        else if (e.op == Op::Add) current |= bits;
        else current &= ~bits;
        std::memcpy(place, &current, sizeof current);
        return true;
    }

    const Profile& base_;
    std::string& error_;
};

// Checks only the shape of the text and the section headings; keys and values are left to the
// builder. Entries go to the most recent section, so nothing but comments and blank lines may come
// before the first heading.
bool splitLines(std::string_view text, std::vector<Section>& sections, std::string& error)
{
    int lineNumber = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        // A last line without a newline ends at the end of the text. Trimming also removes the
        // carriage return of CRLF files.
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = trim(text.substr(pos, end - pos));
        ++lineNumber;
        // Moved on before the line is examined, so that the `continue` for ignored lines cannot
        // loop on the same line. '#' and ';' start a comment only as the first character; later in
        // a line they belong to the value.
        pos = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            if (end == text.size()) break;
            continue;
        }
        const auto bad = [&](const std::string& what) {
            error = "profile line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        if (line.front() == '[') {
            // A lone "[" fails this test as well, so the heading below has at least two characters
            // and size() - 2 cannot wrap.
            if (line.back() != ']') return bad("section without ']'");
            const std::vector<std::string> w = words(line.substr(1, line.size() - 2), " \t");
            Section section{lineNumber, false, D3DDEVTYPE_HAL, {}};
            if (w.size() == 1 && w[0] == "adapter") {
                section.isAdapter = true;
            } else if (w.size() == 2 && w[0] == "device" && deviceTypeFromName(w[1])) {
                section.deviceType = *deviceTypeFromName(w[1]);
            } else {
                return bad("unknown section '" + std::string(line) + "'");
            }
            sections.push_back(std::move(section));
        } else {
            const size_t eq = line.find('=');
            // Refusing '=' in first place also guarantees that line[eq - 1] exists below. Only the
            // first '=' splits the line, so a value may contain more of them.
            if (eq == std::string_view::npos || eq == 0) return bad("expected 'key = value'");
            Op op = Op::Set;
            size_t keyEnd = eq;
            // The sign belongs to the operator and is cut from the key. In "DevCaps -= X" the '='
            // is at index 9 and the '-' at 8, so the key is the first eight characters, trimmed to
            // "DevCaps".
            if (line[eq - 1] == '+') op = Op::Add, --keyEnd;
            else if (line[eq - 1] == '-') op = Op::Remove, --keyEnd;
            const std::string key(trim(line.substr(0, keyEnd)));
            if (sections.empty()) return bad("'" + key + "' outside a section");
            sections.back().entries.push_back({lineNumber, key, op, std::string(trim(line.substr(eq + 1)))});
        }
        if (end == text.size()) break;
    }
    return true;
}

}  // namespace

// Works in two passes: the whole text is split first, then the sections are applied. A malformed
// line near the end is therefore reported before an unknown key or bad value near the top.
bool parseProfile(std::string_view text, const Profile& base, Profile& out, std::string& error)
{
    std::vector<Section> sections;
    if (!splitLines(text, sections, error)) return false;
    Builder builder(base, error);
    if (!builder.run(sections, out)) return false;
    // Reached with an empty list only when the base has no adapters and the text adds none; device
    // sections alone cannot create an adapter.
    if (out.adapters.empty()) {
        error = "profile: no adapter";
        return false;
    }
    return true;
}

}  // namespace glow::d3d9::runtime
