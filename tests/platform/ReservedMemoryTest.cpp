#include "platform/ReservedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>

// Room for a long recording: reserved at once, made usable piece by piece without moving, zero where
// nothing was written, and never usable past what was reserved.
TEST (ReservedMemory, GrowsInPlaceWithinItsReservation)
{
    constexpr size_t reserved = size_t (1) << 30;
    ReservedMemory memory (reserved);
    ASSERT_TRUE (memory.isValid());
    EXPECT_GE (memory.getReservedBytes(), reserved);
    EXPECT_EQ (memory.getUsableBytes(), 0u);

    auto* data = static_cast<std::uint8_t*> (memory.getData());
    ASSERT_TRUE (memory.makeUsable (1000));
    EXPECT_GE (memory.getUsableBytes(), 1000u);
    data[999] = 7;

    ASSERT_TRUE (memory.makeUsable (64 << 20));
    EXPECT_EQ (memory.getData(), data);
    EXPECT_EQ (data[999], 7);
    EXPECT_EQ (data[(64 << 20) - 1], 0);
    data[(64 << 20) - 1] = 9;

    EXPECT_TRUE (memory.makeUsable (10)); // already usable
    EXPECT_FALSE (memory.makeUsable (memory.getReservedBytes() + 1));
    EXPECT_EQ (memory.getUsableBytes(), size_t (64 << 20));
    EXPECT_EQ (data[(64 << 20) - 1], 9);

    EXPECT_FALSE (ReservedMemory (0).isValid());
}
