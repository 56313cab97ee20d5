/*
 * Builds the catalogue top down: scanDevices loads the candidate display formats, then scanAdapter
 * gathers each adapter's modes and hands the formats found there to scanDeviceKinds, which works
 * out the usable device types. The Direct3D pointer and the requirement fields have to be set
 * before scanDevices, because the filters read them during the scan. A record belongs to the scan
 * step that made it until it is appended to its parent's array; after that the destructor reaches
 * it through destroyAdapter.
 */
#include "device_catalog.h"

#include "catalog_cleanup.h"

#include <cstdlib>
#include <new>

namespace {

// The adapter formats tried, in this order.
const D3DFORMAT candidateFormats[] = {
    D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10,
};

// The qsort callback gets pointers to the elements themselves, which works because the modes array
// holds records by value.
int compareModes(const void* a, const void* b)
{
    return modeOrder(*(const DisplayModeRecord*)a, *(const DisplayModeRecord*)b);
}

}  // namespace

// The narrowest colour channel counts: R5G6B5 gives 5 although green has 6 bits, and R3G3B2 gives
// 2. An unlisted format gives 0 and so fails any non-zero minimum.
UINT formatColorBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
        return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 10;
    default:
        return 0;
    }
}

int modeOrder(const DisplayModeRecord& a, const DisplayModeRecord& b)
{
    // The fields are compared, not subtracted, because an unsigned difference would wrap. 640x480
    // sorts before 800x600 whatever the refresh rates, which only decide between otherwise equal
    // modes.
    if (a.Width != b.Width)
        return a.Width > b.Width ? 1 : -1;
    if (a.Height != b.Height)
        return a.Height > b.Height ? 1 : -1;
    if (a.Format != b.Format)
        return (int)a.Format > (int)b.Format ? 1 : -1;
    if (a.RefreshRate != b.RefreshRate)
        return a.RefreshRate > b.RefreshRate ? 1 : -1;
    return 0;
}

// Also accepts a half-built record from scanAdapter, where either array may be null.
void destroyAdapter(AdapterRecord* adapter)
{
    if (adapter == nullptr)
        return;
    delete adapter->modes;
    if (adapter->deviceKinds != nullptr) {
        for (UINT i = 0; i < adapter->deviceKinds->size(); i++)
            destroyDeviceKind((DeviceKindRecord*)adapter->deviceKinds->itemAt(i));
        delete adapter->deviceKinds;
    }
    delete adapter;
}

// The default of 5 colour bits lets 16-bit display modes through, and 15 depth bits admits D15S1.
CDeviceCatalog::CDeviceCatalog()
    : direct3d(nullptr),
      adapters(nullptr),
      vertexProcessingFilter(nullptr),
      minModeWidth(640),
      minModeHeight(480),
      minModeColorBits(5),
      minBackBufferAlphaBits(0),
      minDepthBufferBits(15),
      minStencilBufferBits(0),
      wantsDepthBuffer(false),
      offerMixedVertexProcessing(false),
      windowedCombosOnly(false),
      fullscreenCombosOnly(false),
      candidateDisplayFormats(nullptr)
{
}

CDeviceCatalog::~CDeviceCatalog()
{
    if (adapters != nullptr) {
        for (UINT i = 0; i < adapters->size(); i++)
            destroyAdapter((AdapterRecord*)adapters->itemAt(i));
        delete adapters;
        adapters = nullptr;
    }
    delete candidateDisplayFormats;
    candidateDisplayFormats = nullptr;
}

HRESULT CDeviceCatalog::scanDevices()
{
    if (direct3d == nullptr)
        return E_FAIL;
    adapters = new (std::nothrow) CItemArray(true, 0);
    candidateDisplayFormats = new (std::nothrow) CItemArray(false, sizeof(D3DFORMAT));
    if (adapters == nullptr || candidateDisplayFormats == nullptr)
        return E_OUTOFMEMORY;
    for (D3DFORMAT format : candidateFormats) {
        HRESULT hr = candidateDisplayFormats->append(&format);
        if (FAILED(hr))
            return hr;
    }

    // One scratch list serves all adapters; scanAdapter empties it at each turn.
    CItemArray adapterFormats(false, sizeof(D3DFORMAT));
    UINT adapterCount = direct3d->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < adapterCount; ordinal++) {
        HRESULT hr = scanAdapter(ordinal, adapterFormats);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Records one adapter with its modes and device kinds; an adapter without a usable device
// kind is dropped, and the following adapters keep their own ordinals.
HRESULT CDeviceCatalog::scanAdapter(UINT ordinal, CItemArray& adapterFormats)
{
    AdapterRecord* adapter = new (std::nothrow) AdapterRecord();
    if (adapter == nullptr)
        return E_OUTOFMEMORY;
    adapter->modes = new (std::nothrow) CItemArray(false, sizeof(DisplayModeRecord));
    adapter->deviceKinds = new (std::nothrow) CItemArray(true, 0);
    if (adapter->modes == nullptr || adapter->deviceKinds == nullptr) {
        destroyAdapter(adapter);
        return E_OUTOFMEMORY;
    }
    adapter->adapterOrdinal = ordinal;
    direct3d->GetAdapterIdentifier(ordinal, 0, &adapter->identity);

    // Without this reset, formats of the previous adapter would be tried on this one.
    adapterFormats.reset();
    collectDisplayModes(adapter, adapterFormats);
    if (adapter->modes->size() > 1)
        qsort(adapter->modes->itemAt(0), adapter->modes->size(), sizeof(DisplayModeRecord), compareModes);

    HRESULT hr = scanDeviceKinds(adapter, adapterFormats);
    if (FAILED(hr)) {
        destroyAdapter(adapter);
        return hr;
    }
    // S_OK lets scanDevices go on to the next adapter; an error code would end the whole scan.
    if (adapter->deviceKinds->size() == 0) {
        destroyAdapter(adapter);
        return S_OK;
    }
    // On success the adapters array holds the record and the destructor frees it; on failure it is
    // still ours to destroy.
    hr = adapters->append(adapter);
    if (FAILED(hr))
        destroyAdapter(adapter);
    return hr;
}

// Keeps the modes that pass the size and colour filters, and notes their formats.
void CDeviceCatalog::collectDisplayModes(AdapterRecord* adapter, CItemArray& adapterFormats)
{
    UINT ordinal = adapter->adapterOrdinal;
    for (UINT f = 0; f < candidateDisplayFormats->size(); f++) {
        D3DFORMAT format = *(D3DFORMAT*)candidateDisplayFormats->itemAt(f);
        UINT modeCount = direct3d->GetAdapterModeCount(ordinal, format);
        for (UINT index = 0; index < modeCount; index++) {
            DisplayModeRecord mode;
            if (FAILED(direct3d->EnumAdapterModes(ordinal, format, index, &mode)))
                continue;
            // With the default limits 800x600 in R5G6B5 stays, while 640x400 fails on height.
            if (mode.Width < minModeWidth || mode.Height < minModeHeight ||
                formatColorBits(mode.Format) < minModeColorBits)
                continue;
            adapter->modes->append(&mode);
            // Many modes share a format, and scanCombos runs once per entry, so a duplicate here
            // would produce duplicate combos.
            if (!adapterFormats.holds(&mode.Format))
                adapterFormats.append(&mode.Format);
        }
    }
}
