/*
 * Checks how a track reacts when its parameters are changed from outside, mainly through
 * `hostSets`, instead of by direct calls to its commands. A parameter change is turned into a
 * track action, which may in turn write other parameters, such as the rate in 31 or the resync
 * switch in 39. What a change does depends on whether the clip holds audio and on the play mode,
 * so the tests set those up first. Momentary buttons act on the press, and for most of them the
 * release must do nothing.
 */
#include "support/SamplePlayerTestSupport.h"

using namespace rivetta::test;

TEST_F (TrackTest, AdaptorClearPressClearsAndResetsClear)
{
    fillClip (bar);
    hostSets (5, 1.0f);
    EXPECT_EQ (track->getClipLength(), 0);
    // The track puts the button back to 0 itself, so the next press is again a change from 0 to 1.
    EXPECT_EQ (param (5).getValueInUnits(), 0.0f);
    EXPECT_EQ (track->getState(), 0);
}

TEST_F (TrackTest, AdaptorRecordStartsAndStopsARecordingOnAnEmptyTrack)
{
    hostSets (1, 1.0f);
    EXPECT_TRUE (track->isRecording());
    EXPECT_EQ (track->getClipLength(), bar);

    hostSets (1, 0.0f);
    // The track is a one-shot here, so the recording ends at once instead of waiting for the bar.
    EXPECT_FALSE (track->isRecording());
    EXPECT_FALSE (track->isStacking());
}

TEST_F (TrackTest, AdaptorRecordOverAudioSwitchesStacking)
{
    fillClip (bar);
    track->getShifter().seek (300.0, 0.0, 1.0f);

    hostSets (1, 1.0f);
    EXPECT_EQ (param (4).getValueInUnits(), 1.0f);
    EXPECT_TRUE (track->isStacking());
    EXPECT_FALSE (track->isRecording());
    // The stack begins at the place being played, so the write head takes the read head's 300.
    EXPECT_EQ (track->getShifter().getWritePosition(), 300.0f);

    hostSets (1, 0.0f);
    EXPECT_FALSE (track->isStacking());
    EXPECT_EQ (param (4).getValueInUnits(), 0.0f);
}

TEST_F (TrackTest, AdaptorClearCueUnsetsOneCueWithOneChangeMessage)
{
    ChangeCounter changes;
    track->addChangeListener (&changes);
    // Delivers change messages that are already waiting, so that the count below covers just the
    // clear.
    pumpMessages (20);
    changes.count = 0;

    hostSets (16, 1.0f);
    EXPECT_EQ (track->getCuePosition (2), -1.0f);
    EXPECT_EQ (track->getCuePosition (1), 0.25f);
    EXPECT_EQ (track->getCuePosition (3), 0.75f);
    EXPECT_EQ (changes.count, 1);

    // the release of the momentary button does nothing
    track->setCuePosition (2, 0.4f);
    hostSets (16, 0.0f);
    EXPECT_EQ (track->getCuePosition (2), 0.4f);

    // The counter is a local object and the track outlives it, so it has to be taken off the
    // listener list here.
    track->removeChangeListener (&changes);
}

TEST_F (TrackTest, AdaptorSyncLockResyncsLoopsAndLongClips)
{
    // a looping two-bar clip of one measure: tempo 2
    fillClip (2 * bar);
    track->setPlayMode (0);
    param (35).setValueInUnits (1.0f);
    // Switches the lock off first, so that the call below is a real change from off to on.
    hostSets (41, 0.0f);
    ASSERT_EQ (param (39).getValueInUnits(), 0.0f);

    hostSets (41, 1.0f);
    EXPECT_FLOAT_EQ (param (31).getValueInUnits(), 2.0f);
    EXPECT_EQ (param (39).getValueInUnits(), 1.0f);
    for (int i : { 31, 32, 33 })
        EXPECT_FALSE ((bool) param (i).getValueObject()->getHeldValue().getValue()) << i;
}

TEST_F (TrackTest, AdaptorSyncLockLeavesShortOneShotsAlone)
{
    fillClip (30 * 44100);
    hostSets (41, 0.0f);
    hostSets (41, 1.0f);
    EXPECT_EQ (param (31).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (39).getValueInUnits(), 0.0f);
    // The held value is left true, unlike in the loop test above, where the resync turns it to
    // false.
    EXPECT_TRUE ((bool) param (31).getValueObject()->getHeldValue().getValue());
}

TEST_F (TrackTest, AdaptorSyncLockSetsALongClipToTheMasterTempo)
{
    setTransport (90.0, 0.0);
    fillClip (90 * 44100);
    hostSets (41, 0.0f);
    // The 90-second clip has to be in mode 3 before the lock goes on, because the reaction depends
    // on the play mode. The rate is then 90 / 120 = 0.75.
    track->applyPlayMode();
    ASSERT_EQ (track->getPlayMode(), 3);

    hostSets (41, 1.0f);
    EXPECT_FLOAT_EQ (param (31).getValueInUnits(), 0.75f);
    EXPECT_EQ (param (39).getValueInUnits(), 1.0f);
}

TEST_F (TrackTest, AdaptorResyncPressResyncsAndReleaseReappliesThePlayMode)
{
    fillClip (2 * bar);
    track->setPlayMode (0);
    param (35).setValueInUnits (1.0f);
    hostSets (41, 0.0f);
    setTransport (120.0, 6.0);

    hostSets (39, 1.0f);
    // The clip is two bars long and has to fit one measure, so it runs at twice its speed.
    EXPECT_FLOAT_EQ (param (31).getValueInUnits(), 2.0f);
    EXPECT_EQ (param (34).getValueInUnits(), 1.0f);

    // Clears the stored position, so the value checked below can only come from the release.
    track->getShifter().setSyncPosition (0.0f);
    hostSets (39, 0.0f);
    // the play mode's sync position: half way through the bar of a one-measure loop
    EXPECT_EQ (track->getShifter().getSyncPosition(), (float) bar);
}

TEST_F (TrackTest, AdaptorActsOncePerPress)
{
    fillClip (bar);
    track->launchAt (0, 1.0f);
    auto& env = track->getEnvelope();

    // the host's own notification and the parameter's posted one carry the same press
    param (3).setValueNotifyingHost (1.0f);
    EXPECT_TRUE (env.isReleasing());
    // Takes the envelope out of its release by hand. If the posted notification stopped the track
    // a second time, the state would change back to release.
    env.state = ADSR_Generator::sustain;
    pumpMessages (20);
    EXPECT_EQ (env.state, ADSR_Generator::sustain);

    // the release of the momentary "Stop" does nothing
    hostSets (3, 0.0f);
    EXPECT_EQ (env.state, ADSR_Generator::sustain);

    // the next press acts again
    hostSets (3, 1.0f);
    EXPECT_TRUE (env.isReleasing());
}

TEST_F (TrackTest, AdaptorLoopLengthFollowsOnlyOverAudio)
{
    param (41).setValueInUnits (0.0f);
    hostSets (35, param (35).getNormalisableRange().convertTo0to1 (4.0f));
    EXPECT_EQ (param (35).getValueInUnits(), 4.0f); // set, but no track action without audio

    fillClip (4 * bar);
    track->setPlayMode (0);
    param (41).setValueInUnits (1.0f);
    hostSets (35, param (35).getNormalisableRange().convertTo0to1 (2.0f));
    // The value passes through the 0 to 1 range and back, so it is compared with a small
    // tolerance.
    EXPECT_NEAR (param (35).getValueInUnits(), 2.0f, 1.0e-4f);
    EXPECT_NEAR (param (31).getValueInUnits(), 2.0f, 1.0e-3f); // resynced: four bars over two measures
}
