// Test hook: every MessageBoxA call is recorded, so tests can read what the user was told.
#pragma once

#include <windef.h>

#include <string>
#include <vector>

namespace glow::user {

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;       // the MB_ flags as passed
    int answer;      // the button the call returned
};

std::vector<MessageBoxCall> recordedMessageBoxes();
void clearRecordedMessageBoxes();

}  // namespace glow::user
