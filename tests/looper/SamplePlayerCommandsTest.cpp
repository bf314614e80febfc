/*
 * Drives a track's commands directly on the fixture's `track` and checks the state they leave
 * behind: play flags, head positions, parameter values and clip contents. Most tests fill the clip
 * with a known number of samples, set the play mode or transport, issue one command and read the
 * result back. The samples-per-bar arithmetic rests on 44100 Hz and 120 BPM, where `bar` is 88200
 * samples. Clip loading and the record helper run on threads of their own, so tests that start
 * them pump messages until the work is done. Parameters are addressed by index, so renumbering
 * them breaks these tests.
 */
#include "support/SamplePlayerTestSupport.h"

using namespace rivetta::test;

TEST_F (TrackTest, LaunchSeeksToTheFirstCueWithTheVelocityGain)
{
    fillClip (bar);
    track->setCuePosition (0, 0.0f);

    const struct
    {
        // Velocity maps to gain along a curve, not a straight line: half velocity gives about
        // 0.30. A negative velocity gives silence, yet the launch still goes ahead and both play
        // flags are set.
        float velocity, gain;
    } cases[] = { { 1.0f, 1.0f }, { 0.5f, 0.3035f }, { 0.0f, 0.0001f }, { -0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        // Moves the head away from the cue first, so a launch that failed to seek would leave 1000
        // here instead of 0.
        track->getShifter().seek (1000.0, 0.0, 1.0f);
        track->launchAt (-1, c.velocity);
        EXPECT_EQ (track->getShifter().getReadPosition(), 0.0f);
        EXPECT_NEAR (track->getVelocityGain(), c.gain, 1.0e-4f);
        EXPECT_NEAR (track->node.extraGain, c.gain, 1.0e-4f);
        EXPECT_TRUE (track->getPlayingFlag());
        EXPECT_TRUE (track->getWantPlay());
    }

    // a cue other than the start
    track->setCuePosition (0, 0.5f);
    track->launchAt (-1, 1.0f);
    // Cues are stored as a fraction of the clip: 0.5 x 88200 samples = 44100.
    EXPECT_EQ (track->getShifter().getReadPosition(), 44100.0f);
}

TEST_F (TrackTest, LaunchDoesNothingWithoutALoadedClip)
{
    track->getShifter().seek (123.0, 0.0, 1.0f);
    track->launchAt (0, 0.5f);
    EXPECT_FALSE (track->getPlayingFlag());
    // The gain stays at 1 although 0.5 was passed, so the launch gives up before it stores the
    // velocity.
    EXPECT_EQ (track->getVelocityGain(), 1.0f);

    // loading: held up by the clip's lock
    fillClip (4410);
    const auto file = dataRoot.getAppData().getChildFile ("c.wav");
    ASSERT_TRUE (track->getClip().writeToFile (file.getFullPathName()));
    track->getClip().clear();
    {
        // Holding the clip's lock keeps the load from finishing, which fixes the track in its
        // loading state for the check below. The lock is re-entrant, so calls made on this same
        // thread do not block on it.
        const juce::ScopedLock sl (track->getClip().getLock());
        track->getClip().loadFile (file);
        track->launchAt (0, 0.5f);
        EXPECT_FALSE (track->getPlayingFlag());
    }
    // With the lock released the loader can finish. The test waits for it so that the thread does
    // not outlive the test's use of the clip.
    pumpUntil ([this] { return ! track->getClip().isThreadRunning(); });
}

TEST_F (TrackTest, LaunchTakesTheSyncPositionOnlyWhenBothSyncSwitchesAreOff)
{
    fillClip (bar);
    // A marker value: as long as 7 is read back, the launch has not written its own position.
    track->getShifter().setSyncPosition (7.0f);

    track->launchAt (2000, 1.0f);
    EXPECT_EQ (track->getShifter().getSyncPosition(), 7.0f); // Sync Lock is on

    param (41).setValueInUnits (0.0f);
    track->launchAt (3000, 1.0f);
    EXPECT_EQ (track->getShifter().getSyncPosition(), 3000.0f);

    // Parameter 41 is still off here, so this shows that parameter 40 alone is also enough to keep
    // the launch position out. The 3000 from the launch before must survive.
    param (40).setValueInUnits (1.0f);
    track->launchAt (4000, 1.0f);
    EXPECT_EQ (track->getShifter().getSyncPosition(), 3000.0f);
}

TEST_F (TrackTest, CyclePlayModeFollowsTheClipLength)
{
    const struct
    {
        // The cycle runs 0, 1, 2 and back to 0, where 0 is the looping mode. From 2, a one-second
        // clip skips the loop and goes to 1, while a clip of a full bar may loop. Mode 3, used for
        // long clips, does not take part in the cycle and stays as it is.
        int from, clipLength, to;
        bool looping;
    } cases[] = { { 2, 44100, 1, false }, { 2, bar, 0, true }, { 0, bar, 1, false }, { 1, bar, 2, false }, { 3, 61 * 44100, 3, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.clipLength));
        fillClip (c.clipLength);
        param (41).setValueInUnits (0.0f);
        track->setPlayMode (c.from);
        track->cyclePlayMode();
        EXPECT_EQ (track->getPlayMode(), c.to);
        EXPECT_EQ (track->isLooping(), c.looping);
    }
}

TEST_F (TrackTest, ApplyPlayModeForcesLongTracksAndMillisecondEnvelopes)
{
    // A 61-second clip counts as long, so applying the play mode overrides the loop that was asked
    // for and puts the track in mode 3.
    fillClip (61 * 44100);
    track->setPlayMode (0);
    ASSERT_TRUE (track->isLooping());
    track->applyPlayMode();
    EXPECT_EQ (track->getPlayMode(), 3);
    EXPECT_FALSE (track->isLooping());

    fillClip (44100);
    track->applyPlayMode(); // 3 becomes a one-shot again
    EXPECT_EQ (track->getPlayMode(), 1);
    EXPECT_TRUE (track->getEnvelope().decayEnabled);

    for (int mode : { 1, 2 })
    {
        track->setPlayMode (mode);
        track->applyPlayMode();
        EXPECT_EQ (track->getPlayMode(), mode);

        // Applying either one-shot mode must leave these two envelope times in milliseconds, with
        // a range from 0.1 to 6000. The current value is checked as well, because a value kept
        // from another range could lie below the new minimum.
        for (int index : { 27, 30 })
        {
            SCOPED_TRACE (index);
            const auto range = param (index).getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, 0.1f);
            EXPECT_FLOAT_EQ (range.end, 6000.0f);
            EXPECT_EQ (param (index).getUnits(), "ms");
            EXPECT_GE (param (index).getValueInUnits(), 0.1f);
        }
    }

    // a looping one-shot becomes a loop with its decay off
    track->setPlayMode (0);
    track->applyPlayMode();
    EXPECT_EQ (track->getPlayMode(), 0);
    EXPECT_FALSE (track->getEnvelope().decayEnabled);

    // nothing while the shared rate is 0
    shared->deviceSetup.setSampleRate (0.0);
    // This clip would force mode 3, as at the start of the test. With a rate of 0 its length in
    // seconds cannot be worked out, so the mode has to stay at 0.
    fillClip (61 * 44100);
    track->applyPlayMode();
    EXPECT_EQ (track->getPlayMode(), 0);
}

TEST_F (TrackTest, LoopLengthAndTempoGuesses)
{
    const struct
    {
        double seconds;
        // Measures are counted at the master tempo: at 120 BPM a bar of four beats lasts 2
        // seconds, so 8 seconds give 4 measures and half a second gives a quarter.
        float measures;
    } fits[] = { { 2.0, 1.0f }, { 8.0, 4.0f }, { 0.5, 0.25f }, { 4.0, 2.0f } };

    for (const auto& f : fits)
    {
        SCOPED_TRACE (f.seconds);
        // Narrows the loop beforehand, because fitting must also open the loop points to the whole
        // clip, from 0 to 1.
        track->getLoopPoint (0).setValueInUnits (0.3f);
        track->getLoopPoint (1).setValueInUnits (0.6f);
        track->fitLoopLengthToClip (f.seconds * 44100.0);
        EXPECT_FLOAT_EQ (param (35).getValueInUnits(), f.measures);
        EXPECT_EQ (track->getLoopPoint (0).getValueInUnits(), 0.0f);
        EXPECT_EQ (track->getLoopPoint (1).getValueInUnits(), 1.0f);
    }

    // 0 means the clip's own length; nothing without one
    param (35).setValueInUnits (8.0f);
    track->fitLoopLengthToClip (0.0);
    EXPECT_EQ (param (35).getValueInUnits(), 8.0f);
    fillClip (8 * 44100);
    track->fitLoopLengthToClip (0.0);
    // 8 seconds at 2 seconds per bar make 4 measures, now taken from the clip's own length.
    EXPECT_EQ (param (35).getValueInUnits(), 4.0f);

    // The guess first takes the length as one bar of four beats: 88200 samples are 2 seconds, so 4
    // beats in 2 seconds are 120 BPM. A length or rate of 0 gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ (guessTempoFromLength (88200.0, 44100.0), 120.0f);
    EXPECT_EQ (guessTempoFromLength (0.0, 44100.0), 0.0f);
    EXPECT_EQ (guessTempoFromLength (88200.0, 0.0), 0.0f);
    EXPECT_FLOAT_EQ (guessTempoFromLength (3.0 * 44100.0, 44100.0), 80.0f);
    // Four beats in 6 seconds would be 40 BPM, which is doubled to 80. The half-second case below
    // goes the other way: 480 is halved to 240 and then to 120.
    EXPECT_FLOAT_EQ (guessTempoFromLength (6.0 * 44100.0, 44100.0), 80.0f);
    EXPECT_FLOAT_EQ (guessTempoFromLength (0.5 * 44100.0, 44100.0), 120.0f);
    EXPECT_FLOAT_EQ (guessTempoFromLength (0.01, 44100.0), 120.0f); // still above 200 after 20 halvings
}

TEST_F (TrackTest, TargetTempoFitsTheLoopToTheMasterBars)
{
    fillClip (2 * bar);
    track->setLooping (true);
    param (35).setValueInUnits (2.0f);
    // The clip lasts 4 seconds and two measures at 120 BPM also last 4 seconds, so it plays at its
    // own speed.
    EXPECT_DOUBLE_EQ (track->computeTargetTempo(), 1.0);

    setTransport (90.0, 0.0);
    // At 90 BPM two measures last 5.333 seconds, so the 4-second clip has to run at 4 / 5.333 =
    // 0.75.
    EXPECT_NEAR (track->computeTargetTempo(), 0.75, 1.0e-9);

    track->setLooping (false);
    // A one-shot ignores the master tempo, which is still 90 here.
    EXPECT_DOUBLE_EQ (track->computeTargetTempo(), 1.0);

    fillClip (61 * 44100);
    param (41).setValueInUnits (0.0f);
    track->applyPlayMode();
    ASSERT_EQ (track->getPlayMode(), 3);
    // A long clip follows the master tempo without looping. The result is the plain ratio 90 / 120
    // and does not depend on the loop length.
    EXPECT_NEAR (track->computeTargetTempo(), 0.75, 1.0e-9);
}

TEST_F (TrackTest, StartRecordingPlacesTheHeadOneBlockBeforeTheBarPhase)
{
    // Starting a recording also selects the track, which goes through this shared referencer. It
    // has to be set before the recording starts for the selection check below to hold.
    EffectsReferencer::Ptr selected (new EffectsReferencer());
    track->setSelectedLoopReferencer (selected);

    track->setLooping (true);
    // These four parameters are moved off their defaults so that the reset made by the recording
    // can be seen.
    param (35).setValueInUnits (4.0f);
    param (31).setValueInUnits (2.0f);
    param (33).setValueInUnits (5.0f);
    param (32).setValueInUnits (3.0f);
    setTransport (120.0, 2.0);

    track->startRecording();

    // Quarter note 2 is half-way through the bar, which is sample 44100. The head goes one block
    // of 512 samples before that, so 44100 - 512 = 43588, and the read and write heads start
    // together there.
    EXPECT_EQ (track->getRecordStart(), 43588);
    EXPECT_EQ (track->getShifter().getReadPosition(), 43588.0f);
    EXPECT_EQ (track->getShifter().getWritePosition(), 43588.0f);
    EXPECT_EQ (param (35).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (31).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (33).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (32).getValueInUnits(), 0.0f);

    const auto buffer = track->getClip().getContent();
    EXPECT_EQ (buffer.getNumChannels(), 2);
    // The buffer is allocated in advance as one silent bar, so the loop's length is fixed before
    // any input has been written.
    EXPECT_EQ (buffer.getNumSamples(), bar);
    EXPECT_EQ (buffer.getMagnitude (0, bar), 0.0f);

    EXPECT_TRUE (track->isRecording());
    EXPECT_TRUE (track->getPlayingFlag());
    EXPECT_TRUE (track->getWantPlay());
    EXPECT_TRUE (track->isSelected());

    // a one-shot records from the start
    track->clear();
    track->setLooping (false);
    track->startRecording();
    EXPECT_EQ (track->getRecordStart(), 0);
    EXPECT_FALSE (track->getPlayingFlag());
}

TEST_F (TrackTest, StopRecordingEndsLoopsAtTheBarAndOneShotsAtOnce)
{
    track->setLooping (true);
    track->startRecording();
    track->stopRecording();
    // Stopping a loop is a request: the track goes on recording, with state 8, until the bar ends.
    // A clear before then must also drop the request.
    EXPECT_TRUE (track->isFinishPending());
    EXPECT_EQ (track->getState(), 8);
    EXPECT_TRUE (track->isRecording());

    track->clear();
    EXPECT_FALSE (track->isFinishPending());
    track->setLooping (false);
    track->startRecording();
    track->stopRecording();
    EXPECT_FALSE (track->isRecording());
    EXPECT_EQ (track->getClipLength(), 0); // cut to what was written: nothing
}

TEST_F (TrackTest, StackingStartsOverAudioOrOnAFreshBar)
{
    track->setStacking (true);
    EXPECT_TRUE (track->isStacking());
    // With no audio to stack on, the track makes its own silent stereo bar and starts playing it.
    // Parameters 1 and 4 are switched on along with the stack.
    EXPECT_EQ (track->getClip().getContent().getNumChannels(), 2);
    EXPECT_EQ (track->getClipLength(), bar);
    EXPECT_EQ (track->getClip().getContent().getMagnitude (0, bar), 0.0f);
    EXPECT_EQ (param (1).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (4).getValueInUnits(), 1.0f);
    EXPECT_TRUE (track->getPlayingFlag());

    // asking again for the same state does nothing: the write head stays where the stack began
    track->setStacking (false);
    track->getShifter().seek (1000.0, 0.0, 1.0f);
    track->setStacking (true);
    EXPECT_EQ (track->getShifter().getWritePosition(), 1000.0f);
    track->getShifter().seek (2000.0, 0.0, 1.0f);
    // The two heads are set apart on purpose. A stack that began again would bring the write head
    // to the read position, 2000, so 1000 shows that the second call was ignored.
    track->getShifter().setWritePosition (1000.0f);
    track->setStacking (true);
    EXPECT_EQ (track->getShifter().getWritePosition(), 1000.0f);

    track->setStacking (false);
    EXPECT_FALSE (track->isStacking());
    EXPECT_EQ (param (1).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (4).getValueInUnits(), 0.0f);
}

TEST_F (TrackTest, StackDuringARecordingOrWhileTheHelperRunsIsOnlyNoted)
{
    track->startRecording();
    // A stack cannot begin while the recording is still being made, so the call leaves a request
    // behind, which `finishRecording` picks up.
    track->setStacking (true);
    EXPECT_FALSE (track->isStacking());
    EXPECT_TRUE (track->isStackRequested());

    track->finishRecording();
    EXPECT_FALSE (track->isRecording());
    EXPECT_TRUE (track->isStacking()); // the noted stack starts once the recording is done
    EXPECT_FALSE (track->isStackRequested());

    // the helper still folding the loop (held up by the clip's lock)
    track->setStacking (false);
    {
        const juce::ScopedLock sl (track->getClip().getLock());
        // The job cannot complete while this thread holds the clip's lock, so the helper is
        // certain to be running for the checks below.
        track->getRecordHelper().startJob();
        ASSERT_TRUE (track->isRecordHelperRunning());

        track->setStacking (true);
        EXPECT_FALSE (track->isStacking());
        EXPECT_TRUE (track->isStackRequested());
        EXPECT_FALSE (track->isPlaying());
    }

    // Once the lock is released the helper ends, and the noted stack is started from the message
    // loop without another call to `setStacking`.
    EXPECT_TRUE (pumpUntil ([this] { return track->isStacking(); }));
    EXPECT_FALSE (track->isRecordHelperRunning());
    EXPECT_FALSE (track->isStackRequested());
}

TEST_F (TrackTest, SyncPositionFollowsTheTransportAndResyncJumpsThere)
{
    fillClip (bar);
    track->setLooping (true);
    param (35).setValueInUnits (1.0f);
    setTransport (120.0, 6.0);

    track->computeSyncPosition();
    // Quarter note 6 is two beats into the second bar. In a one-bar loop that is half-way: 0.5 x
    // 88200 = 44100.
    EXPECT_EQ (track->getShifter().getSyncPosition(), 44100.0f);

    track->getShifter().seek (10.0, 0.0, 1.0f);
    track->getShifter().setSyncPosition (0.0f);
    track->resync(); // Sync Lock on: computed afresh
    EXPECT_EQ (track->getShifter().getReadPosition(), 44100.0f);

    param (41).setValueInUnits (0.0f);
    track->getShifter().setSyncPosition (300.0f);
    track->resync(); // Sync Lock off: the stored position
    EXPECT_EQ (track->getShifter().getReadPosition(), 300.0f);

    track->setLooping (false);
    track->computeSyncPosition();
    EXPECT_EQ (track->getShifter().getSyncPosition(), 0.0f);

    // nothing without a clip
    track->getClip().clear();
    track->getShifter().setSyncPosition (500.0f);
    track->resync();
    // The head stays where the previous resync left it, at 300, and ignores the stored 500.
    EXPECT_EQ (track->getShifter().getReadPosition(), 300.0f);
}

// In a plug-in the transport holds the host's position at the start of the block just run: a resync
// between blocks lands where the next block starts, not a block behind the host's grid.
TEST_F (TrackTest, AResyncBetweenHostBlocksLandsOnTheNextBlocksPlaceInTheBar)
{
    fillClip (bar);
    track->setLooping (true);
    param (35).setValueInUnits (1.0f);

    for (const int hostBlock : { 512, 441, 1024 })
    {
        transport.set (120.0, 6.0);
        // Passes on the host's position together with the block length. The resync needs both:
        // with 512 samples the target is 44100 + 512 = 44612.
        shared->playHead.copyPositionFrom (&transport, 0, 44100.0, hostBlock);
        track->getShifter().seek (10.0, 0.0, 1.0f);
        track->resync();
        // quarter note 6 is half-way through the one-bar loop; the next block starts hostBlock later
        EXPECT_NEAR (track->getShifter().getReadPosition(), 44100.0f + (float) hostBlock, 1.0f) << hostBlock;
    }
}

TEST_F (TrackTest, StopReleasesTheEnvelopeFromItsCurrentLevel)
{
    fillClip (bar);
    track->setLooping (true);
    track->launchAt (0, 1.0f);
    track->setStacking (true);

    auto& env = track->getEnvelope();
    // The envelope is put at a level below full by hand, because a release that started from 1
    // would be heard as a jump.
    env.level = 0.6;
    env.state = ADSR_Generator::sustain;

    track->stop();
    EXPECT_EQ (env.state, ADSR_Generator::release);
    EXPECT_DOUBLE_EQ (env.startLevel, 0.6);
    // The release is entered part-way, at the time where its curve passes through the current
    // level. That is why the stage time is greater than 0.
    EXPECT_DOUBLE_EQ (env.stageTime, env.findTimeForCurrentLevel());
    EXPECT_GT (env.stageTime, 0.0);
    EXPECT_FALSE (track->getPlayingFlag());
    EXPECT_FALSE (track->getWantPlay());
    EXPECT_FALSE (track->isStacking());
    EXPECT_EQ (track->computeStateCode(), 7); // releasing
}

TEST_F (TrackTest, ClearEmptiesTheTrack)
{
    const auto file = dataRoot.getAppData().getChildFile ("loop.wav");
    fillClip (bar);
    // Writing the clip gives it a file path, so the check below that the path is emptied has
    // something to prove.
    ASSERT_TRUE (track->getClip().writeToFile (file.getFullPathName()));
    track->setLooping (true);
    track->launchAt (100, 1.0f);
    track->setDirty (false);
    track->metaTree.setProperty ("title", "Old", nullptr);

    // Each of these values differs from the one expected after the clear, so a parameter that was
    // left out of the reset would show up.
    for (auto [index, value] : { std::pair { 31, 2.0f }, { 32, 3.0f }, { 33, 4.0f }, { 34, 2.0f }, { 1, 1.0f }, { 4, 1.0f }, { 0, 1.0f } })
        param (index).setValueInUnits (value);
    track->setState (3);

    track->clear();

    EXPECT_EQ (track->getState(), 0);
    EXPECT_EQ (param (31).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (32).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (33).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (34).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (1).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (4).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (0).getValueInUnits(), 0.0f);
    // -1 marks a head that has no place in a clip, as opposed to 0, the clip's first sample.
    EXPECT_EQ (track->getShifter().getReadPosition(), -1.0f);
    EXPECT_TRUE (track->getClip().getFilePath().isEmpty());
    EXPECT_EQ (track->getClipLength(), 0);
    EXPECT_TRUE (track->isPresetDirty());
    EXPECT_FALSE (track->getTrackData().isValid());
    EXPECT_FALSE (track->metaTree.hasProperty ("title"));
    EXPECT_FALSE (track->getPlayingFlag());
    EXPECT_FALSE (track->getEnvelope().active);
    EXPECT_EQ (track->getEnvelope().getLevel(), 0.0f);
    EXPECT_TRUE (file.existsAsFile()); // the file itself is the user's
}

TEST_F (TrackTest, ScrubMovesTheRateOrJumps)
{
    fillClip (20 * 44100);
    track->getShifter().seek (0.0, 0.0, 1.0f);

    // A short move sets a playback rate and leaves the head alone. From position 0 the rate is the
    // distance divided by 11025, so 11025 gives 1 and -22050 gives -2.
    track->scrubTo (11025);
    EXPECT_FLOAT_EQ (param (34).getValueInUnits(), 1.0f);
    EXPECT_EQ (track->getShifter().getReadPosition(), 0.0f);

    track->scrubTo (-22050);
    EXPECT_FLOAT_EQ (param (34).getValueInUnits(), -2.0f);

    // 441000 / 11025 would be a rate of 40, which is held at 4. For a distance this large the head
    // also jumps straight to the target.
    track->scrubTo (441000);
    EXPECT_FLOAT_EQ (param (34).getValueInUnits(), 4.0f);
    EXPECT_EQ (track->getShifter().getReadPosition(), 441000.0f);

    // nothing while the shared block size is 0
    shared->deviceSetup.setBufferSize (0);
    track->scrubTo (0);
    EXPECT_FLOAT_EQ (param (34).getValueInUnits(), 4.0f);
}

TEST_F (TrackTest, ToggleLoopPlayAndReleaseOfGatedOrFinishedClips)
{
    track->toggleLoopPlay(); // no clip: nothing
    EXPECT_FALSE (track->getWantPlay());

    EffectsReferencer::Ptr selected (new EffectsReferencer());
    track->setSelectedLoopReferencer (selected);
    fillClip (bar);
    track->toggleLoopPlay();
    // The toggle works on the wish to play, which is separate from the playing flag that a launch
    // sets.
    EXPECT_TRUE (track->getWantPlay());
    EXPECT_TRUE (track->isSelected());
    track->toggleLoopPlay();
    EXPECT_FALSE (track->getWantPlay());

    track->launchAt (0, 1.0f);
    track->releaseIfGatedOrFinished(); // one-shot half way: keeps playing
    EXPECT_TRUE (track->getPlayingFlag());

    // Mode 2 is the gated one: the same call that left the one-shot running now ends the clip
    // part-way through.
    track->setPlayMode (2);
    track->releaseIfGatedOrFinished();
    EXPECT_FALSE (track->getPlayingFlag());

    track->setPlayMode (1);
    track->launchAt (0, 1.0f);
    track->getShifter().seek ((double) bar, 0.0, 1.0f);
    track->releaseIfGatedOrFinished();
    EXPECT_FALSE (track->getPlayingFlag());
}

TEST_F (TrackTest, IsPlayingEndsAFinishedOneShot)
{
    fillClip (bar);
    EXPECT_FALSE (track->isPlaying());

    track->launchAt (0, 1.0f);
    EXPECT_TRUE (track->isPlaying());

    // far beyond the clip's end: the one-shot is over
    track->getShifter().seek ((double) bar + 5.0 * 44100.0, 0.0, 1.0f);
    auto& env = track->getEnvelope();
    env.level = 0.0;
    env.state = ADSR_Generator::sustain;
    // The query has side effects: on finding the one-shot over with a silent envelope, it clears
    // the playing flag and moves the head back to 0. Callers cannot treat it as a plain getter.
    EXPECT_FALSE (track->isPlaying());
    EXPECT_FALSE (track->getPlayingFlag());
    EXPECT_EQ (track->getShifter().getReadPosition(), 0.0f);

    // a pending trigger starts it again
    track->getShifter().queueTrigger (0.0f, 0.0f, 1.0f);
    EXPECT_TRUE (track->isPlaying());
    EXPECT_TRUE (track->getPlayingFlag());

    // a recording track is not playing
    track->startRecording();
    EXPECT_FALSE (track->isPlaying());
}

TEST_F (TrackTest, PrepareAtANewRateReloadsTheClipFile)
{
    const auto file = dataRoot.getAppData().getChildFile ("rate.wav");
    fillClip (4410);
    ASSERT_TRUE (track->getClip().writeToFile (file.getFullPathName()));

    track->prepareToPlay (48000.0, 512);
    EXPECT_EQ (track->getClip().getSampleRate(), 48000.0f);
    // The new rate is reported at once, but the audio arrives later from the loader thread, so the
    // length can be checked only after this wait.
    ASSERT_TRUE (pumpUntil ([this] { return track->holdsAudio(); }));
    EXPECT_EQ (track->getClipLength(), 4800); // ceil (48000 x 4410 / 44100)
    EXPECT_EQ (track->getClip().getFilePath(), file.getFullPathName());

    // the same rate again loads nothing
    track->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (track->getClip().isThreadRunning());
    EXPECT_EQ (track->getClipLength(), 4800);
}
