#include "framework/BarBufferExchange.h"

#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/JuceTest.h"

using namespace rivetta::test;

namespace
{
class BarExchange : public JuceTest
{
protected:
    static std::unique_ptr<BarBufferExchange::Buffers> make (int length)
    {
        auto made = std::make_unique<BarBufferExchange::Buffers>();
        made->bar.setSize (2, length);
        made->bar.clear();
        made->workCapacity = 2 * length;
        return made;
    }

    BarBufferExchange exchange { make, 1000 };
    AudioThreadRunner audio;

    // One block's acquire on the audio thread; answers the bar length it got and whether it was new.
    std::pair<int, bool> block (int length)
    {
        std::pair<int, bool> got;
        audio.run ([&] {
            bool isNew = false;
            got.first = exchange.acquire (length, isNew).bar.getNumSamples();
            got.second = isNew;
        });
        return got;
    }
};
} // namespace

TEST_F (BarExchange, ANewLengthIsMadeOnTheMessageThreadAndSwappedInByABlock)
{
    EXPECT_EQ (block (1000), std::make_pair (1000, false));

    // the block goes on with the bar it has until the new one is there
    EXPECT_EQ (block (2000), std::make_pair (1000, false));
    EXPECT_EQ (exchange.getPublishedBar().getNumSamples(), 1000);

    ASSERT_TRUE (pumpUntil ([&] { return exchange.getNumBuffersAlive() == 2; }));
    EXPECT_EQ (block (2000), std::make_pair (2000, true));
    EXPECT_EQ (block (2000), std::make_pair (2000, false));
    EXPECT_EQ (exchange.getPublishedBar().getNumSamples(), 2000);
    EXPECT_EQ (exchange.current().workCapacity, 4000);

    // the bar swapped out is deleted on the message thread
    EXPECT_TRUE (pumpUntil ([&] { return exchange.getNumBuffersAlive() == 1; }));
}

TEST_F (BarExchange, ALengthThatPassedBeforeItsSwapIsDroppedForTheNewest)
{
    block (2000);
    ASSERT_TRUE (pumpUntil ([&] { return exchange.getNumBuffersAlive() == 2; }));

    // made for 2000, but the tempo moved on
    EXPECT_EQ (block (3000), std::make_pair (1000, false));
    ASSERT_TRUE (pumpUntil ([&] {
        const auto got = block (3000);
        return got.first == 3000 && got.second;
    }));
    EXPECT_TRUE (pumpUntil ([&] { return exchange.getNumBuffersAlive() == 1; }));
}

TEST_F (BarExchange, BlocksAllocateNothingAcrossASwap)
{
    long allocations = 0;
    const auto counted = [&] (int length) {
        audio.run ([&] {
            const AllocationCounter::ScopedCount counter;
            bool isNew = false;
            exchange.acquire (length, isNew);
            allocations += counter.count();
        });
    };

    counted (5000);
    ASSERT_TRUE (pumpUntil ([&] {
        counted (5000);
        return exchange.getPublishedBar().getNumSamples() == 5000;
    }));
    counted (5000);
    EXPECT_EQ (allocations, 0);
}

TEST_F (BarExchange, PrepareReplacesTheBarAtOnce)
{
    EXPECT_FALSE (exchange.prepare (1000));
    EXPECT_TRUE (exchange.prepare (1000, true));
    EXPECT_TRUE (exchange.prepare (4000));
    EXPECT_EQ (exchange.getPublishedBar().getNumSamples(), 4000);
    EXPECT_EQ (exchange.getNumBuffersAlive(), 1) << "on the message thread the old ones go at once";

    // a bar asked for by a block, then overtaken by a prepare
    block (6000);
    ASSERT_TRUE (pumpUntil ([&] { return exchange.getNumBuffersAlive() == 2; }));
    EXPECT_FALSE (exchange.prepare (4000));
    EXPECT_EQ (exchange.getNumBuffersAlive(), 1);
    EXPECT_EQ (block (4000), std::make_pair (4000, false));
}
