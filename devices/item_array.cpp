/*
 * Stores items back to back in one byte buffer, itemSize bytes apart. append calls grow when there
 * is no free slot, then fills the next one. itemAt reverses what append stored: in pointer mode it
 * reads the pointer out of the slot, otherwise it returns the slot's address, and holds compares
 * through it.
 */
#include "item_array.h"

#include <cstring>
#include <new>

CItemArray::CItemArray(bool pointerMode, UINT itemSize)
    : pointerMode(pointerMode ? TRUE : FALSE),
      buffer(nullptr),
      itemSize(pointerMode ? (UINT)sizeof(void*) : itemSize),
      itemCount(0),
      capacity(0)
{
}

CItemArray::~CItemArray()
{
    delete[] buffer;
}

// Doubles the storage (16 items the first time); on failure the array is left as it was.
HRESULT CItemArray::grow()
{
    UINT newCapacity = capacity == 0 ? 16 : capacity * 2;
    BYTE* newBuffer = new (std::nothrow) BYTE[(size_t)newCapacity * itemSize];
    if (newBuffer == nullptr)
        return E_OUTOFMEMORY;
    if (buffer != nullptr) {
        memcpy(newBuffer, buffer, (size_t)itemCount * itemSize);
        delete[] buffer;
    }
    buffer = newBuffer;
    capacity = newCapacity;
    return S_OK;
}

HRESULT CItemArray::append(const void* item)
{
    // With a zero size every item would land in the same slot.
    if (itemSize == 0)
        return E_FAIL;
    if (buffer == nullptr || itemCount + 1 > capacity) {
        HRESULT hr = grow();
        if (FAILED(hr))
            return hr;
    }
    BYTE* slot = buffer + (size_t)itemCount * itemSize;
    // Pointer mode stores the bytes of the pointer itself, hence the address of the parameter;
    // value mode copies the bytes it points to.
    if (pointerMode)
        memcpy(slot, &item, sizeof(item));
    else
        memcpy(slot, item, itemSize);
    itemCount++;
    return S_OK;
}

void* CItemArray::itemAt(UINT index) const
{
    BYTE* slot = buffer + (size_t)index * itemSize;
    if (!pointerMode)
        return slot;
    void* stored;
    memcpy(&stored, slot, sizeof(stored));
    return stored;
}

bool CItemArray::holds(const void* item) const
{
    for (UINT i = 0; i < itemCount; i++) {
        if (pointerMode) {
            if (itemAt(i) == item)
                return true;
        } else if (memcmp(itemAt(i), item, itemSize) == 0) {
            return true;
        }
    }
    return false;
}
