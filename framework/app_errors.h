// The framework's own failure codes and how a failure is reported to the user.
#pragma once

#include <windows.h>

enum AppErrorCode : HRESULT {
    ErrDirect3DUnavailable = (HRESULT)0x82000001,
    ErrNoUsableDevice = (HRESULT)0x82000003,
    ErrDesktopModeUnusable = (HRESULT)0x82000004,
    ErrNoAcceleratedDevice = (HRESULT)0x82000005,
    ErrAcceleratorLacksFeatures = (HRESULT)0x82000006,
    ErrAcceleratorCannotWindow = (HRESULT)0x82000007,
    ErrWindowingBlockedByDesktop = (HRESULT)0x82000008,
    ErrFeaturesMissingOnDesktop = (HRESULT)0x82000009,
    ErrObjectsStillReferenced = (HRESULT)0x8200000A,
    ErrMediaMissing = (HRESULT)0x8200000B,
    ErrDeviceResetFailed = (HRESULT)0x8200000C,
    ErrReducedReferenceDevice = (HRESULT)0x8200000D,
};

// What happens after the message box: nothing, the application closes, or the device falls
// back to the reference rasterizer.
enum FailureSeverity {
    WarnOnly = 0,
    ExitApp = 1,
    SwitchToReference = 2,
};

// The message shown for a code; unknown codes get the generic message.
const char* failureMessage(HRESULT code);

// Set by the first fatal report; every later report stays silent.
extern bool fatalReported;
