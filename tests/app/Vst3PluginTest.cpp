// Hosts the built VST3 bundle the way a DAW does: scan, instantiate, process, save and restore state.
#include "support/HostedVst3.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
using namespace rivetta::test;

// The saved record of a parameter: the child whose type is the parameter's name without spaces or signs.
juce::var recordValue (const juce::ValueTree& tree, const juce::String& name)
{
    const auto wanted = name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toLowerCase();
    for (const auto& child : tree)
        if (child.getType().toString().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toLowerCase() == wanted)
            return child.getProperty ("value");
    return {};
}

// Every value and gesture the plug-in reports to its host.
struct EditCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++edits; }
    void parameterGestureChanged (int, bool) override { ++gestures; }
    std::atomic<int> edits { 0 }, gestures { 0 };
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

class Vst3Plugin : public HostedVst3Test
{
};

TEST_F (Vst3Plugin, LoadsProcessesAndRestoresItsState)
{
    const auto bundle = builtVst3Bundle();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "QM Rivetta");
    EXPECT_EQ (description.manufacturerName, "Quillmarsh Software");
    EXPECT_EQ (description.version, "8.2.8");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);

    auto a = create (description);
    ASSERT_NE (a, nullptr);
    EXPECT_NE (findParameter (*a, "Rec New Loop"), nullptr);
    auto* decayA = findParameter (*a, "Stack Decay");
    ASSERT_NE (decayA, nullptr);

    // The input passes through the Thru path (quietly, at its default level).
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (soundsOnceLoaded (*a, out));
    EXPECT_TRUE (allFinite (out));

    decayA->setValueNotifyingHost (0.3f);
    processSine (*a);
    pumpMessages (50);
    EXPECT_NEAR (decayA->getValue(), 0.3f, 1e-4f);

    juce::MemoryBlock chunkA;
    a->getStateInformation (chunkA);
    const auto treeA = processorTreeFromChunk (chunkA);
    ASSERT_TRUE (treeA.isValid());
    const auto savedA = recordValue (treeA, "Stack Decay");
    ASSERT_FALSE (savedA.isVoid()) << treeA.toXmlString();

    auto b = create (description);
    ASSERT_NE (b, nullptr);
    auto* decayB = findParameter (*b, "Stack Decay");
    ASSERT_NE (decayB, nullptr);
    b->setStateInformation (chunkA.getData(), (int) chunkA.getSize());

    // The load ends on the module's own worker; wait for it with a deadline.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (decayB->getValue() - 0.3f) <= 1e-4f; }, 20000))
        << decayB->getValue();

    juce::MemoryBlock chunkB;
    b->getStateInformation (chunkB);
    const auto savedB = recordValue (processorTreeFromChunk (chunkB), "Stack Decay");
    ASSERT_FALSE (savedB.isVoid());
    EXPECT_EQ ((double) savedB, (double) savedA);

    juce::AudioBuffer<float> afterLoad;
    EXPECT_TRUE (soundsOnceLoaded (*b, afterLoad));
    EXPECT_TRUE (allFinite (afterLoad));

    // A host deletes instances in any order while the module's own message thread keeps running.
    b.reset();
    pumpMessages (20);
    a.reset();
    pumpMessages (20);

    // The module kept to the private folders.
    const auto dataRoot = moduleDataRoot();
    EXPECT_TRUE (dataRoot.getChildFile ("plugins.xml").existsAsFile());
    EXPECT_TRUE (dataRoot.getChildFile ("Settings/user").existsAsFile()); // the account cache
    EXPECT_FALSE (home.getChildFile (".config").exists());
    EXPECT_FALSE (home.getChildFile ("Application Support").exists());
}
TEST_F (Vst3Plugin, QuickParameterChangesSettleAndInstancesGoOldestFirst)
{
    const auto description = scan();
    ASSERT_EQ (description.name, "QM Rivetta");

    auto a = create (description);
    auto b = create (description);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    auto* decay = findParameter (*a, "Stack Decay");
    ASSERT_NE (decay, nullptr);

    // Each round hands the plug-in two values in a row, usually before its message thread has reported
    // the first; a report must not set the plug-in back to an older value, so nothing swings. (A report
    // already on its way when the host changes the value again can still win: the host then shows the
    // first value, and keeps it.)
    const float rounds[][2] = { { 0.2f, 0.6f }, { 0.7f, 0.1f }, { 0.35f, 0.8f }, { 0.9f, 0.25f } };
    for (const auto& round : rounds)
    {
        for (const auto v : round)
        {
            decay->setValueNotifyingHost (v);
            processSine (*a);
            processSine (*b);
        }

        pumpMessages (100);
        processSine (*a);
        pumpMessages (100);
        const auto settled = decay->getValue();
        EXPECT_TRUE (std::abs (settled - round[0]) <= 1.0e-4f || std::abs (settled - round[1]) <= 1.0e-4f) << settled;

        for (int i = 0; i < 4; ++i)
        {
            processSine (*a);
            pumpMessages (50);
            EXPECT_NEAR (decay->getValue(), settled, 1.0e-4f) << "round " << round[0] << ", " << round[1];
        }
    }

    a.reset();
    pumpMessages (20);
    b.reset();
    pumpMessages (20);
}

TEST_F (Vst3Plugin, HostAutomationIsNeverEchoedBack)
{
    auto a = create (scan());
    ASSERT_NE (a, nullptr);
    HostTransport transport (120.0, 0.0);
    a->setPlayHead (&transport);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (soundsOnceLoaded (*a, out));

    auto* decay = findParameter (*a, "Stack Decay");
    ASSERT_NE (decay, nullptr);
    EditCounter counter;
    for (auto* p : a->getParameters())
        p->addListener (&counter);

    // automation every block, the way a host plays it back
    for (int i = 0; i < 200; ++i)
    {
        decay->setValue ((float) ((i * 37) % 100) / 100.0f);
        processSine (*a);
        transport.advance (512);
        if (i % 10 == 0)
            pumpMessages (5);
    }
    pumpMessages (100);
    EXPECT_EQ (counter.edits.load(), 0);
    EXPECT_EQ (counter.gestures.load(), 0);

    // the plug-in's own record of 0.7, once nothing else is on its way
    decay->setValue (0.7f);
    processSine (*a);
    pumpMessages (100);
    juce::MemoryBlock reference;
    a->getStateInformation (reference);
    const auto held = recordValue (processorTreeFromChunk (reference), "Stack Decay");
    ASSERT_FALSE (held.isVoid());

    int settledOnLast = 0;
    for (int round = 0; round < 50; ++round)
    {
        decay->setValue (0.2f);
        processSine (*a);
        transport.advance (512);
        decay->setValue (0.7f);
        processSine (*a);
        transport.advance (512);
        pumpMessages (10);
        processSine (*a);
        transport.advance (512);

        // what the plug-in itself holds: its saved record of the value
        juce::MemoryBlock chunk;
        a->getStateInformation (chunk);
        const auto saved = recordValue (processorTreeFromChunk (chunk), "Stack Decay");
        if (std::abs (decay->getValue() - 0.7f) <= 1.0e-4f && ! saved.isVoid() && (double) saved == (double) held)
            ++settledOnLast;
    }
    EXPECT_EQ (settledOnLast, 50);
    EXPECT_EQ (counter.edits.load(), 0);

    for (auto* p : a->getParameters())
        p->removeListener (&counter);
    a->setPlayHead (nullptr);
    a.reset();
    pumpMessages (20);
}

// A host makes the plug-in on a thread of its own and reads every default at once: the views of the
// selected track ("Speed", "Tempo", "Pitch", "Sync Lock") must be bound to the first track by then.
TEST_F (Vst3Plugin, EveryParameterIsItsOwnAndSurvivesAHostSessionRoundTrip)
{
    const auto description = scan();
    auto a = create (description);
    ASSERT_NE (a, nullptr);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (soundsOnceLoaded (*a, out));

    // the processor's own, before those the wrapper adds (bypass, program, MIDI controller stand-ins)
    const auto params = ownParameters (*a);
    ASSERT_EQ (params.size(), 19);
    juce::StringArray ids, names;
    for (auto* p : params)
    {
        ids.add (dynamic_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID());
        names.add (p->getName (100));
        EXPECT_NEAR (p->getDefaultValue(), p->getValue(), 1.0e-6f) << p->getName (100);
    }
    juce::StringArray unique (ids);
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size()) << ids.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Thru"));
    EXPECT_TRUE (names.contains ("Loops"));
    EXPECT_EQ (names.indexOf ("Thru"), 15);
    EXPECT_EQ (names.indexOf ("Loops"), 16);

    // every parameter but the looper's commands (which would record, clear or add tracks) to a random
    // value, the way a host's automation leaves them
    juce::Random random (23);
    std::vector<float> set ((size_t) params.size(), 0.0f);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (100);
        const bool command = i < 8 || name == "Next Loop" || name == "Previous Loop";
        set[(size_t) i] = command ? 0.0f : (params[i]->isBoolean() ? (float) random.nextInt (2) : random.nextFloat());
        params[i]->setValue (set[(size_t) i]);
    }
    processSine (*a, 2);
    pumpMessages (100);

    juce::MemoryBlock chunk;
    a->getStateInformation (chunk);
    std::vector<float> hostValues;
    for (auto* p : params)
        hostValues.push_back (p->getValue());

    auto b = create (description);
    ASSERT_NE (b, nullptr);
    b->setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::AudioBuffer<float> loaded;
    ASSERT_TRUE (soundsOnceLoaded (*b, loaded));
    for (int i = 0; i < params.size(); ++i)
        b->getParameters()[i]->setValue (hostValues[(size_t) i]);
    processSine (*b, 2);
    pumpMessages (100);

    // what the plug-in itself holds now, seen through a fresh save
    juce::MemoryBlock again;
    b->getStateInformation (again);
    const auto treeA = processorTreeFromChunk (chunk), treeB = processorTreeFromChunk (again);
    for (int i = 0; i < params.size(); ++i)
    {
        EXPECT_NEAR (b->getParameters()[i]->getValue(), hostValues[(size_t) i], 1.0e-6f) << names[i];
        const auto savedA = recordValue (treeA, ids[i]), savedB = recordValue (treeB, ids[i]);
        if (! savedA.isVoid())
            EXPECT_NEAR ((double) savedB, (double) savedA, 1.0e-6) << names[i];
    }

    b.reset();
    pumpMessages (20);
    a.reset();
    pumpMessages (20);
}
} // namespace
