/*
 * Covers what a track saves to and loads from value trees, and the details it reads from its
 * clip's file. Play settings and envelope entries live in a "samplePlayer" child of the state
 * tree, while the MIDI mappings use a child whose name ends in the player number. File details go
 * into `metaTree`, which needs a finished load first. Tests of loading change the values
 * beforehand, so a load that did nothing would be noticed.
 */
#include "support/TrackStateFixture.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"
#include "framework/StrictValueTreeReader.h"

using namespace rivetta::test;

// Adds nothing to the fixture. It gives these tests a suite name of their own, since the test
// framework takes that name from the class.
class TrackStateTest : public TrackStateFixture
{
};


TEST_F (TrackStateTest, LoadRestoresPlaySettingsAndSwitchesRecordOff)
{
    struct Case
    {
        juce::var mode;
        bool loopingBefore, loopingAfter;
    };
    // Mode 0 turns looping on and mode 3 turns it off. 7 is not a known mode, so it is tried with
    // both starting states and has to leave each as it was.
    const Case cases[] = { { 0, false, true }, { 3, true, false }, { 7, true, true }, { 7, false, false } };

    for (const auto& c : cases)
    {
        track->setLooping (c.loopingBefore);
        juce::ValueTree state ("SamplePlayer");
        state.getOrCreateChildWithName ("samplePlayer", nullptr).setProperty ("playMode", c.mode, nullptr);
        track->loadExtraState (state);
        EXPECT_EQ (track->isLooping(), c.loopingAfter) << c.mode.toString();
    }

    // Switched on beforehand because the load must turn it off even though the state tree says
    // nothing about it. Otherwise a restored track could come up recording.
    track->setValueOf (SamplePlayer::recordIndex, 1.0f);
    track->setEntranceType (3);
    juce::ValueTree state ("SamplePlayer");
    auto child = state.getOrCreateChildWithName ("samplePlayer", nullptr);
    child.setProperty ("playPoint2", 0.6, nullptr);
    track->loadExtraState (state);
    EXPECT_EQ (track->valueOf (SamplePlayer::recordIndex), 0.0f);
    EXPECT_EQ (track->getEntranceType(), 3);     // no "entranceType": kept
    EXPECT_FALSE (track->getSoloEntranceType()); // no "soloEntranceType": false
    EXPECT_FLOAT_EQ (track->getCuePosition (2), 0.6f);
}

TEST_F (TrackStateTest, MidiTreeIsFoundOnlyByTheSamePlayerNumber)
{
    track->setPlayerNumber (0);
    // Gives one parameter a mapping, so that there is something to save: controller 7 on channel
    // 1.
    track->getParam (SamplePlayer::volumeIndex)->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 0), {}));
    juce::ValueTree midi ("playerMidi0");
    track->saveMidiState (midi);
    EXPECT_TRUE (midi.getChildWithName ("samplePlayer0").isValid());

    SamplePlayer same, other;
    same.setPlayerNumber (0);
    other.setPlayerNumber (1);
    // Value trees share their data when they are passed on, so each player gets a deep copy and
    // neither load can affect the other.
    same.loadMidiState (midi.createCopy());
    other.loadMidiState (midi.createCopy());
    EXPECT_EQ (same.getParam (SamplePlayer::volumeIndex)->getNumMappings(), 1);
    // Player 1 looks for a child with its own number and the tree holds just "samplePlayer0", so
    // no mapping is taken over.
    EXPECT_EQ (other.getParam (SamplePlayer::volumeIndex)->getNumMappings(), 0);
}

TEST_F (TrackStateTest, TrackDataUsesTheFilesOwnRateAndItsTags)
{
    const auto plain = writeWav (dataRoot.getAppData().getChildFile ("plain loop.wav"), 48000.0, 96000);
    ASSERT_TRUE (track->getClip().loadFile (plain));
    // The load runs on another thread, and the details may be read once it has ended.
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));
    track->readTrackData();
    // 96000 samples at the file's own 48000 Hz are 2 seconds. Dividing by 44100 instead would give
    // about 2.18.
    EXPECT_DOUBLE_EQ ((double) track->metaTree["duration"], 2.0);
    EXPECT_DOUBLE_EQ ((double) track->metaTree["length"], 2.0);
    EXPECT_EQ (track->metaTree["artist"].toString(), "Unknown");
    EXPECT_EQ (track->metaTree["album"].toString(), "");
    // The name loses its extension and also the space inside it.
    EXPECT_EQ (track->metaTree["filename"].toString(), "plainloop");

    juce::StringPairArray tags;
    // Loop points are stored in the WAV file under these key names, and come back as text when the
    // file is read.
    tags.set ("NumSampleLoops", "1");
    tags.set ("Loop0Start", "100");
    tags.set ("Loop0End", "900");
    tags.set ("Loop0Type", "0");
    const auto looped = writeWav (dataRoot.getAppData().getChildFile ("looped.wav"), 44100.0, 4410, tags);
    ASSERT_TRUE (track->getClip().loadFile (looped));
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));

    // A loop start that is already present is kept, so it is removed here to let the next read
    // take it from the file.
    track->metaTree.removeProperty ("loop_start", nullptr);
    track->readTrackData();
    EXPECT_EQ (track->metaTree["artist"].toString(), "unknown"); // tags, but no "TPE1"
    EXPECT_EQ (track->metaTree["loop_start"].toString(), "100");
    EXPECT_EQ (track->metaTree["loop_end"].toString(), "900");

    track->metaTree.setProperty ("loop_start", "5", nullptr);
    track->readTrackData();
    EXPECT_EQ (track->metaTree["loop_start"].toString(), "5"); // an existing value stays
}

TEST_F (TrackStateTest, EnvelopeEntriesSaveAsChildrenAndLoadIntoTheGenerator)
{
    const float saved[] = { 250.0f, 400.0f, -12.0f, 800.0f };
    // The four envelope entries have consecutive indices from `attackIndex` on, in the same order
    // as the generator's own parameters. The loops below rely on that.
    for (int i = 0; i < 4; ++i)
        track->getParam (SamplePlayer::attackIndex + i)->setValueInUnits (saved[i]);

    juce::ValueTree state ("SamplePlayer");
    track->saveExtraState (state);
    const auto child = state.getChildWithName ("samplePlayer");

    for (int i = 0; i < 4; ++i)
    {
        auto* entry = track->getParam (SamplePlayer::attackIndex + i);
        EXPECT_TRUE (child.getChildWithName (entry->getRecordId()).isValid()) << entry->getRecordId().toString();
        // Halves each entry after saving, for example 250 to 125, so the saved values can come
        // back only through the load.
        entry->setValueInUnits (saved[i] / 2.0f);
    }

    track->loadExtraState (state);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (track->valueOf (SamplePlayer::attackIndex + i), saved[i], 1.0e-3f) << i;
        // The load has to reach the generator as well as the track's entries, or the display and
        // the sound would disagree.
        EXPECT_NEAR (track->getEnvelope().getParam (i)->getValueInUnits(), saved[i], 1.0e-3f) << i;
    }
    EXPECT_NEAR (track->getEnvelope().getAttackTime(), 250.0, 1.0e-3);
}
