// The selection cascade of the settings dialog: each handler stores its list's choice into
// the active variant of the working settings, refills the list below from the catalogue and
// selects the matching item (or the first), which posts the next handler's notification.
#include "settings_dialog.h"

#include "resource.h"

namespace {

// Puts a size into one item value, height in the upper 16 bits and width in the lower: 640 by 480
// becomes 480 * 65536 + 640 = 31457920. onResolutionSelected takes it apart again, so both must
// keep the same layout.
LONG_PTR packedSize(UINT width, UINT height) { return (LONG_PTR)((height & 0xFFFF) << 16 | (width & 0xFFFF)); }

// The buffer must hold at least 50 characters, the limit given to the copy. A rate of 0 stands for
// the default rate and is not shown as a number.
void rateText(char* buffer, UINT refreshRate)
{
    if (refreshRate == 0)
        lstrcpynA(buffer, "Default Rate", 50);
    else
        wsprintfA(buffer, "%d Hz", refreshRate);
}

// The lists hold untyped pointers, so the cast is right only for a device kind's combos.
DeviceCombo* comboAt(DeviceKindRecord* deviceKind, UINT index)
{
    return (DeviceCombo*)deviceKind->combos->itemAt(index);
}

}  // namespace

void CSettingsDialog::onAdapterSelected()
{
    AdapterRecord* adapter = (AdapterRecord*)listSelectedData(CTL_ADAPTER);
    if (adapter == NULL)
        return;
    // Stored before the device list is refilled, so the handlers that follow work with the new
    // adapter.
    workingSettings.activeChoice().adapter = adapter;
    listReset(CTL_DEVICE_TYPE);
    for (UINT i = 0; i < adapter->deviceKinds->size(); i++) {
        DeviceKindRecord* deviceKind = (DeviceKindRecord*)adapter->deviceKinds->itemAt(i);
        // The item carries the record's address, which onDeviceSelected casts back; the records
        // must therefore outlive the list's contents.
        listAppend(CTL_DEVICE_TYPE, (LONG_PTR)deviceKind, deviceTypeName(deviceKind->deviceType));
        // Compared by device type and not by record, because another adapter has its own records.
        // A HAL choice thus survives a change of adapter.
        if (deviceKind->deviceType == workingSettings.activeDeviceType())
            listSelectByData(CTL_DEVICE_TYPE, (LONG_PTR)deviceKind);
    }
    listSelectFirstIfNone(CTL_DEVICE_TYPE);
}

void CSettingsDialog::onDeviceSelected()
{
    DeviceKindRecord* deviceKind = (DeviceKindRecord*)listSelectedData(CTL_DEVICE_TYPE);
    if (deviceKind == NULL)
        return;
    workingSettings.activeChoice().deviceKind = deviceKind;
    // One combo of a kind is enough to offer that presentation; the loop looks at all of them to
    // settle both flags.
    bool windowedCapable = false, fullscreenCapable = false;
    for (UINT i = 0; i < deviceKind->combos->size(); i++) {
        if (comboAt(deviceKind, i)->windowed)
            windowedCapable = true;
        else
            fullscreenCapable = true;
    }
    EnableWindow(GetDlgItem(dialogWindow, CTL_WINDOWED), windowedCapable);
    EnableWindow(GetDlgItem(dialogWindow, CTL_FULL_SCREEN), fullscreenCapable);
    // Windowed stays chosen only if the device can do it; otherwise the dialog falls back to full
    // screen.
    if (workingSettings.windowed && windowedCapable)
        CheckRadioButton(dialogWindow, CTL_WINDOWED, CTL_FULL_SCREEN, CTL_WINDOWED);
    else
        CheckRadioButton(dialogWindow, CTL_WINDOWED, CTL_FULL_SCREEN, CTL_FULL_SCREEN);
    // Called directly, so the lists below are refilled for the new device even if the radio
    // buttons did not change.
    onPresentationSelected();
}

// Stores the choice between windowed and full screen, and copies adapter and device into that
// variant, since the earlier handlers may have written them to the other one.
void CSettingsDialog::onPresentationSelected()
{
    AdapterRecord* adapter = (AdapterRecord*)listSelectedData(CTL_ADAPTER);
    DeviceKindRecord* deviceKind = (DeviceKindRecord*)listSelectedData(CTL_DEVICE_TYPE);
    if (adapter == NULL || deviceKind == NULL)
        return;
    if (IsDlgButtonChecked(dialogWindow, CTL_WINDOWED)) {
        workingSettings.windowed = true;
        workingSettings.windowedChoice.adapter = adapter;
        workingSettings.windowedChoice.deviceKind = deviceKind;
        // A window runs in the desktop's mode, so format, size and rate each get a single fixed
        // entry, and the stored mode is only read here.
        const DisplayModeRecord& desktop = workingSettings.windowedChoice.mode;
        listReset(CTL_DISPLAY_FORMAT);
        listSetSole(CTL_DISPLAY_FORMAT, desktop.Format, formatName(desktop.Format, true));
        char text[50];
        wsprintfA(text, "%d by %d", desktop.Width, desktop.Height);
        listReset(CTL_RESOLUTION);
        listSetSole(CTL_RESOLUTION, packedSize(desktop.Width, desktop.Height), text);
        rateText(text, desktop.RefreshRate);
        listReset(CTL_REFRESH_RATE);
        listSetSole(CTL_REFRESH_RATE, desktop.RefreshRate, text);
        return;
    }
    // Set before the format list is filled, because the later handlers test this flag to pick the
    // variant they work on.
    workingSettings.windowed = false;
    workingSettings.fullscreenChoice.adapter = adapter;
    workingSettings.fullscreenChoice.deviceKind = deviceKind;
    fillFullscreenFormats(deviceKind);
    // In full screen these three are real choices, so they are made usable whatever state they
    // were left in.
    EnableWindow(GetDlgItem(dialogWindow, CTL_DISPLAY_FORMAT), TRUE);
    EnableWindow(GetDlgItem(dialogWindow, CTL_RESOLUTION), TRUE);
    EnableWindow(GetDlgItem(dialogWindow, CTL_REFRESH_RATE), TRUE);
}

// Every adapter format of the device's combos once, windowed or not.
void CSettingsDialog::fillFullscreenFormats(DeviceKindRecord* deviceKind)
{
    listReset(CTL_DISPLAY_FORMAT);
    for (UINT i = 0; i < deviceKind->combos->size(); i++) {
        D3DFORMAT format = comboAt(deviceKind, i)->adapterFormat;
        // Several combos can share an adapter format and differ only in back buffer or
        // presentation, so a format whose name is already listed is skipped.
        if (listHasText(CTL_DISPLAY_FORMAT, formatName(format, true)))
            continue;
        listAppend(CTL_DISPLAY_FORMAT, format, formatName(format, true));
        if (format == workingSettings.fullscreenChoice.mode.Format)
            listSelectByData(CTL_DISPLAY_FORMAT, format);
    }
    listSelectFirstIfNone(CTL_DISPLAY_FORMAT);
}

void CSettingsDialog::onDisplayFormatSelected()
{
    // In a window the mode is fixed, so only the back buffer formats are refilled.
    if (!IsDlgButtonChecked(dialogWindow, CTL_WINDOWED)) {
        AdapterRecord* adapter = (AdapterRecord*)listSelectedData(CTL_ADAPTER);
        D3DFORMAT format = (D3DFORMAT)listSelectedData(CTL_DISPLAY_FORMAT);
        // Must be stored before fillBackBufferFormats runs, since that reads the format from the
        // settings and not from the list.
        workingSettings.fullscreenChoice.mode.Format = format;
        if (adapter != NULL)
            fillResolutions(adapter, format);
    }
    DeviceKindRecord* deviceKind = (DeviceKindRecord*)listSelectedData(CTL_DEVICE_TYPE);
    if (deviceKind == NULL)
        return;
    fillBackBufferFormats(deviceKind);
}

void CSettingsDialog::fillResolutions(AdapterRecord* adapter, D3DFORMAT format)
{
    // Only the format has been replaced so far, so width and height still hold the earlier choice
    // and the same size is selected again if the new format offers it.
    const DisplayModeRecord& current = workingSettings.fullscreenChoice.mode;
    listReset(CTL_RESOLUTION);
    for (UINT i = 0; i < adapter->modes->size(); i++) {
        DisplayModeRecord* mode = (DisplayModeRecord*)adapter->modes->itemAt(i);
        if (mode->Format != format)
            continue;
        char text[50];
        wsprintfA(text, "%d by %d", mode->Width, mode->Height);
        // The modes repeat a size for each refresh rate: 800 by 600 at 60 and at 75 Hz gives one
        // entry here and two in the rate list.
        if (listHasText(CTL_RESOLUTION, text))
            continue;
        listAppend(CTL_RESOLUTION, packedSize(mode->Width, mode->Height), text);
        if (mode->Width == current.Width && mode->Height == current.Height)
            listSelectByData(CTL_RESOLUTION, packedSize(mode->Width, mode->Height));
    }
    listSelectFirstIfNone(CTL_RESOLUTION);
}

void CSettingsDialog::fillBackBufferFormats(DeviceKindRecord* deviceKind)
{
    D3DFORMAT adapterFormat = workingSettings.activeMode().Format;
    listReset(CTL_BACK_BUFFER_FORMAT);
    for (UINT i = 0; i < deviceKind->combos->size(); i++) {
        DeviceCombo* combo = comboAt(deviceKind, i);
        // A combo counts only if it fits both the presentation and the adapter format now in
        // force.
        if (combo->windowed != workingSettings.windowed || combo->adapterFormat != adapterFormat)
            continue;
        if (listHasText(CTL_BACK_BUFFER_FORMAT, formatName(combo->backBufferFormat, true)))
            continue;
        listAppend(CTL_BACK_BUFFER_FORMAT, combo->backBufferFormat, formatName(combo->backBufferFormat, true));
        // Until a combo has been chosen there is no earlier back buffer format to compare with, so
        // the null test comes first.
        if (workingSettings.activeCombo() != NULL && combo->backBufferFormat == workingSettings.activeBackBufferFormat())
            listSelectByData(CTL_BACK_BUFFER_FORMAT, combo->backBufferFormat);
    }
    listSelectFirstIfNone(CTL_BACK_BUFFER_FORMAT);
}

void CSettingsDialog::onResolutionSelected()
{
    if (workingSettings.windowed)
        return;
    AdapterRecord* adapter = (AdapterRecord*)listSelectedData(CTL_ADAPTER);
    if (adapter == NULL)
        return;
    LONG_PTR size = listSelectedData(CTL_RESOLUTION);
    DisplayModeRecord& chosen = workingSettings.fullscreenChoice.mode;
    // Undoes packedSize: 31457920 gives 640 from the lower half and 480 from the upper.
    chosen.Width = (UINT)(size & 0xFFFF);
    chosen.Height = (UINT)((size >> 16) & 0xFFFF);
    D3DFORMAT format = (D3DFORMAT)listSelectedData(CTL_DISPLAY_FORMAT);
    listReset(CTL_REFRESH_RATE);
    for (UINT i = 0; i < adapter->modes->size(); i++) {
        DisplayModeRecord* mode = (DisplayModeRecord*)adapter->modes->itemAt(i);
        // The chosen size is already stored at this point, so the filter works on the new size,
        // while the refresh rate is still the earlier one and can be matched below.
        if (mode->Format != format || mode->Width != chosen.Width || mode->Height != chosen.Height)
            continue;
        char text[50];
        rateText(text, mode->RefreshRate);
        if (listHasText(CTL_REFRESH_RATE, text))
            continue;
        listAppend(CTL_REFRESH_RATE, mode->RefreshRate, text);
        if (mode->RefreshRate == chosen.RefreshRate)
            listSelectByData(CTL_REFRESH_RATE, mode->RefreshRate);
    }
    listSelectFirstIfNone(CTL_REFRESH_RATE);
}

void CSettingsDialog::onRefreshRateSelected()
{
    // In a window the rate belongs to the desktop and is left alone.
    if (!workingSettings.windowed)
        workingSettings.fullscreenChoice.mode.RefreshRate = (UINT)listSelectedData(CTL_REFRESH_RATE);
}

void CSettingsDialog::onBackBufferFormatSelected()
{
    DeviceKindRecord* deviceKind = (DeviceKindRecord*)listSelectedData(CTL_DEVICE_TYPE);
    D3DFORMAT adapterFormat = (D3DFORMAT)listSelectedData(CTL_DISPLAY_FORMAT);
    D3DFORMAT backBufferFormat = (D3DFORMAT)listSelectedData(CTL_BACK_BUFFER_FORMAT);
    if (deviceKind == NULL)
        return;
    // The first combo that agrees in presentation, adapter format and back buffer format wins; the
    // loop condition ends the search there.
    DeviceCombo* match = NULL;
    for (UINT i = 0; i < deviceKind->combos->size() && match == NULL; i++) {
        DeviceCombo* combo = comboAt(deviceKind, i);
        if (combo->windowed == workingSettings.windowed && combo->adapterFormat == adapterFormat &&
            combo->backBufferFormat == backBufferFormat)
            match = combo;
    }
    // Without a match the earlier combo and the lists that depend on it stay as they are.
    if (match == NULL)
        return;
    // Stored before the refills, since onDepthStencilSelected and onMultisampleSelected read their
    // choices from the active combo.
    workingSettings.activeChoice().combo = match;

    listReset(CTL_DEPTH_STENCIL);
    if (catalog->wantsDepthBuffer) {
        for (UINT i = 0; i < match->depthStencilChoices->size(); i++) {
            // The choice lists hold the addresses of values, so each item is read through its
            // pointer.
            D3DFORMAT format = *(D3DFORMAT*)match->depthStencilChoices->itemAt(i);
            listAppend(CTL_DEPTH_STENCIL, format, formatName(format, true));
            if (format == workingSettings.activeDepthStencil())
                listSelectByData(CTL_DEPTH_STENCIL, format);
        }
        listSelectFirstIfNone(CTL_DEPTH_STENCIL);
    } else {
        // Without a depth buffer the list shows one disabled entry. Its value 0 is never stored,
        // because onDepthStencilSelected saves a format only when a depth buffer is wanted.
        EnableWindow(GetDlgItem(dialogWindow, CTL_DEPTH_STENCIL), FALSE);
        listAppend(CTL_DEPTH_STENCIL, 0, "(not used)");
        listSelectByIndex(CTL_DEPTH_STENCIL, 0);
    }

    // Vertex processing and present interval depend only on the combo, so both are refilled here
    // and not further down the cascade.
    listReset(CTL_VERTEX_PROCESSING);
    for (UINT i = 0; i < match->vertexProcessingChoices->size(); i++) {
        VertexProcessingType type = *(VertexProcessingType*)match->vertexProcessingChoices->itemAt(i);
        listAppend(CTL_VERTEX_PROCESSING, type, vertexProcessingTypeName(type));
        if (type == workingSettings.activeVertexProcessing())
            listSelectByData(CTL_VERTEX_PROCESSING, type);
    }
    listSelectFirstIfNone(CTL_VERTEX_PROCESSING);

    listReset(CTL_PRESENT_INTERVAL);
    for (UINT i = 0; i < match->intervalChoices->size(); i++) {
        UINT interval = *(UINT*)match->intervalChoices->itemAt(i);
        listAppend(CTL_PRESENT_INTERVAL, interval, presentIntervalName(interval));
        if (interval == workingSettings.activeInterval())
            listSelectByData(CTL_PRESENT_INTERVAL, interval);
    }
    listSelectFirstIfNone(CTL_PRESENT_INTERVAL);
}

void CSettingsDialog::onDepthStencilSelected()
{
    D3DFORMAT depthStencil = (D3DFORMAT)listSelectedData(CTL_DEPTH_STENCIL);
    if (catalog->wantsDepthBuffer)
        workingSettings.chooseDepthStencil(depthStencil);
    DeviceCombo* combo = workingSettings.activeCombo();
    if (combo == NULL)
        return;
    listReset(CTL_MULTISAMPLE_TYPE);
    for (UINT i = 0; i < combo->multisampleChoices->size(); i++) {
        D3DMULTISAMPLE_TYPE type = *(D3DMULTISAMPLE_TYPE*)combo->multisampleChoices->itemAt(i);
        bool conflict = false;
        // A sample type is dropped if the combo lists it as clashing with the chosen depth format.
        // Without a depth buffer the loop does not run and every type is offered.
        for (UINT j = 0; j < combo->depthMultisampleConflicts->size() && catalog->wantsDepthBuffer; j++) {
            DepthMsConflict* pair = (DepthMsConflict*)combo->depthMultisampleConflicts->itemAt(j);
            if (pair->depthStencil == depthStencil && pair->multisample == type)
                conflict = true;
        }
        if (conflict)
            continue;
        listAppend(CTL_MULTISAMPLE_TYPE, type, multisampleTypeName(type));
        if (type == workingSettings.activeMultisample())
            listSelectByData(CTL_MULTISAMPLE_TYPE, type);
    }
    listSelectFirstIfNone(CTL_MULTISAMPLE_TYPE);
}

void CSettingsDialog::onMultisampleSelected()
{
    D3DMULTISAMPLE_TYPE type = (D3DMULTISAMPLE_TYPE)listSelectedData(CTL_MULTISAMPLE_TYPE);
    workingSettings.chooseMultisample(type);
    DeviceCombo* combo = workingSettings.activeCombo();
    if (combo == NULL)
        return;
    // Stays 0 if the type is not among the combo's choices, which leaves the quality list empty.
    UINT levels = 0;
    for (UINT i = 0; i < combo->multisampleChoices->size(); i++)
        if (*(D3DMULTISAMPLE_TYPE*)combo->multisampleChoices->itemAt(i) == type) {
            // The two lists run in parallel: the count at index i belongs to the sample type at
            // index i, so they must be kept in the same order.
            levels = *(UINT*)combo->qualityLevelCounts->itemAt(i);
            break;
        }
    listReset(CTL_MULTISAMPLE_QUALITY);
    // The count is turned into levels that start at zero: 3 levels give the entries 0, 1 and 2.
    for (UINT quality = 0; quality < levels; quality++) {
        char text[50];
        wsprintfA(text, "%d", quality);
        listAppend(CTL_MULTISAMPLE_QUALITY, quality, text);
        if (quality == workingSettings.activeQuality())
            listSelectByData(CTL_MULTISAMPLE_QUALITY, quality);
    }
    listSelectFirstIfNone(CTL_MULTISAMPLE_QUALITY);
}

// An end of the cascade: the choice is stored and no other list depends on it. The same holds for
// vertex processing and the present interval below.
void CSettingsDialog::onQualitySelected()
{
    workingSettings.chooseQuality((UINT)listSelectedData(CTL_MULTISAMPLE_QUALITY));
}

void CSettingsDialog::onVertexProcessingSelected()
{
    workingSettings.chooseVertexProcessing((VertexProcessingType)listSelectedData(CTL_VERTEX_PROCESSING));
}

void CSettingsDialog::onIntervalSelected()
{
    workingSettings.chooseInterval((UINT)listSelectedData(CTL_PRESENT_INTERVAL));
}
