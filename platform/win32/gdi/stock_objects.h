// The stock objects: made on first use, never deleted, not counted as live objects.
#pragma once

namespace glow::gdi {

// The stock object with that id, or null for an id that is not offered (the caller holds the
// lock and logs).
void* stockObject(int id);

}  // namespace glow::gdi
