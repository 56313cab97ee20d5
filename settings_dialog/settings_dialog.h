// The modal "Direct3D Settings" dialog: edits a copy of the device settings through a
// cascade of dependent lists filled from the device catalogue, so every choice the user can
// confirm is one the catalogue found usable.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "device_catalog.h"
#include "display_names.h"

class CSettingsDialog {
public:
    CSettingsDialog(CDeviceCatalog* catalog, const CDeviceSettings& settings);

    // IDOK, IDCANCEL, or -1 when the dialog cannot be made.
    INT_PTR runModal(HWND parent);

    static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handleDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND dialogWindow;
    CDeviceCatalog* catalog;  // borrowed
    CDeviceSettings workingSettings;

private:
    // The cascade: each handler stores its list's choice and refills the lists below it.
    void onAdapterSelected();
    void onDeviceSelected();
    void onPresentationSelected();
    void onDisplayFormatSelected();
    void onResolutionSelected();
    void onRefreshRateSelected();
    void onBackBufferFormatSelected();
    void onDepthStencilSelected();
    void onMultisampleSelected();
    void onQualitySelected();
    void onVertexProcessingSelected();
    void onIntervalSelected();
    void runListHandler(int id);

    void fillFullscreenFormats(DeviceKindRecord* deviceKind);
    void fillResolutions(AdapterRecord* adapter, D3DFORMAT format);
    void fillBackBufferFormats(DeviceKindRecord* deviceKind);

    // List helpers over the control with the given id.
    void listAppend(int id, LONG_PTR data, const char* text);
    void listSelectByData(int id, LONG_PTR data);
    void listSelectByIndex(int id, int index);
    LONG_PTR listSelectedData(int id);
    bool listHasSelection(int id);
    int listItemCount(int id);
    void listReset(int id);
    bool listHasText(int id, const char* text);
    void listSelectFirstIfNone(int id);
    void listSetSole(int id, LONG_PTR data, const char* text);
};

// The dialog being run; its procedure forwards to it. One settings dialog exists at a time.
extern CSettingsDialog* activeSettingsDialog;
