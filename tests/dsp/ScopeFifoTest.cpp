/*
 * Pushes counted values through the FIFO, so that each value read tells which push it came from
 * and where losses fell. A push keeps the first values that fit and drops the rest, whereas
 * readLatest and copyLatest favour the newest. A plain read takes the oldest first and records the
 * slot where it ended. The last test runs one producer and one consumer at once and checks order
 * and losses.
 */
#include "dsp/ScopeFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
std::vector<float> counting (int n, float first = 1.0f)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), first);
    return v;
}
} // namespace

TEST (ScopeFifo, KeepsOneSlotFreeAndDropsWhatDoesNotFit)
{
    ScopeFifo fifo;
    ASSERT_EQ (fifo.getSize(), 512);

    const auto values = counting (600);
    fifo.push (values.data(), 600);
    // With 512 slots only 511 can be filled, so a full FIFO never looks like an empty one.
    EXPECT_EQ (fifo.getNumPending(), 511);

    std::vector<float> out (600, -1.0f);
    EXPECT_EQ (fifo.read (out.data(), 600), 511);
    for (int i = 0; i < 511; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (i + 1));
    // The marker survives: a read leaves the output beyond its count untouched.
    EXPECT_EQ (out[511], -1.0f);
    EXPECT_EQ (fifo.getLastReadEnd(), 511);
}

TEST (ScopeFifo, PushWritesOnlyTheFirstValuesThatFit)
{
    ScopeFifo fifo;
    const auto fill = counting (508, 0.0f);
    fifo.push (fill.data(), 508);

    const auto ten = counting (10, 1000.0f);
    // 511 - 508 leaves room for three, so 1000, 1001 and 1002 go in and the other seven are lost.
    fifo.push (ten.data(), 10);
    EXPECT_EQ (fifo.getNumPending(), 511);

    std::vector<float> out (511);
    fifo.read (out.data(), 511);
    EXPECT_EQ (out[508], 1000.0f);
    EXPECT_EQ (out[509], 1001.0f);
    EXPECT_EQ (out[510], 1002.0f);
}

TEST (ScopeFifo, ReadWrapsAndTracksTheEndOfWhatItTook)
{
    ScopeFifo fifo;
    fifo.setSize (8);
    std::vector<float> out (8);

    const auto first = counting (6);
    fifo.push (first.data(), 6);
    fifo.read (out.data(), 6);

    const auto second = counting (5, 10.0f);
    fifo.push (second.data(), 5); // slots 6, 7, 0, 1, 2
    EXPECT_EQ (fifo.read (out.data(), 8), 5);
    EXPECT_EQ (out[0], 10.0f);
    EXPECT_EQ (out[4], 14.0f);
    // The read began at slot 6 and took five: (6 + 5) % 8 = 3.
    EXPECT_EQ (fifo.getLastReadEnd(), 3);
}

TEST (ScopeFifo, ReadLatestKeepsTheNewestThatFitTheDisplay)
{
    ScopeFifo fifo;
    fifo.setSize (1024);
    const auto values = counting (700);
    fifo.push (values.data(), 700);

    juce::Array<float> display;
    display.insertMultiple (0, 0.0f, 300);
    // The display holds 300 of the 700 pending, so the oldest 400 are skipped and 401 comes first.
    // The skipped ones are consumed too, leaving nothing pending.
    EXPECT_EQ (fifo.readLatest (display, 0), 300);
    EXPECT_EQ (display[0], 401.0f);
    EXPECT_EQ (display[299], 700.0f);
    EXPECT_EQ (fifo.getNumPending(), 0);
}

TEST (ScopeFifo, ReadLatestWrapsAroundTheDisplay)
{
    ScopeFifo fifo;
    const auto values = counting (20);
    fifo.push (values.data(), 20);

    juce::Array<float> display;
    display.insertMultiple (0, -1.0f, 300);
    // From index 290 ten values fill the display's end and the other ten, 11 to 20, go on from
    // index 0.
    EXPECT_EQ (fifo.readLatest (display, 290), 20);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (display[290 + i], (float) (i + 1));
        EXPECT_EQ (display[i], (float) (i + 11));
    }
    EXPECT_EQ (display[10], -1.0f);
    EXPECT_EQ (display[289], -1.0f);

    EXPECT_EQ (fifo.readLatest (display, -1), 0);
}

TEST (ScopeFifo, CopyLatestNeverResizes)
{
    ScopeFifo fifo;
    const auto values = counting (100);
    fifo.push (values.data(), 100);

    std::vector<float> out (256, 7.0f);
    // A size of 512 is refused for 256 values. The output is then zeroed, while the FIFO keeps its
    // size and its pending values.
    EXPECT_FALSE (fifo.copyLatest (out.data(), 256));
    for (const auto v : out)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (fifo.getSize(), 512);
    EXPECT_EQ (fifo.getNumPending(), 100);
}

TEST (ScopeFifo, CopyLatestGivesTheNewestWrittenAndEmptiesTheFifo)
{
    ScopeFifo fifo;
    // 2 * 256 + 1 slots, a size that copyLatest accepts for 256 values.
    fifo.setSize (513);
    const auto values = counting (300);
    fifo.push (values.data(), 300);

    std::vector<float> out (256);
    // 300 - 256 = 44 older values are passed over, so the copy starts at 45.
    EXPECT_TRUE (fifo.copyLatest (out.data(), 256));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (45 + i));
    EXPECT_EQ (fifo.getNumPending(), 0);

    // Values already read still count as the newest written; the rest are zeros of the reset.
    const auto more = counting (10, 1000.0f);
    fifo.push (more.data(), 10);
    std::vector<float> again (256);
    // The ten new values take the last places and 246 old ones, 55 to 300, come before them, which
    // puts 300 at index 245.
    EXPECT_TRUE (fifo.copyLatest (again.data(), 256));
    EXPECT_EQ (again[245], 300.0f);
    EXPECT_EQ (again[246], 1000.0f);
    EXPECT_EQ (again[255], 1009.0f);

    ScopeFifo fresh;
    fresh.setSize (513);
    std::vector<float> zeros (256, 3.0f);
    EXPECT_TRUE (fresh.copyLatest (zeros.data(), 256));
    EXPECT_EQ (zeros[0], 0.0f);
    EXPECT_EQ (zeros[255], 0.0f);
}

TEST (ScopeFifo, TwoThreadsDeliverInOrderWithLossesOnlyWhenFull)
{
    ScopeFifo fifo;
    // Below 2^24, so every count is exact as a float and neighbours stay distinct for the order
    // check.
    constexpr int total = 1000000;
    std::atomic<bool> done { false };
    std::atomic<long long> dropped { 0 };

    std::thread producer ([&] {
        float block[64];
        int next = 0;
        while (next < total)
        {
            const auto n = juce::jmin (64, total - next);
            for (int i = 0; i < n; ++i)
                block[i] = (float) (next + i);
            const auto freeBefore = fifo.getSize() - 1 - fifo.getNumPending();
            fifo.push (block, n);
            // Only the consumer can make room meanwhile, so at least freeBefore values went in.
            dropped += juce::jmax (0, n - juce::jmax (freeBefore, 0));
            next += n;
        }
        done = true;
    });

    std::vector<float> out (100);
    float last = -1.0f;
    long long received = 0;
    bool inOrder = true;

    // The flag is set after the last push and tested before the pending count, so once it is seen,
    // an empty FIFO means that nothing more will come.
    while (! done || fifo.getNumPending() > 0)
    {
        const auto got = fifo.read (out.data(), 100);
        for (int i = 0; i < got; ++i)
        {
            // Failure is remembered rather than asserted: an ASSERT would leave the test with the
            // thread still joinable, which terminates the program.
            inOrder = inOrder && out[(size_t) i] > last;
            last = out[(size_t) i];
        }
        received += got;
        if (got == 0)
            std::this_thread::yield();
    }
    producer.join();

    EXPECT_TRUE (inOrder);
    EXPECT_GT (received, 0);
    // No value arrives that was not pushed, and no more went missing than the full FIFO refused.
    EXPECT_LE (received, total);
    // dropped is an upper bound, since the consumer may free slots between the producer's count
    // and its push. Hence an inequality.
    EXPECT_GE (received, total - dropped.load());
}
