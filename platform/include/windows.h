// The Win32 interface the program is written against. Each part lives in its own header.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "unknwn.h"
#if __has_include("winbase.h")
#include "winbase.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
#if __has_include("wingdi.h")
#include "wingdi.h"
#endif
#if __has_include("winreg.h")
#include "winreg.h"
#endif
