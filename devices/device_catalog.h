// The device catalogue: what the machine's Direct3D runtime offers that meets the
// application's requirements (adapters, display modes, device types and usable buffer
// combinations), the settings record that names one choice from it, and the array they use.
// Filled once at start and read-only afterwards, so pointers into it stay valid.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "item_array.h"
#include "device_records.h"
#include "device_settings.h"

// Bits per channel of the formats the catalogue deals with; 0 for any other format.
UINT formatColorBits(D3DFORMAT format);
UINT formatAlphaBits(D3DFORMAT format);
UINT formatDepthBits(D3DFORMAT format);
UINT formatStencilBits(D3DFORMAT format);
// Ascending by width, height, format, refresh rate: -1, 0 or 1.
int modeOrder(const DisplayModeRecord& a, const DisplayModeRecord& b);

class CDeviceCatalog {
public:
    CDeviceCatalog();
    ~CDeviceCatalog();

    HRESULT scanDevices();

    IDirect3D9* direct3d;  // borrowed
    CItemArray* adapters;  // AdapterRecord pointers, in ordinal order
    VertexProcessingFilter vertexProcessingFilter;

    // Requirements, set by the application before scanDevices.
    UINT minModeWidth;
    UINT minModeHeight;
    UINT minModeColorBits;
    UINT minBackBufferAlphaBits;
    UINT minDepthBufferBits;
    UINT minStencilBufferBits;
    bool wantsDepthBuffer;
    bool offerMixedVertexProcessing;
    bool windowedCombosOnly;
    bool fullscreenCombosOnly;

    CItemArray* candidateDisplayFormats;

private:
    CDeviceCatalog(const CDeviceCatalog&) = delete;
    CDeviceCatalog& operator=(const CDeviceCatalog&) = delete;

    HRESULT scanAdapter(UINT ordinal, CItemArray& adapterFormats);
    void collectDisplayModes(AdapterRecord* adapter, CItemArray& adapterFormats);
    HRESULT scanDeviceKinds(AdapterRecord* adapter, CItemArray& adapterFormats);
    HRESULT scanCombos(DeviceKindRecord* deviceKind, CItemArray& adapterFormats);
    bool offersCombo(DeviceKindRecord* deviceKind, DeviceCombo* combo);
    void collectDepthStencilChoices(DeviceCombo* combo);
    void collectMultisampleChoices(DeviceCombo* combo);
    void collectConflicts(DeviceCombo* combo);
    void collectVertexProcessingChoices(DeviceKindRecord* deviceKind, DeviceCombo* combo);
    void collectIntervalChoices(DeviceKindRecord* deviceKind, DeviceCombo* combo);
    bool filterAccepts(DeviceKindRecord* deviceKind, VertexProcessingType type, D3DFORMAT backBufferFormat);
};
