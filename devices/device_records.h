// The records of the device catalogue: one per adapter, per device type on an adapter, and
// per usable buffer combination of a device type.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "item_array.h"

enum VertexProcessingType {
    SOFTWARE_VP = 0,
    MIXED_VP = 1,
    HARDWARE_VP = 2,
    PURE_HARDWARE_VP = 3,
    // Widens the type to 32 bits, so callers may pass and test values outside the four.
    VERTEX_PROCESSING_FORCE_DWORD = 0x7fffffff,
};

// The application's veto per vertex processing type; true accepts.
typedef bool (*VertexProcessingFilter)(const D3DCAPS9* caps, VertexProcessingType type,
                                       D3DFORMAT backBufferFormat);

typedef D3DDISPLAYMODE DisplayModeRecord;

struct AdapterRecord {
    UINT adapterOrdinal;
    D3DADAPTER_IDENTIFIER9 identity;
    CItemArray* modes;        // DisplayModeRecord values, sorted by modeOrder
    CItemArray* deviceKinds;  // DeviceKindRecord pointers, in the order HAL, SW, REF
};

struct DeviceKindRecord {
    UINT adapterOrdinal;
    D3DDEVTYPE deviceType;
    D3DCAPS9 caps;
    CItemArray* combos;  // DeviceCombo pointers, in enumeration order
};

struct DepthMsConflict {
    D3DFORMAT depthStencil;
    D3DMULTISAMPLE_TYPE multisample;
};

// One usable combination of adapter format, back-buffer format and presentation, with the
// lists the user and the start-up choice pick from.
struct DeviceCombo {
    UINT adapterOrdinal;
    D3DDEVTYPE deviceType;
    D3DFORMAT adapterFormat;
    D3DFORMAT backBufferFormat;
    bool windowed;
    CItemArray* depthStencilChoices;        // D3DFORMAT
    CItemArray* multisampleChoices;         // D3DMULTISAMPLE_TYPE
    CItemArray* qualityLevelCounts;         // UINT, per entry of multisampleChoices
    CItemArray* depthMultisampleConflicts;  // DepthMsConflict
    CItemArray* vertexProcessingChoices;    // VertexProcessingType, best first
    CItemArray* intervalChoices;            // UINT present intervals
};

