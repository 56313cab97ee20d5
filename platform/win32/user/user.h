// What USER offers the rest of the platform beyond the Win32 calls in <winuser.h>: the
// hooks tests use to put the message queue back to its start, to run a dialog from its
// resource a step at a time, and to read what each message box said.
#pragma once

#include "win32/user/dialog_test_hooks.h"
#include "win32/user/message_box_record.h"
#include "win32/user/user_test_hooks.h"
