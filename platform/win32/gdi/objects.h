// The GDI object table: every device context, bitmap, font and brush lives here and is
// reached through a handle that encodes its kind, slot and generation, so a stale, foreign
// or wrong-kind handle is refused instead of followed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace glow::gdi {

enum class ObjectKind : uint8_t { DeviceContext = 1, Bitmap, Font, Brush };

struct GdiObject {
    virtual ~GdiObject() = default;
    bool stock = false;       // stock objects are never deleted and are not counted
    int selectionCount = 0;   // how many device contexts have it selected
};

class ObjectTable {
public:
    void* add(ObjectKind kind, std::unique_ptr<GdiObject> object);
    GdiObject* find(const void* handle, ObjectKind kind) const;
    // The kind a live handle names, or 0 for anything else.
    ObjectKind kindOf(const void* handle) const;
    void remove(const void* handle);
    std::size_t liveCount() const;

    template <class T>
    T* find(const void* handle) const
    {
        return static_cast<T*>(find(handle, T::kKind));
    }

private:
    struct Slot {
        uint16_t generation = 1;
        ObjectKind kind{};
        std::unique_ptr<GdiObject> object;
    };
    const Slot* slotOf(const void* handle) const;

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
};

// GDI is called from the program thread and from the platform's own painters; one lock
// keeps the table and the objects consistent.
std::mutex& gdiMutex();
ObjectTable& objectTable();

}  // namespace glow::gdi
