// The settings record: which adapter, device type, buffer combination, display mode and
// buffer options the device is created with, for windowed and for full-screen presentation.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "device_records.h"

// A choice for one kind of presentation. The pointers refer into the catalogue.
struct PresentationChoice {
    AdapterRecord* adapter;
    DeviceKindRecord* deviceKind;
    DeviceCombo* combo;
    DisplayModeRecord mode;  // full screen: the mode to switch to; windowed: the desktop mode
    D3DFORMAT depthStencil;
    D3DMULTISAMPLE_TYPE multisample;
    UINT quality;
    VertexProcessingType vertexProcessing;
    UINT interval;
};

// How the device is to be created: a windowed and a full-screen choice side by side, and
// which one is active. A plain value: copying it copies the pointers.
class CDeviceSettings {
public:
    CDeviceSettings();

    bool windowed;
    PresentationChoice windowedChoice;
    PresentationChoice fullscreenChoice;

    PresentationChoice& activeChoice() { return windowed ? windowedChoice : fullscreenChoice; }
    const PresentationChoice& activeChoice() const { return windowed ? windowedChoice : fullscreenChoice; }

    AdapterRecord* activeAdapter() const { return activeChoice().adapter; }
    DeviceKindRecord* activeDeviceKind() const { return activeChoice().deviceKind; }
    DeviceCombo* activeCombo() const { return activeChoice().combo; }
    // These read the combo, which a filled choice always has.
    UINT activeAdapterOrdinal() const { return activeChoice().combo->adapterOrdinal; }
    D3DDEVTYPE activeDeviceType() const { return activeChoice().combo->deviceType; }
    D3DFORMAT activeBackBufferFormat() const { return activeChoice().combo->backBufferFormat; }
    DisplayModeRecord activeMode() const { return activeChoice().mode; }
    D3DFORMAT activeDepthStencil() const { return activeChoice().depthStencil; }
    D3DMULTISAMPLE_TYPE activeMultisample() const { return activeChoice().multisample; }
    UINT activeQuality() const { return activeChoice().quality; }
    VertexProcessingType activeVertexProcessing() const { return activeChoice().vertexProcessing; }
    UINT activeInterval() const { return activeChoice().interval; }

    void chooseDepthStencil(D3DFORMAT format) { activeChoice().depthStencil = format; }
    void chooseMultisample(D3DMULTISAMPLE_TYPE type) { activeChoice().multisample = type; }
    void chooseQuality(UINT quality) { activeChoice().quality = quality; }
    void chooseVertexProcessing(VertexProcessingType type) { activeChoice().vertexProcessing = type; }
    void chooseInterval(UINT interval) { activeChoice().interval = interval; }
};
