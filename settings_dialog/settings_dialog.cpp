// The settings dialog's entry, its message dispatch and the list-control helpers.
#include "settings_dialog.h"

#include "media_search.h"
#include "resource.h"

// Runs a modal dialog whose lists depend on one another. The constructor records the object in
// this global, and the static procedure hands each message to it, because no object pointer
// travels through the dialog call. WM_INITDIALOG stores the window handle, which the list helpers
// all need, then fills and selects the adapter list. Selecting by program posts the same
// notification that a user's choice sends, so both reach the handlers through runListHandler.
CSettingsDialog* activeSettingsDialog = NULL;

CSettingsDialog::CSettingsDialog(CDeviceCatalog* catalogToList, const CDeviceSettings& settings)
    : dialogWindow(NULL), catalog(catalogToList), workingSettings(settings)
{
    activeSettingsDialog = this;
}

INT_PTR CSettingsDialog::runModal(HWND parent)
{
    return DialogBoxParamA(NULL, MAKEINTRESOURCEA(IDD_DEVICE_SETTINGS), parent, dialogProcedure, 0);
}

INT_PTR CALLBACK CSettingsDialog::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // FALSE leaves the message to the dialog manager's default handling.
    if (activeSettingsDialog == NULL)
        return FALSE;
    return activeSettingsDialog->handleDialogMessage(window, message, wParam, lParam);
}

INT_PTR CSettingsDialog::handleDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Must come before any list call: the helpers find their controls through dialogWindow,
        // which is NULL until now.
        dialogWindow = window;
        for (UINT i = 0; i < catalog->adapters->size(); i++) {
            AdapterRecord* adapter = (AdapterRecord*)catalog->adapters->itemAt(i);
            char description[512];
            copyTextBounded(description, adapter->identity.Description, 512);
            // The item carries the record's pointer, not a copy, so the catalogue's records must
            // outlive the list.
            listAppend(CTL_ADAPTER, (LONG_PTR)adapter, description);
            if (adapter->adapterOrdinal == workingSettings.activeAdapterOrdinal())
                listSelectByData(CTL_ADAPTER, (LONG_PTR)adapter);
        }
        // Covers settings whose adapter ordinal is not in the catalogue. With no adapters at all
        // nothing is selected or posted, so no list handler is started from here.
        listSelectFirstIfNone(CTL_ADAPTER);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    int id = LOWORD(wParam);
    // Tested before the notification code, since Esc and the close box also arrive as IDCANCEL.
    // The id becomes runModal's result.
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(window, id);
    } else if (id == CTL_WINDOWED || id == CTL_FULL_SCREEN) {
        onPresentationSelected();
    } else if (HIWORD(wParam) == CBN_SELCHANGE) {
        runListHandler(id);
    }
    return TRUE;
}

void CSettingsDialog::runListHandler(int id)
{
    switch (id) {
    case CTL_ADAPTER: onAdapterSelected(); break;
    case CTL_DEVICE_TYPE: onDeviceSelected(); break;
    case CTL_DISPLAY_FORMAT: onDisplayFormatSelected(); break;
    case CTL_RESOLUTION: onResolutionSelected(); break;
    case CTL_REFRESH_RATE: onRefreshRateSelected(); break;
    case CTL_BACK_BUFFER_FORMAT: onBackBufferFormatSelected(); break;
    case CTL_DEPTH_STENCIL: onDepthStencilSelected(); break;
    case CTL_MULTISAMPLE_TYPE: onMultisampleSelected(); break;
    case CTL_MULTISAMPLE_QUALITY: onQualitySelected(); break;
    case CTL_VERTEX_PROCESSING: onVertexProcessingSelected(); break;
    case CTL_PRESENT_INTERVAL: onIntervalSelected(); break;
    default: break;
    }
}

void CSettingsDialog::listAppend(int id, LONG_PTR data, const char* text)
{
    HWND list = GetDlgItem(dialogWindow, id);
    // The returned index is used rather than the item count, because a sorting list may insert the
    // text anywhere.
    LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)text);
    SendMessageA(list, CB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
}

// Selection by program posts the change notification CB_SETCURSEL does not send, so the
// list's handler runs later from the dialog's queue, in the order selections were made.
void CSettingsDialog::listSelectByData(int id, LONG_PTR data)
{
    HWND list = GetDlgItem(dialogWindow, id);
    int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        // Matches on item data, not text. The first match wins; without one the old selection
        // stays and nothing is posted.
        if ((LONG_PTR)SendMessageA(list, CB_GETITEMDATA, (WPARAM)i, 0) == data) {
            SendMessageA(list, CB_SETCURSEL, (WPARAM)i, 0);
            PostMessageA(dialogWindow, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)list);
            return;
        }
    }
}

void CSettingsDialog::listSelectByIndex(int id, int index)
{
    HWND list = GetDlgItem(dialogWindow, id);
    SendMessageA(list, CB_SETCURSEL, (WPARAM)index, 0);
    PostMessageA(dialogWindow, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)list);
}

// Returns 0 both for no selection and for an item whose data is 0; listHasSelection tells the two
// apart.
LONG_PTR CSettingsDialog::listSelectedData(int id)
{
    HWND list = GetDlgItem(dialogWindow, id);
    int index = (int)SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return 0;
    return (LONG_PTR)SendMessageA(list, CB_GETITEMDATA, (WPARAM)index, 0);
}

bool CSettingsDialog::listHasSelection(int id)
{
    return (int)SendMessageA(GetDlgItem(dialogWindow, id), CB_GETCURSEL, 0, 0) >= 0;
}

int CSettingsDialog::listItemCount(int id)
{
    return (int)SendMessageA(GetDlgItem(dialogWindow, id), CB_GETCOUNT, 0, 0);
}

// Also drops the selection, without notifying. A list disabled by listSetSole stays disabled.
void CSettingsDialog::listReset(int id)
{
    SendMessageA(GetDlgItem(dialogWindow, id), CB_RESETCONTENT, 0, 0);
}

// Case-sensitive; texts of 200 characters or more never match.
bool CSettingsDialog::listHasText(int id, const char* text)
{
    HWND list = GetDlgItem(dialogWindow, id);
    int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        // The length leaves out the terminator, so 199 characters just fit the buffer.
        // CB_GETLBTEXT takes no buffer size, so this check must come first.
        if ((int)SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= 200)
            continue;
        char item[200];
        SendMessageA(list, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        if (lstrcmpA(item, text) == 0)
            return true;
    }
    return false;
}

void CSettingsDialog::listSelectFirstIfNone(int id)
{
    if (!listHasSelection(id) && listItemCount(id) > 0)
        listSelectByIndex(id, 0);
}

// Expects an emptied list: it appends but selects index 0, which would be an older item otherwise.
// Disabling stops user changes, yet the posted notification still runs the handler.
void CSettingsDialog::listSetSole(int id, LONG_PTR data, const char* text)
{
    listAppend(id, data, text);
    listSelectByIndex(id, 0);
    EnableWindow(GetDlgItem(dialogWindow, id), FALSE);
}
