/*
 * Walks the catalogue from adapters through device kinds to combos and turns the best match into a
 * complete presentation choice. Both searches keep the best combo so far and stop early at an
 * ideal one: a HAL device whose back buffer, adapter and desktop formats all agree. The winner's
 * option lists then supply the buffer settings. The settings are written only after a combo is
 * found, and the windowed flag last, so when both searches succeed the later call decides the
 * starting mode.
 */
#include "startup_choice.h"

namespace {

// With both restrictions set no kind passes, since a device type cannot be HAL and REF at once.
bool kindIsSearched(const DeviceKindRecord* deviceKind, bool hardwareOnly, bool referenceOnly)
{
    if (hardwareOnly && deviceKind->deviceType != D3DDEVTYPE_HAL)
        return false;
    if (referenceOnly && deviceKind->deviceType != D3DDEVTYPE_REF)
        return false;
    return true;
}

// Borrowed pointers into the catalogue; a null combo means that nothing has qualified yet.
struct ComboChoice {
    AdapterRecord* adapter;
    DeviceKindRecord* deviceKind;
    DeviceCombo* combo;
};

bool isHal(const DeviceKindRecord* deviceKind) { return deviceKind->deviceType == D3DDEVTYPE_HAL; }
bool isSameFormat(const DeviceCombo* combo) { return combo->backBufferFormat == combo->adapterFormat; }

// The buffer options every start-up choice takes: the first (preferred) entry of each list.
void takeFirstOptions(PresentationChoice& choice, const ComboChoice& best, bool wantsDepthBuffer)
{
    DeviceCombo* combo = best.combo;
    choice.adapter = best.adapter;
    choice.deviceKind = best.deviceKind;
    choice.combo = combo;
    // Entry 0 is read without a size check, so a combo needs at least one entry in each list used
    // here. The depth format is left untouched when no depth buffer is wanted.
    if (wantsDepthBuffer)
        choice.depthStencil = *(D3DFORMAT*)combo->depthStencilChoices->itemAt(0);
    choice.multisample = *(D3DMULTISAMPLE_TYPE*)combo->multisampleChoices->itemAt(0);
    choice.quality = 0;
    choice.vertexProcessing = *(VertexProcessingType*)combo->vertexProcessingChoices->itemAt(0);
}

// The full-screen mode: the desktop's exact mode, else the last (tallest, fastest) mode of the
// desktop's width, else the smallest mode of the format.
DisplayModeRecord chooseFullscreenMode(const AdapterRecord* adapter, D3DFORMAT format,
                                       const DisplayModeRecord& desktop)
{
    // Stays all zero if the adapter lists no mode of this format.
    DisplayModeRecord chosen = {};
    bool haveCandidate = false;
    for (UINT i = 0; i < adapter->modes->size(); i++) {
        const DisplayModeRecord& mode = *(DisplayModeRecord*)adapter->modes->itemAt(i);
        if (mode.Format != format)
            continue;
        if (mode.Width == desktop.Width && mode.Height == desktop.Height && mode.RefreshRate == desktop.RefreshRate)
            return mode;
        // The first mode of the format is only a placeholder, and each later width match
        // overwrites it. For a 1920x1080 desktop at 60 Hz and the list 640x480, 1920x1080 at 50
        // Hz, 1920x1200, the choice moves through all three and ends at 1920x1200. The result
        // therefore depends on the list's order.
        if (mode.Width == desktop.Width || !haveCandidate) {
            chosen = mode;
            haveCandidate = true;
        }
    }
    return chosen;
}

}  // namespace

// Prefers a HAL device, then a back buffer in the desktop's format; only combos whose adapter
// format is the desktop format of the default adapter qualify.
bool chooseWindowedStart(IDirect3D9* direct3d, const CDeviceCatalog& catalogue, CDeviceSettings& settings,
                         bool hardwareOnly, bool referenceOnly)
{
    D3DDISPLAYMODE desktop;
    // Adapter 0 supplies the desktop format that the combos of every adapter are compared with
    // below.
    if (FAILED(direct3d->GetAdapterDisplayMode(0, &desktop)))
        return false;

    ComboChoice best = {};
    CItemArray* adapters = catalogue.adapters;
    for (UINT a = 0; adapters != nullptr && a < adapters->size(); a++) {
        AdapterRecord* adapter = (AdapterRecord*)adapters->itemAt(a);
        for (UINT k = 0; k < adapter->deviceKinds->size(); k++) {
            DeviceKindRecord* deviceKind = (DeviceKindRecord*)adapter->deviceKinds->itemAt(k);
            if (!kindIsSearched(deviceKind, hardwareOnly, referenceOnly))
                continue;
            for (UINT c = 0; c < deviceKind->combos->size(); c++) {
                DeviceCombo* combo = (DeviceCombo*)deviceKind->combos->itemAt(c);
                if (!combo->windowed || combo->adapterFormat != desktop.Format)
                    continue;
                bool ideal = isHal(deviceKind) && isSameFormat(combo);
                // The null test comes first because isHal would otherwise read a null device kind.
                // A REF combo found first gives way to the first HAL combo; after that only an
                // ideal combo replaces it. Among REF combos the first one stays, whatever its back
                // buffer format.
                if (best.combo == nullptr || (!isHal(best.deviceKind) && isHal(deviceKind)) || ideal) {
                    best = {adapter, deviceKind, combo};
                    if (ideal)
                        goto found;
                }
            }
        }
    }
found:
    if (best.combo == nullptr)
        return false;

    PresentationChoice& choice = settings.windowedChoice;
    takeFirstOptions(choice, best, catalogue.wantsDepthBuffer);
    choice.mode = desktop;
    choice.interval = *(UINT*)best.combo->intervalChoices->itemAt(0);
    settings.windowed = true;
    return true;
}

// Prefers a HAL device, then an adapter format equal to that adapter's desktop format, then a
// back buffer of the same format.
bool chooseFullscreenStart(IDirect3D9* direct3d, const CDeviceCatalog& catalogue, CDeviceSettings& settings,
                           bool hardwareOnly, bool referenceOnly)
{
    ComboChoice best = {};
    DisplayModeRecord bestDesktop = {};
    CItemArray* adapters = catalogue.adapters;
    for (UINT a = 0; adapters != nullptr && a < adapters->size(); a++) {
        AdapterRecord* adapter = (AdapterRecord*)adapters->itemAt(a);
        D3DDISPLAYMODE desktop = {};
        // If the query fails, the adapter's combos still compete, but none of them counts as
        // matching the desktop.
        bool haveDesktop = SUCCEEDED(direct3d->GetAdapterDisplayMode(adapter->adapterOrdinal, &desktop));
        for (UINT k = 0; k < adapter->deviceKinds->size(); k++) {
            DeviceKindRecord* deviceKind = (DeviceKindRecord*)adapter->deviceKinds->itemAt(k);
            if (!kindIsSearched(deviceKind, hardwareOnly, referenceOnly))
                continue;
            for (UINT c = 0; c < deviceKind->combos->size(); c++) {
                DeviceCombo* combo = (DeviceCombo*)deviceKind->combos->itemAt(c);
                if (combo->windowed)
                    continue;
                bool hal = isHal(deviceKind);
                bool onDesktop = haveDesktop && combo->adapterFormat == desktop.Format;
                bool ideal = hal && onDesktop && isSameFormat(combo);
                // A HAL combo on the desktop format also displaces one that is not. With an
                // X8R8G8B8 desktop, a HAL combo on R5G6B5 yields to X8R8G8B8 with an A8R8G8B8 back
                // buffer, and that yields to X8R8G8B8 for both, which ends the search.
                bool better = best.combo == nullptr || (!isHal(best.deviceKind) && hal) ||
                              (hal && onDesktop && best.combo->adapterFormat != desktop.Format) || ideal;
                if (better) {
                    best = {adapter, deviceKind, combo};
                    // Kept together with the combo, because each adapter has its own desktop mode
                    // and the mode choice below needs the winner's.
                    bestDesktop = desktop;
                    if (ideal)
                        goto found;
                }
            }
        }
    }
found:
    if (best.combo == nullptr)
        return false;

    PresentationChoice& choice = settings.fullscreenChoice;
    takeFirstOptions(choice, best, catalogue.wantsDepthBuffer);
    choice.mode = chooseFullscreenMode(best.adapter, best.combo->adapterFormat, bestDesktop);
    choice.interval = D3DPRESENT_INTERVAL_DEFAULT;
    settings.windowed = false;
    return true;
}
