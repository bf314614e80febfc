/*
 * Drives the effect chain host the way an application does: slots are added, filled, swapped and
 * saved on the message thread, and audio blocks are run through the result. The tests put small
 * built-in effects into slots, prepare the host, feed it consecutive blocks of one sine through
 * runSine and compare the output with arithmetic on the same sine. Effects asked for with
 * addPlugin arrive only while messages are pumped, so those tests pump before they look into a
 * slot. The rest covers parameter ids, MIDI learn, the referencer's binding and calls from other
 * threads.
 */
#include "fxchain/EffectsHost.h"
#include "fxchain/EffectsReferencer.h"

#include "support/EffectChainTestSupport.h"
#include "framework/MidiMapEntry.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rivetta::test;

class EffectsHostTest : public EffectChainTest
{
};

TEST_F (EffectsHostTest, NewHostHasOneEmptySlotFullMixAndARunningName)
{
    EffectsHost a, b;
    EXPECT_EQ (a.getNumSlots(), 1);
    EXPECT_EQ (a.getPluginInSlot (0), nullptr);
    // Asking for a plug-in outside the chain gives null and adds no slot: the count is still 2
    // after the single addSlot below.
    EXPECT_EQ (a.getPluginInSlot (5), nullptr);
    EXPECT_EQ (a.getPluginInSlot (-1), nullptr);
    EXPECT_EQ (a.getNumParams(), 0); // FX Mix and FX Enable are members, not list entries

    EXPECT_FLOAT_EQ (a.mixParam.getValueInUnits(), 100.0f);
    EXPECT_EQ (a.mixParam.getName (20), "Master FX Mix");
    EXPECT_EQ (a.mixParam.getUnits(), "%");
    EXPECT_FLOAT_EQ (a.enableParam.getValueInUnits(), 1.0f);

    // The number in the name keeps rising from host to host, so the test reads it from a and asks
    // only that b has the next one: if a is "Effect Host 4", b must be "Effect Host 5".
    const auto k = a.getName().fromLastOccurrenceOf (" ", false, false).getIntValue();
    EXPECT_EQ (a.getName(), "Effect Host " + juce::String (k));
    EXPECT_EQ (b.getName(), "Effect Host " + juce::String (k + 1));

    // Each test runs in a process of its own; the first host of a process is number 1.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 1)
    {
        // Holds only when one test was selected to run, because hosts of earlier tests in the same
        // process would have used up the low numbers.
        EXPECT_EQ (k, 1);
    }

    EXPECT_TRUE (a.addSlot());
    EXPECT_EQ (a.getNumSlots(), 2);

    auto* second = a.getSlot (1);
    ASSERT_NE (second, nullptr);
    // Positions count from 0 and slot numbers from 1, so the slot at position 1 calls itself 2.
    EXPECT_EQ (second->getSlotNumber(), 2);
    auto* node = second->getNode();

    // A slot's entries carry its slot number, while the node's entries carry just their index. For
    // i = 3 the slot has "FX23" and "Param 2.3", the node "plugEffectParam3" and "p3".
    for (int i = 0; i < 10; ++i)
    {
        // "FX2.<i>", kept to identifier characters
        EXPECT_EQ (second->getParam (i)->getIdentifier().toString(), "FX2" + juce::String (i));
        EXPECT_EQ (second->getParam (i)->getName (20), "Param 2." + juce::String (i));
        EXPECT_EQ (node->getParam (i)->getIdentifier().toString(), "plugEffectParam" + juce::String (i));
        EXPECT_EQ (node->getParam (i)->getName (20), "p" + juce::String (i));
    }
}

TEST_F (EffectsHostTest, SlotParameterIdsNameNodeEntries)
{
    EffectsHost host;
    ASSERT_NE (host.getSlot (3), nullptr); // adds slots up to four
    EXPECT_EQ (host.getNumSlots(), 4);

    // Slot ids start at 2000 and every position gets a block of 50, so 2000 + 50 * 3 + 7 = 2157 is
    // entry 7 at position 3.
    EXPECT_EQ (host.getParam (2000 + 50 * 3 + 7), host.getSlot (3)->getNode()->getParam (7));
    // Three ids that name nothing: 1999 lies below the first block, 2200 would be position 4 in a
    // chain that ends at 3, and 2090 is entry 40 at position 1, which an empty slot's node does
    // not have.
    EXPECT_EQ (host.getParam (1999), nullptr);
    EXPECT_EQ (host.getParam (2000 + 50 * 4), nullptr);
    EXPECT_EQ (host.getParam (2000 + 50 * 1 + 40), nullptr);
    // The same placeholder name answers for an entry of an empty slot and for a position that does
    // not exist.
    EXPECT_EQ (host.getParamName (2000 + 50 * 3 + 7), "hmmm");
    EXPECT_EQ (host.getParamName (2000 + 50 * 9), "hmmm");
    // A negative position gives null; it does not make the chain grow as a position past the end
    // does.
    EXPECT_EQ (host.getSlot (-1), nullptr);

    ASSERT_TRUE (putEffect (host, 1, ChainTestEffect::addId));
    auto* effect = testEffectIn (host, 1);
    effect->getParam (2)->setDisplayName ("A Long Parameter Name");
    host.getSlot (1)->getNode()->rebuildMirrorParams();

    auto* entry = host.getParam (2000 + 50 * 1 + 2);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getValueObject(), effect->getParam (2)->getValueObject());
    // Names are cut to ten characters, spaces included.
    EXPECT_EQ (host.getParamName (2000 + 50 * 1 + 2), "A Long Par");
}

TEST_F (EffectsHostTest, AddPluginFillsFreeSlotsAndGrowsWhenFull)
{
    EffectsHost host;
    host.addSlot();
    auto describe = [] { return std::make_unique<juce::PluginDescription> (describeEffect (ChainTestEffect::addId)); };
    // The counter is static and may already hold effects from earlier work, so the test compares
    // the difference and not the total.
    const auto madeBefore = ChainTestEffect::constructed()[ChainTestEffect::addId];

    // Two requests before the message loop runs go to two different slots.
    host.addPlugin (describe());
    host.addPlugin (describe());
    EXPECT_EQ (host.getNumSlots(), 2);
    // Both slots are still empty here, as no message has been pumped, but each is already promised
    // to a request. The third request therefore has to add a slot.
    host.addPlugin (describe());
    EXPECT_EQ (host.getNumSlots(), 3);
    ASSERT_TRUE (pumpUntil ([&] { return host.getPluginInSlot (2) != nullptr; }));

    for (int i = 0; i < 3; ++i)
        EXPECT_NE (host.getPluginInSlot (i), nullptr) << i;

    // One construction for each request: no effect was built twice or thrown away on the way.
    EXPECT_EQ (ChainTestEffect::constructed()[ChainTestEffect::addId], madeBefore + 3);

    // An id the factory does not make leaves the slot empty.
    host.addSlot();
    auto unknown = describe();
    unknown->uniqueId = 7;
    host.addPlugin (std::move (unknown));
    // A slot that stays empty gives no event to wait for, so the test pumps for a fixed stretch
    // and then looks.
    pumpMessages (50);
    EXPECT_EQ (host.getPluginInSlot (3), nullptr);
    // The unknown effect was aimed at the free fourth slot, so the chain did not grow for it.
    EXPECT_EQ (host.getNumSlots(), 4);
}

namespace
{
struct Block
{
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

// Runs block number blockIndex of one continuous sine; block 4 starts at sample 2048. A test can
// make the same input again with sineBlock and compare. The host works in place, so the returned
// buffers hold its output, and the note at sample 10 shows whether MIDI gets through.
Block runSine (EffectsHost& host, int blockIndex, bool withNote = true)
{
    Block b { sineBlock (512, blockIndex * 512), {} };

    if (withNote)
        b.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);

    host.processBlock (b.audio, b.midi);
    return b;
}
} // namespace

TEST_F (EffectsHostTest, MasterStageBypassesFadesAndMixes)
{
    EffectsHost host;
    host.addSlot();
    host.prepareToPlay (44100.0, 512);

    // Empty slots: wet and dry are the same signal; no slot adds MIDI.
    auto block = runSine (host, 0);
    const auto x0 = sineBlock (512, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (block.audio.getSample (c, i), x0.getSample (c, i), 1.0e-6f);
    // With the chain on, the buffer comes back with what the slots produced, so the incoming note
    // is gone. When the chain is bypassed, further down, the same note passes.
    EXPECT_TRUE (block.midi.isEmpty());

    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* effect = testEffectIn (host, 0);
    host.prepareToPlay (44100.0, 512);

    for (int n = 1; n <= 3; ++n) // past the node's 1000-sample fade-in
        runSine (host, n);

    // "FX Enable" off: this block still runs the slot and hands over to the dry signal.
    host.enableParam.setValueInUnits (0.0f);
    const auto before = effect->blocks.load();
    block = runSine (host, 4);
    EXPECT_EQ (effect->blocks.load(), before + 1);
    const auto x = sineBlock (512, 4 * 512);
    for (int i = 0; i < 512; ++i)
    {
        const auto y = x.getSample (0, i) + 0.1f; // the effect's own output
        // Wet falls and dry rises in a straight line over the 512 samples. At i = 256 the result
        // is 0.5 * (x + 0.1) + 0.5 * x = x + 0.05.
        ASSERT_NEAR (block.audio.getSample (0, i), y * (1.0f - i / 512.0f) + x.getSample (0, i) * i / 512.0f, 1.0e-5f) << i;
    }

    // From the next block on the chain is bypassed: audio and MIDI pass, the slot does not run.
    block = runSine (host, 5);
    EXPECT_EQ (effect->blocks.load(), before + 1);
    const auto x5 = sineBlock (512, 5 * 512);
    // Compared for equality, without a tolerance: a bypassed block must come out bit for bit as it
    // went in.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.audio.getSample (1, i), x5.getSample (1, i));
    EXPECT_EQ (block.midi.getNumEvents(), 1);

    // "FX Mix" 0 with "FX Enable" on: the effect runs, the output is dry.
    host.enableParam.setValueInUnits (1.0f);
    host.mixParam.setValueInUnits (0.0f);
    // Block 6 takes up both parameter changes, and block 7 is the one compared. Both run the
    // effect, which with block 4 makes before + 3.
    runSine (host, 6);
    block = runSine (host, 7);
    EXPECT_EQ (effect->blocks.load(), before + 3);
    const auto x7 = sineBlock (512, 7 * 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (block.audio.getSample (0, i), x7.getSample (0, i), 1.0e-6f);
}

TEST_F (EffectsHostTest, SwappingSlotsSwapsTheAudioOrderAndTheSavedOrder)
{
    EffectsHost host;
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    ASSERT_TRUE (putEffect (host, 1, ChainTestEffect::doubleId));
    host.addSlot();
    host.addSlot();
    host.prepareToPlay (44100.0, 512);

    // Three blocks, 1536 samples, carry the chain past the fade-in before the fourth is returned.
    // settle (0) hands back block 3 and settle (4) block 7, so the reference sines must start at 3
    // * 512 and 7 * 512.
    auto settle = [&] (int first) {
        for (int n = first; n < first + 3; ++n)
            runSine (host, n, false);
        return runSine (host, first + 3, false);
    };

    auto block = settle (0);
    auto x = sineBlock (512, 3 * 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (block.audio.getSample (0, i), 2.0f * (x.getSample (0, i) + 0.1f), 1.0e-5f); // B(A(x))

    auto* a = host.getSlot (0);
    auto* b = host.getSlot (1);
    // Kept from before the swap: the same entry object must turn up at id 2050 afterwards, so a
    // swap moves slots and does not copy their contents.
    auto* aEntry = host.getParam (2000 + 0);
    host.swapSlots (0, 1);
    EXPECT_EQ (host.getSlot (0), b);
    EXPECT_EQ (host.getSlot (1), a);
    EXPECT_EQ (host.getParam (2000 + 50 + 0), aEntry); // ids follow the new positions
    EXPECT_EQ (host.getSlot (0)->getSlotNumber(), 2);  // names keep their slot numbers

    block = settle (4);
    x = sineBlock (512, 7 * 512);
    // The two orders give different levels. For x = 0.5, adding first gives 2 * 0.6 = 1.2, while
    // doubling first gives 1.0 + 0.1 = 1.1.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (block.audio.getSample (0, i), 2.0f * x.getSample (0, i) + 0.1f, 1.0e-5f); // A(B(x))

    juce::ValueTree state ("player0");
    host.saveState (state);
    // Saved children are named by position, not by slot number: effect0 holds the doubling effect
    // although its slot still calls itself 2.
    const auto chain = state.getChildWithName ("effectsChain");
    EXPECT_TRUE (chain.getChildWithName ("effect0").getProperty ("pluginName").toString().contains ("Times Two"));
    EXPECT_TRUE (chain.getChildWithName ("effect1").getProperty ("pluginName").toString().contains ("Add Tenth"));

    // Fresh slots show their own numbers, wherever they go.
    host.swapSlots (2, 3);
    EXPECT_EQ (host.getSlot (2)->getParam (0)->getIdentifier().toString(), "FX40");

    // A swap with either position outside the chain changes nothing.
    host.swapSlots (0, 9);
    host.swapSlots (-1, 0);
    EXPECT_EQ (host.getSlot (0), b);
}

TEST_F (EffectsHostTest, AThreadAskedToStopAddsNoSlot)
{
    EffectsHost host;

    struct Getter : public juce::Thread
    {
        explicit Getter (EffectsHost& h) : juce::Thread ("Slot Getter"), target (h) {}
        void run() override
        {
            signalThreadShouldExit(); // as a loader being stopped would be
            addedOne = target.addSlot();
            fetched = target.getSlot (5);
        }
        EffectsHost& target;
        // Both results start with the opposite of what is expected, so the checks below fail if
        // run() never stores its own.
        bool addedOne = true;
        PluginReferencer* fetched = reinterpret_cast<PluginReferencer*> (1);
    } getter (host);

    getter.startThread();
    // Messages keep running while the test waits, and the results are read only once the thread
    // has ended.
    ASSERT_TRUE (pumpUntil ([&] { return ! getter.isThreadRunning(); }));
    EXPECT_FALSE (getter.addedOne);
    EXPECT_EQ (getter.fetched, nullptr);
    EXPECT_EQ (host.getNumSlots(), 1);
}

TEST_F (EffectsHostTest, MidiLearnReachesHostAndSlotParametersButNotTheMasterStage)
{
    EffectsHost host;
    auto* owned = host.addParam (new MidiParam ("Track Volume", juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto* exposed = host.getSlot (0)->getParam (0);

    const auto cc = [] (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); };
    host.enableParam.addMapEntry (MidiMapEntry (cc (20, 127), {}));
    host.enableParam.setLearnButtonMode (1);
    owned->addMapEntry (MidiMapEntry (cc (21, 0), {}));
    exposed->addMapEntry (MidiMapEntry (cc (22, 0), {}));

    juce::MidiBuffer midi, out;
    midi.addEvent (cc (20, 127), 0);
    midi.addEvent (cc (21, 127), 1);
    midi.addEvent (cc (22, 127), 2);
    // Controllers 21 and 22 find their parameters in the host's own list and in a slot's list.
    // Value 127 is the top of a controller, so both go to 1.0.
    host.processMidiLearn (midi, out);

    EXPECT_EQ (host.enableParam.getValueInUnits(), 1.0f); // FX Enable is not an entry: no MIDI learn
    EXPECT_EQ (owned->getValueInUnits(), 1.0f);
    EXPECT_EQ (exposed->getValueInUnits(), 1.0f);
    EXPECT_TRUE (out.isEmpty());
}

TEST_F (EffectsHostTest, ReferencerNamesItsHostMirrorsItsListAndForgetsADeletedOne)
{
    EffectsReferencer::Ptr ref (new EffectsReferencer());
    EXPECT_EQ (ref->getHostTitle(), "none");
    EXPECT_EQ (ref->getDisplayName().toString(), "dynamic item");

    auto host = std::make_unique<EffectsHost>();
    auto* volume = host->addParam (new MidiParam ("Track Volume", juce::NormalisableRange<float> (0.0f, 1.0f)));
    host->setTitle ("Track 1 FX");
    ref->setHost (host.get());
    EXPECT_EQ (ref->getName(), "Track 1 FX");
    EXPECT_EQ (ref->getHost(), host.get());
    ASSERT_GE (ref->getNumParams(), 1);
    EXPECT_EQ (ref->getParam (0)->getValueObject(), volume->getValueObject());

    EffectsHost other;
    ref->setFixedHost (true);
    ref->setHost (&other);
    EXPECT_EQ (ref->getHost(), host.get());

    // Deleting the host clears even a fixed binding; the fixed flag refuses a new host but does
    // not hold on to a dead one.
    host.reset();
    EXPECT_EQ (ref->getHost(), nullptr);
    EXPECT_EQ (ref->getName(), "none");
}

TEST_F (EffectsHostTest, AudioThreadRunsWhileSlotsAreAppendedAndSwapped)
{
    EffectsHost host;
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    ASSERT_TRUE (putEffect (host, 1, ChainTestEffect::doubleId));
    host.prepareToPlay (44100.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        // The block length matches the 256 samples the host was prepared for.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi, learnOut;
        while (! stop.load())
        {
            buffer.clear();
            midi.clear();
            host.processMidiLearn (midi, learnOut);
            host.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // A fixed seed gives the same series of random numbers on each run. Both draws may pick the
    // same position, so swapping a slot with itself is covered too.
    juce::Random random (7);
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (host.getNumSlots() < 24)
            host.addSlot();

        host.swapSlots (random.nextInt (host.getNumSlots()), random.nextInt (host.getNumSlots()));
        pumpMessages (1);
    }

    // The audio thread uses host, stop and blocks by reference, so it must be joined before they
    // go out of scope. Destroying a std::thread that is still joinable would also end the process.
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (host.getNumSlots(), 24);
}
