// A host's save and reopen through the built VST3: a reopened instance reports every parameter as the
// saved one did, already when the restore call returns, and saving what was loaded gives the same
// state back. A host sends no values after a load, so neither do these tests.
#include "support/HostedVst3.h"
#include "support/WavFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace
{
using namespace rivetta::test;

std::vector<float> readAll (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : ownParameters (instance))
        values.push_back (p->getValue());
    return values;
}

juce::StringArray namesOf (juce::AudioPluginInstance& instance)
{
    juce::StringArray names;
    for (auto* p : ownParameters (instance))
        names.add (p->getName (100));
    return names;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock chunk;
    instance.getStateInformation (chunk);
    return chunk;
}

class Vst3StateRestore : public HostedVst3Test
{
protected:
    // An instance past its start: its settings are loaded and its blocks sound.
    std::unique_ptr<juce::AudioPluginInstance> createStarted()
    {
        auto instance = create (description);
        if (instance == nullptr)
            return nullptr;
        juce::AudioBuffer<float> out;
        EXPECT_TRUE (soundsOnceLoaded (*instance, out));
        settle (*instance);
        return instance;
    }

    // Blocks and messages until what the instance reported has reached the host.
    static void settle (juce::AudioPluginInstance& instance)
    {
        for (int i = 0; i < 5; ++i)
        {
            processSine (instance, 2);
            pumpMessages (40);
        }
    }

    // The host's restore, then blocks until the instance sounds again (its load has ended).
    static void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
    {
        instance.setStateInformation (chunk.getData(), (int) chunk.getSize());
        juce::AudioBuffer<float> out;
        EXPECT_TRUE (soundsOnceLoaded (instance, out));
        settle (instance);
    }

    // Blocks and messages until two reads in a row agree (a clip's load, say, has ended).
    static void settleUntilSteady (juce::AudioPluginInstance& instance)
    {
        auto last = readAll (instance);
        for (int i = 0; i < 20; ++i)
        {
            settle (instance);
            const auto now = readAll (instance);
            if (now == last)
                return;
            last = now;
        }
    }

    // A host writing a command parameter: a press and its release, then blocks and messages.
    static void press (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        auto* p = findParameter (instance, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValue (1.0f);
        processSine (instance, 2);
        pumpMessages (40);
        p->setValue (0.0f);
        settle (instance);
    }

    static void expectSame (const std::vector<float>& expected, const std::vector<float>& actual,
                            const juce::StringArray& names, const juce::String& when, float tolerance = 1.0e-6f)
    {
        ASSERT_EQ (expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], tolerance) << names[(int) i] << " " << when;
    }

    // Saves a, reopens the state in a fresh instance and compares every parameter: right after the
    // restore call, after its load has ended, and after the reopened instance's own save.
    void expectReopenedAsSaved (juce::AudioPluginInstance& a, const juce::String& when)
    {
        settleUntilSteady (a);
        const auto before = readAll (a);
        const auto chunk = saveState (a);
        settle (a);
        expectSame (before, readAll (a), names, "after the save, " + when);

        auto b = create (description);
        ASSERT_NE (b, nullptr);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (soundsOnceLoaded (*b, out));
        settle (*b);

        b->setStateInformation (chunk.getData(), (int) chunk.getSize());
        expectSame (before, readAll (*b), names, "as the restore returns, " + when);

        ASSERT_TRUE (soundsOnceLoaded (*b, out));
        settleUntilSteady (*b);
        expectSame (before, readAll (*b), names, "once reopened, " + when);

        saveState (*b);
        settle (*b);
        expectSame (before, readAll (*b), names, "after the reopened one's save, " + when);

        b.reset();
        pumpMessages (20);
    }

    void SetUp() override
    {
        description = scan();
        ASSERT_EQ (description.name, "QM Rivetta");
    }

    juce::PluginDescription description;
    juce::StringArray names;
};

// A fresh instance, one with another track selected and one with a loop in its track: each reopens
// with every parameter as it was, the views of the selected track and "Resync" among them.
TEST_F (Vst3StateRestore, AReopenChangesNoParameter)
{
    auto a = createStarted();
    ASSERT_NE (a, nullptr);
    names = namesOf (*a);
    ASSERT_EQ (names.size(), 19);
    expectReopenedAsSaved (*a, "fresh");

    // three tracks, the middle one selected, its tempo and pitch moved
    press (*a, "Add New Loop");
    press (*a, "Add New Loop");
    press (*a, "Previous Loop");
    findParameter (*a, "Tempo")->setValue (0.3f);
    findParameter (*a, "Pitch")->setValue (0.75f);
    settleUntilSteady (*a);
    expectReopenedAsSaved (*a, "with the second of three tracks selected");

    // a loop in the first track, loaded the way a host's session brings it
    auto b = createStarted();
    ASSERT_NE (b, nullptr);
    const auto loop = writeSine (folder.getChildFile ("loop.wav"), 4.0);
    HostChunk chunk (saveState (*b));
    auto tree = chunk.processorTree().createCopy();
    auto player = tree.getChildWithName ("Rivetta").getChildWithName ("player0").getChildWithName ("samplePlayer");
    ASSERT_TRUE (player.isValid());
    player.setProperty ("fileToLoad", loop.getFullPathName(), nullptr);
    player.setProperty ("path", loop.getFullPathName(), nullptr);
    restore (*b, chunk.withProcessorTree (tree));
    ASSERT_TRUE (pumpUntil ([&] {
        processSine (*b, 1);
        const auto saved = processorTreeFromChunk (saveState (*b));
        return saved.getChildWithName ("Rivetta").getChildWithName ("player0").getChildWithName ("samplePlayer")["path"].toString()
               == loop.getFullPathName();
    },
                            20000));
    settleUntilSteady (*b);
    expectReopenedAsSaved (*b, "with a loop loaded");

    b.reset();
    pumpMessages (20);
    a.reset();
    pumpMessages (20);
}

// A host reads every parameter as soon as its restore call returns (the VST3 wrapper does, to refresh
// its controller), and writes back what it read: by then each holds the value the state gives.
TEST_F (Vst3StateRestore, EveryParameterHoldsItsRestoredValueWhenTheRestoreReturns)
{
    auto a = createStarted();
    ASSERT_NE (a, nullptr);
    names = namesOf (*a);
    const auto params = ownParameters (*a);

    // the looper's commands would record, clear or add tracks: every other parameter takes random values
    auto randomise = [&] (juce::Random& random) {
        for (int i = 0; i < params.size(); ++i)
        {
            if (i < 8 || names[i] == "Next Loop" || names[i] == "Previous Loop")
                continue;
            params[i]->setValue (params[i]->isBoolean() ? (float) random.nextInt (2) : random.nextFloat());
        }
    };

    juce::Random random (63);
    randomise (random);
    settleUntilSteady (*a);
    const auto expected = readAll (*a);
    const auto earlier = saveState (*a);

    for (int round = 0; round < 50; ++round)
    {
        randomise (random);
        processSine (*a, 1);
        pumpMessages (round % 5);
        a->setStateInformation (earlier.getData(), (int) earlier.getSize());
        expectSame (expected, readAll (*a), names, "round " + juce::String (round));
        processSine (*a, 1);
    }

    juce::AudioBuffer<float> out;
    EXPECT_TRUE (soundsOnceLoaded (*a, out));
    settleUntilSteady (*a);
    expectSame (expected, readAll (*a), names, "once the last load has ended");

    a.reset();
    pumpMessages (20);
}

// "Sync to DAW" and "Resync" are saved, and a host sees them as automatable: a load gives back what
// was saved. A command a host writes acts once and reads 0 afterwards, and a state saves it as 0.
TEST_F (Vst3StateRestore, SettingsComeBackAndHostWrittenCommandsReadZero)
{
    auto a = createStarted();
    ASSERT_NE (a, nullptr);
    names = namesOf (*a);

    auto* sync = findParameter (*a, "Sync to DAW");
    ASSERT_NE (sync, nullptr);
    sync->setValue (0.0f);
    findParameter (*a, "Stop Current Loop")->setValue (0.6f);
    settleUntilSteady (*a);
    EXPECT_EQ (findParameter (*a, "Stop Current Loop")->getValue(), 0.0f);
    EXPECT_EQ (sync->getValue(), 0.0f);

    const auto chunk = saveState (*a);
    const auto tree = processorTreeFromChunk (chunk);
    for (auto* command : { "RecNewLoop", "StackNewLoop", "AddNewLoop", "RecCurrentLoop", "PlayCurrentLoop", "StopCurrentLoop",
                           "StackCurrentLoop", "ClearCurrentLoop", "NextLoop", "PreviousLoop" })
        EXPECT_EQ ((double) tree.getChildWithName (command)["value"], 0.0) << command;

    auto b = createStarted();
    ASSERT_NE (b, nullptr);
    restore (*b, chunk);
    EXPECT_EQ (findParameter (*b, "Sync to DAW")->getValue(), 0.0f);

    // back to on, and the other way round
    sync->setValue (1.0f);
    settleUntilSteady (*a);
    restore (*b, saveState (*a));
    EXPECT_EQ (findParameter (*b, "Sync to DAW")->getValue(), 1.0f);

    b.reset();
    pumpMessages (20);
    a.reset();
    pumpMessages (20);
}

// The first load may bring a state into its own form once; from then on saving what was loaded gives
// the same bytes back.
TEST_F (Vst3StateRestore, SaveLoadSaveIsStableFromTheSecondRound)
{
    auto a = createStarted();
    ASSERT_NE (a, nullptr);
    press (*a, "Add New Loop");
    settleUntilSteady (*a);

    auto processorBytes = [] (const juce::MemoryBlock& chunk) {
        HostChunk host (chunk);
        return juce::MemoryBlock (host.state.getData(), host.processorSize);
    };

    std::vector<juce::MemoryBlock> saved { saveState (*a) };
    auto b = createStarted();
    ASSERT_NE (b, nullptr);
    for (int round = 0; round < 3; ++round)
    {
        restore (*b, saved.back());
        settleUntilSteady (*b);
        saved.push_back (saveState (*b));
    }

    EXPECT_EQ (processorBytes (saved[2]), processorBytes (saved[3]));
    EXPECT_EQ (processorBytes (saved[1]), processorBytes (saved[2]));

    // what the first load normalises: an empty MIDI map under every learnable parameter, the cleared
    // dirty mark, and each track's MIDI tree named after its index (a track made by "Add New Loop"
    // carries a process-wide number; the load numbers tracks by index)
    auto normalised = [] (juce::ValueTree tree) {
        tree = tree.createCopy();
        tree.removeProperty ("dirty", nullptr);
        auto looper = tree.getChildWithName ("Rivetta");
        for (int i = 0; looper.getChildWithName ("playerMidi" + juce::String (i)).isValid(); ++i)
        {
            auto midi = looper.getChildWithName ("playerMidi" + juce::String (i));
            if (midi.getNumChildren() != 1)
                continue;
            juce::ValueTree renamed ("samplePlayer" + juce::String (i));
            renamed.copyPropertiesAndChildrenFrom (midi.getChild (0), nullptr);
            midi.removeAllChildren (nullptr);
            midi.appendChild (renamed, nullptr);
        }
        std::function<void (juce::ValueTree)> strip = [&] (juce::ValueTree t) {
            for (int i = t.getNumChildren(); --i >= 0;)
            {
                auto child = t.getChild (i);
                if (child.getType() == t.getType() && child.getNumProperties() == 0 && child.getNumChildren() == 1
                    && child.getChild (0).getType().toString() == "midiMap" && child.getChild (0).getNumChildren() == 0)
                    t.removeChild (i, nullptr);
                else
                    strip (child);
            }
        };
        strip (tree);
        return tree.toXmlString();
    };
    EXPECT_EQ (normalised (processorTreeFromChunk (saved[0])), normalised (processorTreeFromChunk (saved[1])));

    b.reset();
    pumpMessages (20);
    a.reset();
    pumpMessages (20);
}
} // namespace
