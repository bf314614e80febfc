/*
 * Checks answers that a track works out from its clip, its state and whether it plays: the clip
 * file, a guessed tempo, the stacking flag and the state icon. Two tests run tables of cases on
 * the one fixture track, so each pass clears it first.
 */
#include "support/SamplePlayerTestSupport.h"

using namespace rivetta::test;

TEST_F (TrackTest, ClipFileOfADeletedFileIsEmpty)
{
    const auto file = dataRoot.getAppData().getChildFile ("gone.wav");
    fillClip (4410);
    ASSERT_TRUE (track->getClip().writeToFile (file.getFullPathName()));
    ASSERT_EQ (track->getClip().getFilePath(), file.getFullPathName());

    ASSERT_TRUE (file.deleteFile());
    // The path was there before the deletion, so the query goes by what is on disk now.
    EXPECT_EQ (track->getClip().getFilePath(), juce::String());
    EXPECT_EQ (track->getClipFile(), juce::File());
    // the audio itself stays
    EXPECT_EQ (track->getClipLength(), 4410);
}

TEST_F (TrackTest, TempoGuessFromClipLength)
{
    // The expected tempos take the clip as four beats, doubled or halved into a middle range: 1.5
    // s gives 240 / 1.5 = 160, 0.5 s gives 480, halved twice to 120, and 4 s gives 60, doubled to
    // 120. An empty clip answers 120.
    const struct
    {
        double seconds;
        float tempo;
    } cases[] = { { 0.0, 120.0f }, { 1.5, 160.0f }, { 0.5, 120.0f }, { 2.9, 82.76f }, { 2.0, 120.0f }, { 4.0, 120.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        track->getClip().clear();
        if (c.seconds > 0.0)
            fillClip ((int) (c.seconds * 44100.0));
        EXPECT_NEAR (track->guessClipTempo(), c.tempo, 0.01f);
    }
}

TEST_F (TrackTest, ScreensSeeStackingOnlyInStateSixWhilePlaying)
{
    fillClip (bar);
    track->setLooping (true);
    track->setState (SamplePlayer::TrackState::stacking);
    EXPECT_FALSE (track->isStackingWhilePlaying()) << "not playing";

    track->launchAt (0, 1.0f);
    ASSERT_TRUE (track->isPlaying());
    EXPECT_TRUE (track->isStackingWhilePlaying());

    track->setState (SamplePlayer::TrackState::playingLooped);
    EXPECT_FALSE (track->isStackingWhilePlaying());
}

TEST_F (TrackTest, StateIconFollowsTheState)
{
    enum Setup
    {
        empty,
        armed,
        recording,
        stackingPlaying,
        playing,
        playingLong,
        stopped
    };

    // Looping matters as much as the activity: stackingPlaying shows the recording's icon 4 when
    // looped, and 24 otherwise.
    const struct
    {
        Setup setup;
        bool looping;
        int icon;
    } cases[] = { { empty, false, 56 }, { armed, false, 3 }, { recording, true, 4 }, { stackingPlaying, true, 4 }, { playing, true, 24 }, { stopped, true, 22 }, { recording, false, 4 }, { stackingPlaying, false, 24 }, { playingLong, false, 13 }, { playing, false, 10 }, { stopped, false, 8 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.setup) + (c.looping ? " looping" : " once"));
        track->clear();
        track->armToRecord = c.setup == armed;
        track->setState (SamplePlayer::TrackState::empty);

        if (c.setup != empty && c.setup != armed)
            fillClip (c.setup == playingLong ? 70 * 44100 : 2 * 44100);

        track->setLooping (c.looping);

        if (c.setup == recording)
            track->startRecording();
        if (c.setup == stackingPlaying || c.setup == playing || c.setup == playingLong)
            track->launchAt (0, 1.0f);
        // Set after the launch, so that nothing the launch does to the state can replace it.
        if (c.setup == stackingPlaying)
            track->setState (SamplePlayer::TrackState::stacking);

        EXPECT_EQ (track->getStateIcon(), c.icon);
    }

    track->clear();
}
