// A growable array for the device catalogue's lists. It either keeps pointers to objects that
// live elsewhere (and never frees them) or bytewise copies of fixed-size items.
#pragma once

#include <windows.h>

class CItemArray {
public:
    // In pointer mode the item size argument is ignored: items are pointers.
    CItemArray(bool pointerMode, UINT itemSize);
    ~CItemArray();

    // Pointer mode: `item` is the pointer to keep. Value mode: the address of itemSize bytes.
    HRESULT append(const void* item);
    // Pointer mode: the stored pointer. Value mode: the address of the stored copy, valid until
    // the next append. The index must be below size().
    void* itemAt(UINT index) const;
    UINT size() const { return itemCount; }
    // Forgets the items but keeps the storage for reuse.
    void reset() { itemCount = 0; }
    bool holds(const void* item) const;

    UINT itemSizeInBytes() const { return itemSize; }
    UINT capacityInItems() const { return capacity; }

private:
    CItemArray(const CItemArray&) = delete;
    CItemArray& operator=(const CItemArray&) = delete;

    HRESULT grow();

    BOOL pointerMode;
    BYTE* buffer;
    UINT itemSize;
    UINT itemCount;
    UINT capacity;
};
