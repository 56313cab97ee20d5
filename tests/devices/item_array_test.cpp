/*
 * Exercises a growable array of fixed-size untyped items through append, lookup, membership and
 * reset. The constructor's flag picks between storing the caller's pointers and copying item
 * bytes, which also decides what membership compares.
 */
#include <gtest/gtest.h>

#include "item_array.h"

#include <cstdint>

namespace {

TEST(ItemArray, GrowsBy16ThenDoublesKeepingOrder)
{
    CItemArray values(false, sizeof(uint32_t));
    EXPECT_EQ(values.capacityInItems(), 0u);
    for (uint32_t i = 0; i < 16; i++)
        ASSERT_EQ(values.append(&i), S_OK);
    EXPECT_EQ(values.capacityInItems(), 16u);
    uint32_t next = 16;
    // The seventeenth item exceeds the capacity of 16, so storage doubles to 32 and the earlier
    // items must survive the move.
    ASSERT_EQ(values.append(&next), S_OK);
    EXPECT_EQ(values.capacityInItems(), 32u);
    ASSERT_EQ(values.size(), 17u);
    for (uint32_t i = 0; i < 17; i++)
        EXPECT_EQ(*(uint32_t*)values.itemAt(i), i);
}

TEST(ItemArray, PointerModeStoresPointersOfPointerSize)
{
    // Pointer mode overrides the size passed here: 3 gives way to sizeof(void*).
    CItemArray pointers(true, 3);
    EXPECT_EQ(pointers.itemSizeInBytes(), sizeof(void*));
    int a = 7, b = 7;
    ASSERT_EQ(pointers.append(&a), S_OK);
    EXPECT_EQ(pointers.itemAt(0), &a);
    EXPECT_TRUE(pointers.holds(&a));
    EXPECT_FALSE(pointers.holds(&b));  // equal contents, different object
}

TEST(ItemArray, ValueModeHoldsComparesBytes)
{
    struct Pair { int32_t depth, samples; };
    CItemArray pairs(false, sizeof(Pair));
    Pair probe = {75, 4};
    EXPECT_FALSE(pairs.holds(&probe));
    // A separate object with the same bytes as probe, so a match can only come from comparing
    // contents.
    Pair stored = {75, 4};
    ASSERT_EQ(pairs.append(&stored), S_OK);
    EXPECT_TRUE(pairs.holds(&probe));
    probe.samples = 2;
    EXPECT_FALSE(pairs.holds(&probe));
}

TEST(ItemArray, ZeroItemSizeRefusesAppend)
{
    CItemArray empty(false, 0);
    int item = 1;
    EXPECT_EQ(empty.append(&item), E_FAIL);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(ItemArray, ResetKeepsStorage)
{
    CItemArray values(false, sizeof(int));
    int one = 1, two = 2;
    values.append(&one);
    void* storage = values.itemAt(0);
    values.reset();
    EXPECT_EQ(values.size(), 0u);
    EXPECT_FALSE(values.holds(&one));
    values.append(&two);
    // The same address shows that reset drops the count but keeps the buffer.
    EXPECT_EQ(values.itemAt(0), storage);
    EXPECT_EQ(values.capacityInItems(), 16u);
    EXPECT_EQ(*(int*)values.itemAt(0), 2);
}

}  // namespace
