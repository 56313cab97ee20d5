// The headless backend's script player, shared by its files.
#pragma once

#include "win32/backend/backend.h"

namespace glow::backend {

// Reads GLOW_SCRIPT (a file path, or the script text itself); false when it does not parse.
bool startHeadlessScript();
// Plays the script forward: delivers the next command, or, with mayWait, ends the wait that
// holds it up. False when the script has ended.
bool pumpHeadlessScript(bool mayWait);
// Counts a presented frame and writes a requested capture.
void framePresented(const uint32_t* pixels, int width, int height, int pitchBytes);
// An empty queue poll: one frame tick, one step of the virtual clock.
void headlessQueueFoundEmpty();
// Writes X8R8G8B8 pixels to a PNG file; false (logged) when the file cannot be written.
bool writePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitchBytes);

}  // namespace glow::backend
