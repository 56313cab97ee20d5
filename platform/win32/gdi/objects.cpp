/*
 * Keeps GDI objects in an array of slots and hands out 64-bit handles made of slot index, kind and
 * generation. Lookups go through slotOf, which refuses a handle unless all of these agree with an
 * occupied slot. remove raises the slot's generation, so an old handle stops resolving even after
 * add reuses the slot. The table does not lock: callers hold gdiMutex while they look up an object
 * and use the pointer. liveObjectCount takes that non-recursive mutex itself, so it must be called
 * without it.
 */
#include "win32/gdi/objects.h"

#include "win32/gdi/gdi_object_count.h"

namespace glow::gdi {
namespace {

// Handle layout: tag (8 bits) | kind (8) | generation (16) | slot (32). User-space pointers
// never have the top byte set, so no heap address is mistaken for a GDI handle.
constexpr uint64_t kTag = 0x6Dull << 56;

// A Bitmap (kind 2) of generation 1 in slot 5 becomes 0x6D02000100000005.
uint64_t encode(ObjectKind kind, uint16_t generation, uint32_t slot)
{
    return kTag | (uint64_t(kind) << 48) | (uint64_t(generation) << 32) | slot;
}

}  // namespace

void* ObjectTable::add(ObjectKind kind, std::unique_ptr<GdiObject> object)
{
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    // The reference is taken after any growth, which moves the slots. The objects themselves stay
    // put behind their unique_ptr, so pointers from find survive an add.
    Slot& slot = slots_[index];
    slot.kind = kind;
    slot.object = std::move(object);
    return reinterpret_cast<void*>(encode(kind, slot.generation, index));
}

const ObjectTable::Slot* ObjectTable::slotOf(const void* handle) const
{
    const auto value = reinterpret_cast<uint64_t>(handle);
    if ((value & (0xFFull << 56)) != kTag) return nullptr;
    const auto index = static_cast<uint32_t>(value);
    const auto generation = static_cast<uint16_t>(value >> 32);
    const auto kind = static_cast<ObjectKind>((value >> 48) & 0xFF);
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    if (!slot.object || slot.generation != generation || slot.kind != kind) return nullptr;
    return &slot;
}

GdiObject* ObjectTable::find(const void* handle, ObjectKind kind) const
{
    const Slot* slot = slotOf(handle);
    return slot && slot->kind == kind ? slot->object.get() : nullptr;
}

ObjectKind ObjectTable::kindOf(const void* handle) const
{
    const Slot* slot = slotOf(handle);
    return slot ? slot->kind : ObjectKind{};
}

void ObjectTable::remove(const void* handle)
{
    const Slot* found = slotOf(handle);
    if (!found) return;
    // slotOf returns a const slot, so its distance from the start of the array gives the index,
    // used both to reach the writable slot and to put it on the free list.
    const auto index = static_cast<uint32_t>(found - slots_.data());
    Slot& slot = slots_[index];
    slot.object.reset();
    // Skip generation 0 so an all-zero-looking handle never becomes valid again.
    if (++slot.generation == 0) slot.generation = 1;
    freeSlots_.push_back(index);
}

std::size_t ObjectTable::liveCount() const
{
    std::size_t count = 0;
    for (const Slot& slot : slots_)
        if (slot.object && !slot.object->stock) ++count;
    return count;
}

std::mutex& gdiMutex()
{
    static std::mutex mutex;
    return mutex;
}

ObjectTable& objectTable()
{
    static ObjectTable table;
    return table;
}

std::size_t liveObjectCount()
{
    std::lock_guard lock(gdiMutex());
    return objectTable().liveCount();
}

}  // namespace glow::gdi
