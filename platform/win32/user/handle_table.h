// Handles of USER objects: a kind tag, a slot and a generation packed into 31 bits, so a
// handle fits the 32-bit fields Windows programs keep them in (GetClassLongA, LPARAM halves),
// a stale handle (slot reused) fails, and a menu handle passed as a window fails.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace glow::user {

enum class HandleKind : uint32_t { Window = 1, Menu = 2, Accelerator = 3, Cursor = 4 };

template <class T>
class HandleTable {
public:
    explicit HandleTable(HandleKind kind) : kind_(uint32_t(kind)) {}

    uintptr_t add(std::unique_ptr<T> object)
    {
        size_t index = 0;
        while (index < slots_.size() && slots_[index].object)
            ++index;
        if (index > 0xFFFF)
            return 0;
        if (index == slots_.size())
            slots_.push_back({});
        Slot& slot = slots_[index];
        slot.object = std::move(object);
        return encode(index, slot.generation);
    }

    T* find(uintptr_t handle) const
    {
        if ((handle >> 24) != kind_)
            return nullptr;
        size_t index = handle & 0xFFFF;
        uint32_t generation = (handle >> 16) & 0xFF;
        if (index >= slots_.size() || !slots_[index].object || slots_[index].generation != generation)
            return nullptr;
        return slots_[index].object.get();
    }

    // Frees the slot; the next object there gets a new generation.
    void remove(uintptr_t handle)
    {
        if (!find(handle))
            return;
        Slot& slot = slots_[handle & 0xFFFF];
        slot.object.reset();
        slot.generation = slot.generation % 0xFF + 1;
    }

    template <class F>
    void forEach(F&& visit) const
    {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object)
                visit(encode(i, slots_[i].generation), *slots_[i].object);
    }

private:
    struct Slot {
        std::unique_ptr<T> object;
        uint32_t generation = 1;
    };

    uintptr_t encode(size_t index, uint32_t generation) const
    {
        return (uintptr_t(kind_) << 24) | (uintptr_t(generation) << 16) | uintptr_t(index);
    }

    uint32_t kind_;
    std::vector<Slot> slots_;
};

}  // namespace glow::user
