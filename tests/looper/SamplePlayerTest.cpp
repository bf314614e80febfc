/*
 * Drives a sampler track through its public calls and checks what it reports: its parameter table,
 * load state, playback position and state codes. The tests share a fixture that owns the track;
 * they fill its clip with a given number of samples, act on it, then read it back. Work posted
 * from other threads and change messages arrive only while the message loop runs, so those tests
 * pump messages before they assert. Destroying the track early, through track.reset(), shows what
 * happens to work and references that outlive it.
 */
#include "support/SamplePlayerTestSupport.h"

#include "fxchain/EffectsReferencer.h"

#include <thread>

using namespace rivetta::test;

namespace
{
struct ParamSpot
{
    int index;
    const char* name;
    int buttonMode;
};
} // namespace

TEST_F (TrackTest, NewTrackAnswersItsIdentityAndTable)
{
    EXPECT_EQ (track->getName(), "Sample Player");
    EXPECT_EQ (track->effectId, -1);
    EXPECT_EQ (track->enabledParam.getValueInUnits(), 1.0f);
    EXPECT_EQ (track->enabledParam.getName (20), "enabled");
    // This has to stop the test on failure, since the rows below index up to 41 and a shorter list
    // could not answer them.
    ASSERT_EQ (track->getNumParams(), 42);
    EXPECT_EQ (track->getParameters().size(), 42);

    const ParamSpot spots[] = { { 0, "Launch", 0 }, { 1, "Record", 1 }, { 2, "Play", 2 }, { 3, "Stop", 2 }, { 4, "Stack", 1 }, { 5, "Clear", 2 }, { 6, "1", 2 }, { 13, "8", 2 }, { 14, "X", 2 }, { 21, "X", 2 }, { 26, "Stack Decay", 0 }, { 31, "Tempo", 0 }, { 32, "Pitch", 0 }, { 36, "Slice Trigger", 0 }, { 37, "Slice Length", 0 }, { 39, "Resync", 1 }, { 40, "Sync Position", 1 }, { 41, "Sync Lock", 1 } };

    for (const auto& s : spots)
    {
        SCOPED_TRACE (s.index);
        EXPECT_EQ (param (s.index).getName (30), s.name);
        EXPECT_EQ (param (s.index).getLearnButtonMode(), s.buttonMode);
        // host index equals list index
        EXPECT_EQ (track->getParameters()[s.index], &param (s.index));
    }

    // Display names repeat (14 and 21 both show "X"), so the identifiers are what tells such
    // parameters apart. Index 6 shows "1" but is Cue1.
    EXPECT_EQ (param (6).getIdentifier(), juce::Identifier ("Cue1"));
    EXPECT_EQ (param (13).getIdentifier(), juce::Identifier ("Cue8"));
    EXPECT_EQ (param (14).getIdentifier(), juce::Identifier ("ClearCue1"));
    EXPECT_EQ (param (35).getIdentifier(), juce::Identifier ("syncedLength_Measures"));

    // views share the value of the node's and the shifter's own parameters
    auto& node = track->node;
    EXPECT_EQ (param (22).getValueObject(), node.volume->getValueObject());
    EXPECT_EQ (param (23).getValueObject(), node.pan->getValueObject());
    EXPECT_EQ (param (24).getValueObject(), node.mute->getValueObject());
    EXPECT_EQ (param (25).getValueObject(), node.solo->getValueObject());
    EXPECT_EQ (param (25).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (31).getValueObject(), track->getShifter().getParam (BPMShifter::tempoIndex)->getValueObject());
    EXPECT_EQ (param (41).getValueObject(), track->getShifter().getParam (BPMShifter::syncLockIndex)->getValueObject());

    EXPECT_EQ (param (31).getNormalisableRange().start, 0.125f);
    EXPECT_EQ (param (31).getNormalisableRange().end, 8.0f);
    EXPECT_EQ (param (31).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (32).getNormalisableRange().start, -12.0f);
    EXPECT_EQ (param (32).getNormalisableRange().end, 12.0f);
    EXPECT_EQ (param (32).getUnits(), "semis");
    EXPECT_EQ (param (37).getNormalisableRange().start, 1.0f / 64.0f);
    EXPECT_EQ (param (37).getNormalisableRange().end, 16.0f);
    EXPECT_EQ (param (37).getValueObject()->getBeatType(), 3);
    EXPECT_EQ (param (37).getUnits(), "meas");
    EXPECT_FLOAT_EQ (param (37).getValueInUnits(), 0.25f);
    EXPECT_EQ (param (41).getValueInUnits(), 1.0f);
    EXPECT_FLOAT_EQ (param (40).getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (param (41).getDefaultValue(), 1.0f);

    // the envelope views start at 0, 0, 1 and 0.02 of their scales
    EXPECT_NEAR (param (27).getValue(), 0.0f, 1.0e-6f);
    EXPECT_NEAR (param (28).getValue(), 0.0f, 1.0e-6f);
    EXPECT_NEAR (param (29).getValue(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (param (30).getValue(), 0.02f, 1.0e-4f);

    EXPECT_EQ (track->getPlayMode(), 1);
    EXPECT_EQ (track->getEntranceType(), 1);
    const float cues[] = { 0.0f, 0.25f, 0.5f, 0.75f, -1.0f, -1.0f, -1.0f, -1.0f };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (track->getCuePosition (k), cues[k]);
    EXPECT_EQ (track->getState(), 0);

    for (int i = 0; i < 42; ++i)
    {
        // Ten parameters record snapshots: Launch, Play and the eight cues at 6 to 13. The other
        // 32, such as Record at 1 and ClearCue1 at 14, must not.
        const bool records = i == 0 || i == 2 || (i >= 6 && i <= 13);
        EXPECT_EQ (param (i).getValueObject()->isRecordingSnapshots(), records) << i;
    }
}

TEST_F (TrackTest, EffectsHostViewsEveryParameterAndFollowsThePlayerNumber)
{
    auto& host = track->getSampleHost();
    ASSERT_EQ (host.ObjectWithParamArray::getNumParams(), 42);

    for (int i = 0; i < 42; ++i)
    {
        auto* view = host.ObjectWithParamArray::getParam (i);
        ASSERT_NE (view, nullptr);
        EXPECT_NE (view, &param (i));
        EXPECT_EQ (view->getValueObject(), param (i).getValueObject()) << i;
    }

    EXPECT_EQ (host.getName(), "Sampler" + juce::String (track->getPlayerNumber()));
    EXPECT_EQ (host.getTitle(), "Sampler " + juce::String (track->getPlayerNumber() + 1));

    track->setPlayerNumber (4);
    EXPECT_EQ (track->getPlayerNumber(), 4);
    EXPECT_EQ (host.getTitle(), "Sampler 5");
}

TEST_F (TrackTest, PlayerNumbersCountUp)
{
    SamplePlayer second;
    EXPECT_EQ (second.getPlayerNumber(), track->getPlayerNumber() + 1);
}

TEST_F (TrackTest, IsLoadedFollowsRecordingLoaderFileAndSamples)
{
    EXPECT_FALSE (track->isLoaded());

    fillClip (1000);
    EXPECT_TRUE (track->isLoaded()); // a recording in memory

    track->getClip().clear();
    EXPECT_FALSE (track->isLoaded());

    track->startRecording();
    EXPECT_TRUE (track->isLoaded());
    track->clear();

    // an existing clip file
    const auto file = dataRoot.getAppData().getChildFile ("clip.wav");
    fillClip (4410);
    ASSERT_TRUE (track->getClip().writeToFile (file.getFullPathName()));
    EXPECT_TRUE (track->isLoaded());
    EXPECT_EQ (track->getClipFile(), file);

    // while the loader runs (held up by the clip's lock) the track is not loaded
    track->getClip().clear();
    {
        // The scope must end before the wait below: the loader needs this lock to finish, so
        // waiting with it held could not succeed.
        const juce::ScopedLock sl (track->getClip().getLock());
        ASSERT_TRUE (track->getClip().loadFile (file));
        EXPECT_FALSE (track->isLoaded());
        EXPECT_TRUE (track->isLoading());
        EXPECT_EQ (track->getClipLength(), 0);
    }

    EXPECT_TRUE (pumpUntil ([this] { return ! track->getClip().isThreadRunning(); }));
    EXPECT_TRUE (track->isLoaded());
    EXPECT_EQ (track->getClipLength(), 4410);

    // the block's state code knows of the file without asking the disk
    pumpMessages (20);
    EXPECT_EQ (track->computeStateCode(), 1);
    track->clear();
    EXPECT_EQ (track->computeStateCode(), 0);
}

TEST_F (TrackTest, QueriesOfLengthTitleCuesAndPosition)
{
    // Lengths are in samples at 44100 per second, so this is 61 seconds. Above a minute no tempo
    // is guessed and the answer is 0; exactly 60 seconds still counts as short.
    fillClip (61 * 44100);
    EXPECT_TRUE (track->isLongerThanMinute());
    EXPECT_EQ (track->guessClipTempo(), 0.0f);

    fillClip (60 * 44100);
    EXPECT_FALSE (track->isLongerThanMinute());

    fillClip (2 * 44100);
    // Two seconds taken as one bar of four beats give 4 * 60 / 2 = 120.
    EXPECT_FLOAT_EQ (track->guessClipTempo(), 120.0f);

    EXPECT_EQ (track->getTitle(), "Sample Player");
    track->metaTree.setProperty ("title", "Bass Line", nullptr);
    EXPECT_EQ (track->getTitle(), "Bass Line");

    // An index outside 0 to 7 answers 0 and is not moved to the nearest cue, which for 8 would be
    // the -1 that cue 7 starts with.
    EXPECT_EQ (track->getCuePosition (8), 0.0f);
    EXPECT_EQ (track->getCuePosition (-1), 0.0f);

    EXPECT_EQ (track->getPlayPositionRatio(), 0.0f);
    // The clip holds 88200 samples, so a start at 44100 reads as 0.5. The seek to 500000 lies far
    // past the end and the ratio stops at 1.
    track->launchAt (44100, 1.0f);
    EXPECT_FLOAT_EQ (track->getPlayPositionRatio(), 0.5f);
    track->getShifter().seek (500000.0, 0.0, 1.0f);
    EXPECT_FLOAT_EQ (track->getPlayPositionRatio(), 1.0f);
}

TEST_F (TrackTest, FocusFromAWorkerSelectsTheTrackOnceTheLoopRuns)
{
    EffectsReferencer::Ptr selected (new EffectsReferencer());
    track->setSelectedLoopReferencer (selected);
    EXPECT_FALSE (track->isSelected());

    // Joining at once proves focus() has returned, so the null host checked next comes from the
    // selection being deferred, not from a worker still on its way.
    std::thread worker ([this] { track->focus(); });
    worker.join();

    EXPECT_EQ (selected->getHost(), nullptr); // not before the message loop runs
    EXPECT_TRUE (pumpUntil ([&] { return selected->getHost() != nullptr; }));
    EXPECT_EQ (selected->getHost(), &track->getSampleHost());
    EXPECT_TRUE (track->isSelected());
    EXPECT_EQ (selected->getName(), track->getSampleHost().getTitle());
}

TEST_F (TrackTest, ReleaseTempoHoldsOnlyForSyncedLoopsOrLongClips)
{
    auto held = [this] (int i) { return (bool) param (i).getValueObject()->getHeldValue().getValue(); };

    // Both conditions are tried alone first: Sync Lock without looping, then looping without Sync
    // Lock. Either way the hold on Tempo stays; with both, 31 to 33 are released and 34 stays
    // held.
    fillClip (bar);
    track->releaseTempoHolds(); // Sync Lock on, but neither looping nor long
    EXPECT_TRUE (held (31));

    track->setLooping (true);
    param (41).setValueInUnits (0.0f);
    track->releaseTempoHolds();
    EXPECT_TRUE (held (31));

    param (41).setValueInUnits (1.0f);
    track->releaseTempoHolds();

    for (int i : { 31, 32, 33 })
        EXPECT_FALSE (held (i)) << i;
    EXPECT_TRUE (held (34));
}

TEST_F (TrackTest, StackDecayIsAFactorOfAtMostOne)
{
    auto& decay = param (26);
    EXPECT_EQ (decay.getValueInUnits(), 0.0f);
    EXPECT_EQ (decay.getDefaultValue(), 0.0f);

    decay.setValueInUnits (50.0f);
    EXPECT_EQ (decay.getValueInUnits(), 1.0f);

    // what the main processor writes for -6 dB
    decay.setValueInUnits (0.501f);
    EXPECT_NEAR (decay.getValueInUnits(), 0.501f, 1.0e-5f);

    // the skew puts 0.2 at the middle of the host's scale
    decay.setValueNotifyingHost (0.5f);
    // On a 0 to 1 range the skew exponent s solves 0.2^s = 0.5, about 0.43; without a skew the
    // host's 0.5 would read back as 0.5.
    EXPECT_NEAR (decay.getValueInUnits(), 0.2f, 1.0e-4f);
}

TEST_F (TrackTest, PostedCommandRunsOnTheMessageThread)
{
    fillClip (bar);
    param (1).setValueInUnits (1.0f);

    std::thread worker ([this] { track->postCommand (SamplePlayer::Command::clear); });
    worker.join();

    EXPECT_EQ (track->getClipLength(), bar); // nothing yet on the worker
    EXPECT_TRUE (pumpUntil ([this] { return track->getClipLength() == 0; }));
    EXPECT_EQ (param (1).getValueInUnits(), 0.0f);
}

TEST_F (TrackTest, PostedCommandIsDroppedWhenTheTrackGoesFirst)
{
    fillClip (bar);

    std::thread worker ([this] {
        track->postCommand (SamplePlayer::Command::clear);
        track->postCommand (SamplePlayer::Command::focus);
    });
    // The worker has to finish before the track is destroyed, or it could call postCommand on a
    // dead object. Both commands are then still queued, because no messages were pumped.
    worker.join();

    track.reset();
    pumpMessages (50); // would touch a destroyed track if anything were left queued
    SUCCEED();
}

TEST_F (TrackTest, StateCodeFollowsTheTable)
{
    ChangeCounter changes;
    track->addChangeListener (&changes);

    EXPECT_EQ (track->computeStateCode(), 0);
    fillClip (bar);
    EXPECT_EQ (track->computeStateCode(), 1);

    // The codes depend on more than one condition at a time: playing once is 2, looped is 3, and
    // stacking turns the looped case into 6.
    track->launchAt (0, 1.0f);
    EXPECT_EQ (track->computeStateCode(), 2);

    track->setLooping (true);
    EXPECT_EQ (track->computeStateCode(), 3);

    track->setStacking (true);
    EXPECT_EQ (track->computeStateCode(), 6);
    track->setStacking (false);

    track->toggleLoopPlay(); // want play off while still playing
    EXPECT_EQ (track->computeStateCode(), 7);

    track->clear();
    track->setLooping (true);
    track->startRecording();
    EXPECT_EQ (track->computeStateCode(), 5);
    setTransport (120.0, 0.0, false);
    EXPECT_EQ (track->computeStateCode(), 8);
    setTransport (120.0, 0.0, true);

    track->clear();
    track->setLooping (false);
    // The clip must exceed a minute here: a one-bar clip played once gave 2 above, this one gives
    // 4.
    fillClip (61 * 44100);
    track->launchAt (0, 1.0f);
    EXPECT_EQ (track->computeStateCode(), 4);

    // Earlier changes are delivered first, then the count starts at 0. The repeated 4 adds
    // nothing, and the pump between 4 and 1 is needed because a ChangeBroadcaster merges messages
    // not yet delivered; that leaves two.
    pumpMessages (20);
    changes.count = 0;
    track->setState (4);
    track->setState (4);
    pumpMessages (20);
    track->setState (1);
    pumpMessages (20);
    EXPECT_EQ (changes.count, 2);
    EXPECT_EQ (track->getState(), 1);

    // The counter is a local and the track outlives it, so it must be unregistered before the test
    // returns.
    track->removeChangeListener (&changes);
}

TEST_F (TrackTest, WaveformLevelAveragesTheClipsCache)
{
    // Eight stretches of 512 samples at one constant level, so an average taken well within them
    // gives that level back; 512 * 9 starts past the end and gives 0.
    fillClip (512 * 8, 0.5f);
    EXPECT_NEAR (track->getWaveformLevel (0, 512, -1), 0.5f, 1.0e-5f);
    EXPECT_NEAR (track->getWaveformLevel (0, 512, 1), 0.5f, 1.0e-5f);
    // near the end fewer bins contribute, so the level falls off
    EXPECT_LT (track->getWaveformLevel (512 * 7, 512, 0), 0.5f);
    EXPECT_EQ (track->getWaveformLevel (512 * 9, 512, 0), 0.0f);
}

TEST_F (TrackTest, SelectedLoopReadsNoneOnceTheTrackIsGone)
{
    EffectsReferencer::Ptr selected (new EffectsReferencer());
    track->setSelectedLoopReferencer (selected);
    track->focus();
    ASSERT_TRUE (track->isSelected());

    // The referencer outlives the track it points to, so the destruction must reset it; otherwise
    // getHost() would answer a dangling pointer.
    track.reset();
    pumpMessages (20);
    EXPECT_EQ (selected->getHost(), nullptr);
    EXPECT_EQ (selected->getName(), "none");
}
