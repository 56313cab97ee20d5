/*
 * Works out what each device type of an adapter can do, and supplies the alpha, depth and stencil
 * sizes the filters compare. scanDeviceKinds probes the device types, scanCombos tries format and
 * presentation pairs for each, and offersCombo fills a combo's lists through the collect methods.
 * Those lists are built in a fixed order, since the conflict list is derived from the depth and
 * multisample lists. Combos without a required choice, and device types without combos, are
 * destroyed instead of recorded.
 */
#include "device_catalog.h"

#include "catalog_cleanup.h"

#include <new>

namespace {

// This order becomes the order of an adapter's deviceKinds, so HAL comes first when it is usable.
const D3DDEVTYPE deviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

const D3DFORMAT backBufferFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
    D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5,
};

// Choices are appended in this order, so the first entry of a combo's depth list is the earliest
// format here that passes, not the deepest.
const D3DFORMAT depthStencilFormats[] = {
    D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32,
};

const UINT presentIntervals[] = {
    D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
    D3DPRESENT_INTERVAL_TWO,       D3DPRESENT_INTERVAL_THREE,   D3DPRESENT_INTERVAL_FOUR,
};

// All or nothing: the caller gets a combo with all six lists, or null. The six pointers are
// assigned before the test, so destroyCombo can release whichever allocations succeeded.
DeviceCombo* createCombo()
{
    DeviceCombo* combo = new (std::nothrow) DeviceCombo();
    if (combo == nullptr)
        return nullptr;
    combo->depthStencilChoices = new (std::nothrow) CItemArray(false, sizeof(D3DFORMAT));
    combo->multisampleChoices = new (std::nothrow) CItemArray(false, sizeof(D3DMULTISAMPLE_TYPE));
    combo->qualityLevelCounts = new (std::nothrow) CItemArray(false, sizeof(DWORD));
    combo->depthMultisampleConflicts = new (std::nothrow) CItemArray(false, sizeof(DepthMsConflict));
    combo->vertexProcessingChoices = new (std::nothrow) CItemArray(false, sizeof(VertexProcessingType));
    combo->intervalChoices = new (std::nothrow) CItemArray(false, sizeof(UINT));
    if (combo->depthStencilChoices == nullptr || combo->multisampleChoices == nullptr ||
        combo->qualityLevelCounts == nullptr || combo->depthMultisampleConflicts == nullptr ||
        combo->vertexProcessingChoices == nullptr || combo->intervalChoices == nullptr) {
        destroyCombo(combo);
        return nullptr;
    }
    return combo;
}

}  // namespace

// Formats with unused X bits count as having no alpha. A minimum of 8 therefore leaves only
// A8R8G8B8 among the back-buffer formats, and a minimum of 1 also keeps A2R10G10B10 and A1R5G5B5.
UINT formatAlphaBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_A2B10G10R10: return 2;
    case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
    }
}

// A minimum of 24 rules out D16 and D15S1; the catalogue's default of 15 lets all six candidate
// formats pass.
UINT formatDepthBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8: return 24;
    case D3DFMT_D24X8: return 24;
    case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
    }
}

// A minimum of 8 leaves only D24S8; a minimum of 0 also keeps the formats without stencil.
UINT formatStencilBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
    }
}

// The lists hold plain values, so deleting the arrays is enough.
void destroyCombo(DeviceCombo* combo)
{
    if (combo == nullptr)
        return;
    delete combo->depthStencilChoices;
    delete combo->multisampleChoices;
    delete combo->qualityLevelCounts;
    delete combo->depthMultisampleConflicts;
    delete combo->vertexProcessingChoices;
    delete combo->intervalChoices;
    delete combo;
}

void destroyDeviceKind(DeviceKindRecord* deviceKind)
{
    if (deviceKind == nullptr)
        return;
    // The list is null when its allocation failed in scanDeviceKinds. Otherwise the combos have to
    // go before the array that leads to them.
    if (deviceKind->combos != nullptr) {
        for (UINT i = 0; i < deviceKind->combos->size(); i++)
            destroyCombo((DeviceCombo*)deviceKind->combos->itemAt(i));
        delete deviceKind->combos;
    }
    delete deviceKind;
}

// A device type the adapter lacks is skipped, while a failed scan stops the loop. Kinds appended
// before such a failure stay with the adapter, and scanAdapter frees them by destroying it.
HRESULT CDeviceCatalog::scanDeviceKinds(AdapterRecord* adapter, CItemArray& adapterFormats)
{
    for (D3DDEVTYPE type : deviceTypes) {
        DeviceKindRecord* deviceKind = new (std::nothrow) DeviceKindRecord();
        if (deviceKind == nullptr)
            return E_OUTOFMEMORY;
        deviceKind->combos = new (std::nothrow) CItemArray(true, 0);
        if (deviceKind->combos == nullptr) {
            destroyDeviceKind(deviceKind);
            return E_OUTOFMEMORY;
        }
        deviceKind->adapterOrdinal = adapter->adapterOrdinal;
        deviceKind->deviceType = type;
        if (FAILED(direct3d->GetDeviceCaps(adapter->adapterOrdinal, type, &deviceKind->caps))) {
            destroyDeviceKind(deviceKind);
            continue;
        }
        HRESULT hr = scanCombos(deviceKind, adapterFormats);
        if (FAILED(hr)) {
            destroyDeviceKind(deviceKind);
            return hr;
        }
        // The append is attempted only when there are combos. If it succeeds the adapter's array
        // holds the record, otherwise the record is destroyed here.
        if (deviceKind->combos->size() == 0 || FAILED(adapter->deviceKinds->append(deviceKind)))
            destroyDeviceKind(deviceKind);
    }
    return S_OK;
}

// Combos come out ordered by adapter format, then back-buffer format, full screen first.
HRESULT CDeviceCatalog::scanCombos(DeviceKindRecord* deviceKind, CItemArray& adapterFormats)
{
    // Four adapter formats would give at most 4 x 6 x 2 = 48 combinations to check per device
    // type. With no adapter formats there are no combos, so the device kind is dropped as well.
    for (UINT f = 0; f < adapterFormats.size(); f++) {
        D3DFORMAT adapterFormat = *(D3DFORMAT*)adapterFormats.itemAt(f);
        for (D3DFORMAT backBufferFormat : backBufferFormats) {
            if (formatAlphaBits(backBufferFormat) < minBackBufferAlphaBits)
                continue;
            for (int w = 0; w < 2; w++) {
                bool windowed = w == 1;
                // Setting both restrictions at once excludes both passes and leaves no combos.
                if ((!windowed && windowedCombosOnly) || (windowed && fullscreenCombosOnly))
                    continue;
                if (FAILED(direct3d->CheckDeviceType(deviceKind->adapterOrdinal, deviceKind->deviceType,
                                                     adapterFormat, backBufferFormat, windowed)))
                    continue;
                DeviceCombo* combo = createCombo();
                // Combos already appended are freed by scanDeviceKinds, which destroys the device
                // kind on any failure.
                if (combo == nullptr)
                    return E_OUTOFMEMORY;
                // These fields have to be set before offersCombo, because the collect methods take
                // their query arguments from the combo.
                combo->adapterOrdinal = deviceKind->adapterOrdinal;
                combo->deviceType = deviceKind->deviceType;
                combo->adapterFormat = adapterFormat;
                combo->backBufferFormat = backBufferFormat;
                combo->windowed = windowed;
                if (!offersCombo(deviceKind, combo) || FAILED(deviceKind->combos->append(combo)))
                    destroyCombo(combo);
            }
        }
    }
    return S_OK;
}

// Fills the combo's lists; false when one of them leaves the combo unusable.
bool CDeviceCatalog::offersCombo(DeviceKindRecord* deviceKind, DeviceCombo* combo)
{
    // When no depth buffer is wanted the list stays empty without rejecting the combo, and
    // collectConflicts then has nothing to check.
    if (wantsDepthBuffer) {
        collectDepthStencilChoices(combo);
        if (combo->depthStencilChoices->size() == 0)
            return false;
    }
    collectMultisampleChoices(combo);
    if (combo->multisampleChoices->size() == 0)
        return false;
    // Runs after the depth and multisample lists are filled, since it pairs their entries.
    // Conflicts are only recorded; they don't reject the combo.
    collectConflicts(combo);
    collectVertexProcessingChoices(deviceKind, combo);
    if (combo->vertexProcessingChoices->size() == 0)
        return false;
    // No emptiness test is needed for support reasons, as the default interval is offered on every
    // device.
    collectIntervalChoices(deviceKind, combo);
    return true;
}

void CDeviceCatalog::collectDepthStencilChoices(DeviceCombo* combo)
{
    for (D3DFORMAT depthStencil : depthStencilFormats) {
        if (formatDepthBits(depthStencil) < minDepthBufferBits ||
            formatStencilBits(depthStencil) < minStencilBufferBits)
            continue;
        // Two questions are asked: whether the device can use the format for a depth-stencil
        // surface under this adapter format, and then whether it can be paired with this back
        // buffer.
        if (FAILED(direct3d->CheckDeviceFormat(combo->adapterOrdinal, combo->deviceType, combo->adapterFormat,
                                               D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depthStencil)))
            continue;
        if (FAILED(direct3d->CheckDepthStencilMatch(combo->adapterOrdinal, combo->deviceType, combo->adapterFormat,
                                                    combo->backBufferFormat, depthStencil)))
            continue;
        combo->depthStencilChoices->append(&depthStencil);
    }
}

void CDeviceCatalog::collectMultisampleChoices(DeviceCombo* combo)
{
    // The enumeration values are consecutive from NONE (0) to 16 samples (16), so the loop asks
    // about 17 types, including the non-maskable one at 1.
    for (int t = D3DMULTISAMPLE_NONE; t <= D3DMULTISAMPLE_16_SAMPLES; t++) {
        D3DMULTISAMPLE_TYPE type = (D3DMULTISAMPLE_TYPE)t;
        DWORD qualityLevels = 0;
        if (SUCCEEDED(direct3d->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType,
                                                           combo->backBufferFormat, combo->windowed, type,
                                                           &qualityLevels))) {
            // Both lists grow together, so the same index gives a type and its number of quality
            // levels. Appending to one alone would shift all later pairs.
            combo->multisampleChoices->append(&type);
            combo->qualityLevelCounts->append(&qualityLevels);
        }
    }
}

void CDeviceCatalog::collectConflicts(DeviceCombo* combo)
{
    for (UINT d = 0; d < combo->depthStencilChoices->size(); d++) {
        D3DFORMAT depthStencil = *(D3DFORMAT*)combo->depthStencilChoices->itemAt(d);
        for (UINT m = 0; m < combo->multisampleChoices->size(); m++) {
            D3DMULTISAMPLE_TYPE type = *(D3DMULTISAMPLE_TYPE*)combo->multisampleChoices->itemAt(m);
            // The multisample list was checked against the back-buffer format only, so each type
            // is asked again for the depth format. Two depth formats and three types make six
            // queries; the quality count isn't needed, hence the null.
            if (FAILED(direct3d->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType, depthStencil,
                                                            combo->windowed, type, nullptr))) {
                DepthMsConflict conflict = {depthStencil, type};
                combo->depthMultisampleConflicts->append(&conflict);
            }
        }
    }
}

// Without a filter every type is accepted; the filter can only remove types the caps already
// allow.
bool CDeviceCatalog::filterAccepts(DeviceKindRecord* deviceKind, VertexProcessingType type,
                                   D3DFORMAT backBufferFormat)
{
    return vertexProcessingFilter == nullptr || vertexProcessingFilter(&deviceKind->caps, type, backBufferFormat);
}

void CDeviceCatalog::collectVertexProcessingChoices(DeviceKindRecord* deviceKind, DeviceCombo* combo)
{
    DWORD devCaps = deviceKind->caps.DevCaps;
    D3DFORMAT backBuffer = combo->backBufferFormat;
    CItemArray* choices = combo->vertexProcessingChoices;
    // Pure, hardware and mixed processing all need hardware transform and lighting; without it
    // only software remains. Appending from pure down to software keeps the list best first.
    if (devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        VertexProcessingType type;
        // The pure device needs its own capability bit as well, and the filter isn't consulted
        // when that bit is missing.
        if ((devCaps & D3DDEVCAPS_PUREDEVICE) && filterAccepts(deviceKind, PURE_HARDWARE_VP, backBuffer)) {
            type = PURE_HARDWARE_VP;
            choices->append(&type);
        }
        if (filterAccepts(deviceKind, HARDWARE_VP, backBuffer)) {
            type = HARDWARE_VP;
            choices->append(&type);
        }
        if (offerMixedVertexProcessing && filterAccepts(deviceKind, MIXED_VP, backBuffer)) {
            type = MIXED_VP;
            choices->append(&type);
        }
    }
    // Offered whatever the caps say, so only the filter can remove it. If the filter refuses every
    // type, the list stays empty and offersCombo rejects the combo.
    if (filterAccepts(deviceKind, SOFTWARE_VP, backBuffer)) {
        VertexProcessingType type = SOFTWARE_VP;
        choices->append(&type);
    }
}

void CDeviceCatalog::collectIntervalChoices(DeviceKindRecord* deviceKind, DeviceCombo* combo)
{
    for (UINT interval : presentIntervals) {
        bool multipleRefreshes = interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                                 interval == D3DPRESENT_INTERVAL_FOUR;
        // Waiting for two or more refreshes is offered in full screen only, so a windowed combo
        // has at most immediate, default and one.
        if (combo->windowed && multipleRefreshes)
            continue;
        // The default interval is zero, so the bit test could never match it and it needs its own
        // condition. Full-screen caps with only the ONE and IMMEDIATE bits yield immediate,
        // default, one, in that order.
        if (interval == D3DPRESENT_INTERVAL_DEFAULT || (deviceKind->caps.PresentationIntervals & interval))
            combo->intervalChoices->append(&interval);
    }
}
