// Test hooks: a dialog made from a resource template without the modal loop, so a test can
// run its queue a step at a time and read the controls back between steps.
#pragma once

#include <windows.h>

namespace glow::user {

// The dialog window (shown, with its first focus), or null as DialogBoxParamA would fail.
HWND createDialogFromResource(LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam);
// Runs the posted messages through the dialog's keyboard rules and procedures until the
// queue is empty (the input script is not played).
void runDialogQueue(HWND dialog);
// Whether EndDialog was called on the dialog, and with what result.
bool dialogEnded(HWND dialog, INT_PTR* result);

}  // namespace glow::user
