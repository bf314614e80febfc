/*
 * Runs two processors side by side in one process, to show that neither depends on the other's
 * life or transport. The first test deletes them oldest first while messages are still being
 * handled. The second gives each its own play head and thread, then compares positions after each
 * block, first following the host and then on its own tempo. Mismatches are counted on the threads
 * and asserted on the main thread after joining.
 */
#include "app/PluginEntry.h"
#include "support/TempDataRoot.h"
#include "support/FakePlayHead.h"
#include "support/JuceTest.h"

#include <atomic>
#include <thread>
#include <vector>

// A host may keep several instances and delete them in any order.
class MultipleInstances : public rivetta::test::DataRootTest
{};

TEST_F (MultipleInstances, TwoRunningLoopersAreDeletedOldestFirst)
{
    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessor> a (createMainProcessor());
        std::unique_ptr<juce::AudioProcessor> b (createMainProcessor());
        a->prepareToPlay (44100.0, 512);
        b->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buf (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 10; ++i)
        {
            buf.clear();
            a->processBlock (buf, midi);
            b->processBlock (buf, midi);
        }
        rivetta::test::pumpMessages (50);
        // Pumping after this reset lets queued callbacks run while only the second instance is
        // alive, so one that still needed the first would show up here.
        a.reset();
        rivetta::test::pumpMessages (20);
        b.reset();
        rivetta::test::pumpMessages (20);
    }
}

// Two hosts in one process, each with its own transport, each driving its instance from a thread of
// its own, the way a host runs two tracks.
TEST_F (MultipleInstances, EachInstanceRunsItsOwnHostsTransportToTheSample)
{
    struct Host
    {
        double bpm, startPpq;
        juce::int64 startSample;
        // Has to stay below bpm and startPpq: members are initialised in declaration order, and
        // this one reads both.
        rivetta::test::FakePlayHead head { bpm, startPpq };

        void moveTo (int block)
        {
            const auto played = (juce::int64) block * 512;
            head.info.setTimeInSamples (startSample + played);
            // Samples become seconds and then beats. For host A, block 1 lies at sample 176912 and
            // at 8 + 512 / 44100 * 2 = 8.0232 beats.
            head.info.setPpqPosition (startPpq + (double) played / 44100.0 * bpm / 60.0);
        }
    };

    auto a = createMainProcessor();
    auto b = createMainProcessor();
    ASSERT_NE (a->context, b->context);
    EXPECT_TRUE (a->context->isInstanceContext());
    EXPECT_EQ (&a->context->deviceSetup, &b->context->deviceSetup); // the device stays one per process

    Host hostA { 120.0, 8.0, 176400 }, hostB { 90.0, 33.5, 9000 };
    std::vector<std::pair<RivettaProcessor*, Host*>> pairs { { a.get(), &hostA }, { b.get(), &hostB } };

    for (auto [p, host] : pairs)
    {
        p->prepareToPlay (44100.0, 512);
        // Positioned before it is attached, so the processor never sees a head without a sample
        // time.
        host->moveTo (0);
        p->setPlayHead (&host->head);
    }

    // Each block, the instance's own transport must read its host's position exactly.
    const auto run = [] (RivettaProcessor& p, Host& host, bool following, std::atomic<int>& mismatches) {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Read once before the loop, because the free-running transport continues from wherever it
        // stands.
        const auto startOwn = p.context->playHead.getPosition()->getTimeInSamples().orFallback (0);

        for (int block = 0; block < 100; ++block)
        {
            host.moveTo (block);
            buffer.clear();
            p.processBlock (buffer, midi);
            const auto own = *p.context->playHead.getPosition();
            // When following, the transport reports the host's position for this block. On its own
            // it has already moved past the block, so the first one ends 512 samples after the
            // start.
            const auto expectedSample = following ? *host.head.info.getTimeInSamples() : startOwn + (juce::int64) (block + 1) * 512;

            // The fallbacks of -1 and 0 turn a missing value into a mismatch. Beats and tempo are
            // compared exactly, so they must arrive without any recalculation.
            if (own.getTimeInSamples().orFallback (-1) != expectedSample
                || (following && (own.getPpqPosition().orFallback (-1.0) != *host.head.info.getPpqPosition() || own.getBpm().orFallback (0.0) != host.bpm)))
                ++mismatches;
        }
    };

    for (const bool following : { true, false })
    {
        if (! following)
        {
            for (auto [p, host] : pairs)
                p->getParam (RivettaProcessor::masterSyncIndex)->setNormalisedValue (0.0f, true, 0.0);
            // The parameter change reaches followHost later, so messages are pumped until both
            // instances have switched; starting the threads sooner would mix the two modes.
            ASSERT_TRUE (rivetta::test::pumpUntil ([&] { return ! a->followHost && ! b->followHost; }, 5000));
        }

        std::atomic<int> mismatchesA { 0 }, mismatchesB { 0 };
        std::thread threadA ([&] { run (*a, hostA, following, mismatchesA); });
        std::thread threadB ([&] { run (*b, hostB, following, mismatchesB); });
        threadA.join();
        threadB.join();
        EXPECT_EQ (mismatchesA.load(), 0) << (following ? "following" : "own tempo");
        EXPECT_EQ (mismatchesB.load(), 0) << (following ? "following" : "own tempo");
        rivetta::test::pumpMessages (20);
    }

    // The play heads are locals that the processors only point to, so they are detached before the
    // instances are deleted.
    for (auto [p, host] : pairs)
        p->setPlayHead (nullptr);
    a.reset();
    rivetta::test::pumpMessages (20);
    b.reset();
    rivetta::test::pumpMessages (20);
}
