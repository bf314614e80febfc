/*
 * Feeds MIDI blocks to single MidiParam objects and checks how they learn, match, store and clear
 * mappings. Learning is split in two: processMidi picks the message and ends learning, then the
 * message thread adds the entry, writes it to the settings tree and sends the notices. Tests that
 * learn therefore pump messages before they rely on a mapping, while addMapEntry can be used at
 * once. The last test runs both sides at the same time from two threads.
 */
#include "framework/MidiParam.h"
#include "framework/ShowMessage.h"
#include "support/TempDataRoot.h"

#include <atomic>
#include <thread>

using namespace rivetta::test;

namespace
{
class MidiLearnerTest : public DataRootTest
{
protected:
    MidiLearnerTest()
    {
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    // The sink captures this fixture, so it is removed here, before the notices member is
    // destroyed.
    ~MidiLearnerTest() override { setMessageSink ({}); }

    // Runs one block holding the given messages, at sample positions 0, 1, 2 ...
    static void runBlock (MidiParam& p, std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer in, out;
        int position = 0;
        for (const auto& m : messages)
            in.addEvent (m, position++);

        p.processMidi (in, out, {}, p.getValue());
    }

    static juce::ValueTree mapOf (MidiParam& p)
    {
        // Each lookup on an invalid tree gives another invalid tree, so a parameter with nothing
        // stored yields an invalid result and no failure.
        return p.getSettingsTree().getChildWithName (p.getIdentifier()).getChildWithName ("midiMap");
    }

    static juce::ValueTree mapEntry (const juce::String& type, int channel, int number, int controllerValue = 0)
    {
        juce::ValueTree e ("mapEntry");
        e.setProperty ("device", "", nullptr);
        e.setProperty ("type", type, nullptr);
        e.setProperty ("channel", channel, nullptr);
        e.setProperty ("number", number, nullptr);
        // Controller entries carry their number twice, as "number" and as "controllerNumber". The
        // other types have just the common properties.
        if (type == "Control")
        {
            e.setProperty ("controllerNumber", number, nullptr);
            e.setProperty ("controllerValue", controllerValue, nullptr);
        }
        return e;
    }

    juce::StringArray notices;
};
} // namespace

TEST_F (MidiLearnerTest, LearnsTheFirstControllerAndWritesItsEntryLater)
{
    MidiParam p ("Volume", { 0.0f, 1.0f });
    p.startLearning();
    EXPECT_TRUE (p.isLearning());

    // The pitch wheel message comes first and is passed over, so learning takes controller 7 on
    // channel 3.
    runBlock (p, { juce::MidiMessage::pitchWheel (3, 9000), juce::MidiMessage::controllerEvent (3, 7, 100) });

    // learning ended on the audio thread; the entry, the tree write and the notices come from the
    // message thread, so the audio thread allocates nothing
    EXPECT_FALSE (p.isLearning());
    EXPECT_FALSE (p.hasMappings());
    EXPECT_TRUE (notices.isEmpty());
    // Holds for a missing map as well as for an empty one, since both mean that nothing has been
    // written yet.
    EXPECT_FALSE (mapOf (p).isValid() && mapOf (p).getNumChildren() > 0);

    ASSERT_TRUE (pumpUntil ([&] { return notices.size() == 2; }, 2000));
    EXPECT_EQ (p.getNumMappings(), 1);
    EXPECT_EQ (notices[0], " Waiting for Midi ");
    EXPECT_TRUE (notices[1].startsWith ("Mapped "));

    const auto entry = mapOf (p).getChild (0);
    ASSERT_TRUE (entry.hasType ("mapEntry"));
    EXPECT_EQ (entry["type"].toString(), "Control");
    EXPECT_EQ ((int) entry["channel"], 3);
    EXPECT_EQ ((int) entry["number"], 7);
    EXPECT_EQ ((int) entry["controllerNumber"], 7);
    EXPECT_EQ ((int) entry["controllerValue"], 100);

    // the learned controller now drives the parameter at any value
    runBlock (p, { juce::MidiMessage::controllerEvent (3, 7, 127) });
    EXPECT_FLOAT_EQ (p.getValueInUnits(), 1.0f);
    // Had the channel been ignored, the value 0 would have pulled the parameter down from 1.
    runBlock (p, { juce::MidiMessage::controllerEvent (4, 7, 0) }); // other channel
    EXPECT_FLOAT_EQ (p.getValueInUnits(), 1.0f);
}

TEST_F (MidiLearnerTest, NotesMatchOnChannelAndNumber)
{
    MidiParam p ("Pad", { 0.0f, 1.0f });
    p.startLearning();
    runBlock (p, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) });
    EXPECT_FLOAT_EQ (p.getValueInUnits(), 0.0f); // the learned message itself sets nothing
    ASSERT_TRUE (pumpUntil ([&] { return p.hasMappings(); }, 2000));

    runBlock (p, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64) });
    // Velocity sets the value, here 64 / 127, about 0.504. The note-off below brings it back to 0.
    EXPECT_NEAR (p.getValueInUnits(), 64.0f / 127.0f, 1.0e-6);

    runBlock (p, { juce::MidiMessage::noteOff (1, 60) });
    EXPECT_EQ (p.getValueInUnits(), 0.0f);

    // Full velocity on channel 2 would give 1 if the note number alone decided the match.
    runBlock (p, { juce::MidiMessage::noteOn (2, 60, (juce::uint8) 127) });
    EXPECT_EQ (p.getValueInUnits(), 0.0f);
}

TEST_F (MidiLearnerTest, FineControllerSetsThePositionInsideTheCoarseStep)
{
    MidiParam p ("Fine", { 0.0f, 1.0f });
    p.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0), {}));
    p.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 52, 0), {}));
    // The message serves to find the entry by its controller. Its value of 0 plays no part in the
    // result.
    p.setFineForMessage (juce::MidiMessage::controllerEvent (1, 52, 0), true);

    // "fine" lands on the map entry of that controller
    const auto fineEntry = mapOf (p).getChildWithProperty ("controllerNumber", 52);
    EXPECT_TRUE ((bool) fineEntry["fine"]);
    EXPECT_FALSE ((bool) mapOf (p).getChildWithProperty ("controllerNumber", 20)["fine"]);

    runBlock (p, { juce::MidiMessage::controllerEvent (1, 20, 64) });
    runBlock (p, { juce::MidiMessage::controllerEvent (1, 52, 127) });
    // The coarse controller gives 64 / 127, about 0.5039. The fine one adds its 127 / 127 of one
    // coarse step of 1 / 127, which is 127 / 16129 or about 0.0079, for a total of about 0.5118.
    EXPECT_NEAR (p.getValueInUnits(), 64.0f / 127.0f + 127.0f / 16129.0f, 1.0e-4);
}

TEST_F (MidiLearnerTest, LearnButtonModes)
{
    MidiParam toggle ("Toggle", { 0.0f, 1.0f });
    // In mode 1 each press flips the value and the release does nothing, so press, release, press
    // gives 1, 1, 0. Velocity 100 still gives a full 1.
    toggle.setLearnButtonMode (1);
    toggle.addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), {}));

    runBlock (toggle, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    EXPECT_EQ (toggle.getValueInUnits(), 1.0f);
    runBlock (toggle, { juce::MidiMessage::noteOff (1, 60) });
    EXPECT_EQ (toggle.getValueInUnits(), 1.0f);
    runBlock (toggle, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    EXPECT_EQ (toggle.getValueInUnits(), 0.0f);

    MidiParam momentary ("Hold", { 0.0f, 1.0f });
    // In mode 2 the value stays at 1 while a mapped key is down and falls to 0 with the last
    // release. Both keys go down within one block, so presses have to be tracked per key or
    // counted.
    momentary.setLearnButtonMode (2);
    momentary.addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), {}));
    momentary.addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), {}));

    runBlock (momentary, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127) });
    EXPECT_EQ (momentary.getValueInUnits(), 1.0f);
    runBlock (momentary, { juce::MidiMessage::noteOff (1, 60) });
    EXPECT_EQ (momentary.getValueInUnits(), 1.0f); // key 62 still holds it
    runBlock (momentary, { juce::MidiMessage::noteOff (1, 62) });
    EXPECT_EQ (momentary.getValueInUnits(), 0.0f);
}

TEST_F (MidiLearnerTest, LoadingSkipsOnlyDuplicatesAndRebuildsProgramChanges)
{
    MidiParam p ("Cutoff", { 0.0f, 1.0f });
    juce::ValueTree settings ("settings");
    auto map = settings.getOrCreateChildWithName ("Cutoff", nullptr).getOrCreateChildWithName ("midiMap", nullptr);
    map.appendChild (mapEntry ("Control", 1, 7, 10), nullptr);
    // Dropped although its value is 90 and not 10, because the controller value is no part of what
    // makes two entries the same. The first one stays.
    map.appendChild (mapEntry ("Control", 1, 7, 90), nullptr); // the same controller
    map.appendChild (mapEntry ("Control", 1, 8), nullptr);
    map.appendChild (mapEntry ("Program", 1, 5), nullptr);
    map.appendChild (mapEntry ("Bogus", 1, 5), nullptr);

    p.loadMidiMap (settings);

    // Five entries less one duplicate. The order is kept: controller 7, controller 8, program 5,
    // and the unknown type "Bogus", which still takes a place.
    ASSERT_EQ (p.getNumMappings(), 4);
    EXPECT_EQ (p.getMapping (0).message.getControllerValue(), 10);
    EXPECT_EQ (p.getMapping (1).message.getControllerNumber(), 8);

    const auto program = p.getMapping (2).message;
    ASSERT_TRUE (program.isProgramChange());
    EXPECT_EQ (program.getProgramChangeNumber(), 5);
    EXPECT_EQ (program.getChannel(), 1);

    p.setValueInUnits (0.25f);
    runBlock (p, { juce::MidiMessage::programChange (1, 5), juce::MidiMessage::pitchWheel (1, 16383) });
    EXPECT_FLOAT_EQ (p.getValueInUnits(), 0.25f); // program changes never fire here

    // a second load of the same map adds nothing, and later writes go to the loaded tree
    p.loadMidiMap (settings);
    EXPECT_EQ (p.getNumMappings(), 4);
    p.clearMidiMap();
    EXPECT_EQ (map.getNumChildren(), 0);
    EXPECT_FALSE (p.hasMappings());
}

TEST_F (MidiLearnerTest, ClearingWithoutASettingsChildCreatesAnEmptyMap)
{
    MidiParam p ("Drive", { 0.0f, 1.0f });
    // Learning is left running on purpose, to show that clearing the map also ends it.
    p.startLearning();
    p.clearMidiMap();

    EXPECT_FALSE (p.isLearning());
    const auto child = p.getSettingsTree().getChildWithName ("Drive");
    ASSERT_TRUE (child.isValid());
    ASSERT_TRUE (child.getChildWithName ("midiMap").isValid());
    EXPECT_EQ (child.getChildWithName ("midiMap").getNumChildren(), 0);
}

TEST_F (MidiLearnerTest, LearnMenuListsMappingsNewestFirst)
{
    MidiParam p ("Menu", { 0.0f, 1.0f });

    // Flattens the menu into text, with section headers in brackets and other items as their ids,
    // so one string comparison covers content and order.
    auto idsOf = [] (const juce::PopupMenu& menu) {
        juce::StringArray out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.add (item.isSectionHeader ? "[" + item.text + "]" : juce::String (item.itemID));
        }
        return out;
    };

    EXPECT_EQ (idsOf (p.createLearnMenu()).joinIntoString (","), "221,222");

    p.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 1, 0), {}));
    p.addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), {}));
    // The two mappings take the ids 3 and 4, and the note, added last, is listed first as 4.
    // Without mappings the header is missing too, as the check above shows.
    EXPECT_EQ (idsOf (p.createLearnMenu()).joinIntoString (","), "221,222,[Mapped:],4,3");

    // the newest entry is the map's first child
    EXPECT_EQ (mapOf (p).getChild (0)["type"].toString(), "NoteOn");

    p.handleLearnMenuResult (221);
    EXPECT_TRUE (p.isLearning());
    // One past the highest mapping id in use, so the result must change neither the learning state
    // nor the map.
    p.handleLearnMenuResult (5); // not a command
    EXPECT_TRUE (p.isLearning());
    // This command ends learning and also removes the two mappings added above.
    p.handleLearnMenuResult (222);
    EXPECT_FALSE (p.isLearning());
    EXPECT_FALSE (p.hasMappings());
}

TEST_F (MidiLearnerTest, LearnButtonClicks)
{
    MidiParam p ("Button", { 0.0f, 1.0f });
    juce::Component button;

    EXPECT_FALSE (p.handleButtonLearnMenu (&button)); // a left click is the button's own

    p.startLearning();
    EXPECT_TRUE (p.handleButtonLearnMenu (&button)); // while learning any click restarts it
    EXPECT_TRUE (p.isLearning());
}

TEST_F (MidiLearnerTest, AudioThreadLearningSurvivesConcurrentEdits)
{
    MidiParam p ("Stress", { 0.0f, 1.0f });
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::MidiBuffer in, out;
        // Every block offers two messages that can be learnt, so a learning request is likely to
        // be met while the other thread is editing.
        in.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
        in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 1);

        for (int i = 0; i < 100000; ++i)
        {
            p.processMidi (in, out, "dev", p.getValue());
            blocks = i + 1;
        }
        done = true;
    });

    for (int i = 0; i < 1000; ++i)
    {
        p.startLearning();
        // Pumping in every third round varies the timing: some learnt messages get their entry
        // before the map is cleared, others are still pending when it happens.
        if (i % 3 == 0)
            pumpMessages (1);
        p.clearMidiMap();
    }

    // Keeps delivering messages until the audio loop is through, so updates it posts are handled
    // while it is still running.
    while (! done.load())
        pumpMessages (5);

    // The thread holds references to p and to both atomics, so it has to end before they go out of
    // scope.
    audio.join();
    // Lets updates still queued from the last blocks arrive while p exists.
    pumpMessages (20);
    EXPECT_EQ (blocks.load(), 100000);
}
