// Test hook: puts the message queue back to its start state between tests.
#pragma once

namespace glow::user {

// Empties the posted messages and clears a pending quit.
void resetQueue();

}  // namespace glow::user
