// The headless input script: commands separated by newlines or ';'.
//   wait 10f | wait 1.5s                  frames (turns of the program's loop) / seconds of the clock
//   key down|up|press [alt+|ctrl+|shift+]<VK name>   e.g. key press alt+RETURN, key down LEFT
//   move X Y | resize W H                 a frame drag (resize gives the new client size)
//   drag begin ... drag end               one drag through every move/resize between: the
//                                         window's size-move loop runs from the first step
//                                         to the end; only move, resize, wait and capture
//                                         can come inside (no frames come during a drag, so
//                                         wait there in seconds)
//   minimize | maximize | restore
//   focus lost|gained
//   close                                 the close box
//   menu <command id>                     a menu item chosen with the mouse
//   capture <file.png>                    writes the next presented frame
// '#' starts a comment that runs to the end of the line. Parsing stops at the first bad
// command; the error names its line.
#pragma once

#include "win32/backend/backend.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glow::backend {

enum class StepKind {
    WaitFrames, WaitSeconds, Key, Move, Resize, DragBegin, DragEnd, Minimize, Maximize, Restore,
    FocusLost, FocusGained, Close, Menu, Capture
};
enum class KeyAction { Down, Up, Press };

struct ScriptStep {
    StepKind kind;
    int line = 0;          // 1-based line of the script text
    std::string text;      // the command as written, for messages
    uint64_t frames = 0;   // WaitFrames
    double seconds = 0.0;  // WaitSeconds
    KeyAction action = KeyAction::Press;
    UINT virtualKey = 0;
    KeyModifiers modifiers;
    int x = 0, y = 0;      // Move: top-left; Resize: client width and height
    UINT commandId = 0;    // Menu
    std::string path;      // Capture
};

struct ScriptParse {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the whole text parsed
    int errorLine = 0;
    bool ok() const { return error.empty(); }
};

ScriptParse parseScript(std::string_view text);

// The virtual key of a name: "ESCAPE", "RETURN", "F2", "LEFT", "A", "7", "SPACE" ...
// (the VK_ names without the prefix, any letter case).
std::optional<UINT> virtualKeyFromName(std::string_view name);

// Replaces the script the headless backend plays (tests; GLOW_SCRIPT at start).
void playScript(std::vector<ScriptStep> steps);
// Steps not yet played.
size_t pendingScriptSteps();

}  // namespace glow::backend
