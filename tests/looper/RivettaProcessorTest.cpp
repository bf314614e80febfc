/*
 * Works a looper through its parameters, as a host or the screen would, and checks the track list,
 * the selection and the values that reach the tracks. The fixture owns a LooperDriver, which owns
 * the processor; a test changes a parameter, lets pending notifications arrive and then reads the
 * result. A command needs its value to go back to 0 before the next press can count, so presses
 * are paired with releases where one command is used again. The last tests shorten press and
 * release until both happen before any notification is delivered, in one case while RunningBlocks
 * processes audio on another thread.
 */
#include "support/AudioThreadRunner.h"
#include "support/LooperDriver.h"

#include "fxchain/EffectsHost.h"
#include "platform/AppFolders.h"

#include <gmock/gmock.h>
#include <thread>

using namespace rivetta::test;
using P = RivettaProcessor;

namespace
{
class RivettaProcessorTest : public DataRootTest
{
protected:
    void SetUp() override { driver = std::make_unique<LooperDriver>(); }

    void TearDown() override { driver.reset(); }

    RivettaProcessor& proc() { return *driver->processor; }
    // Gives -1 when no track is selected, otherwise an index below count().
    int selected() { return proc().findSelectedIndex(); }
    int count() { return proc().getNumTracks(); }

    // Sets a parameter in its own units and lets its notifications arrive.
    void setUnits (int index, float value)
    {
        proc().getParam (index)->setValueInUnits (value);
        driver->drain();
    }

    void press (int index) { driver->hostSets (index, 1.0f); }
    void release (int index) { driver->hostSets (index, 0.0f); }

    // Uses the real "Add New Loop" command, with a release in each round because a second 1
    // without a 0 between would add nothing. The command also selects the track it makes, so a
    // test that needs another selection calls select() afterwards.
    void addTracks (int total)
    {
        while (count() < total)
        {
            press (P::addNewLoopIndex);
            release (P::addNewLoopIndex);
        }
    }

    // The selection follows the focus through a notification, so it is only dependable after the
    // drain.
    void select (int index)
    {
        proc().getTrack (index)->focus();
        driver->drain();
    }

    std::unique_ptr<LooperDriver> driver;
};
} // namespace

TEST_F (RivettaProcessorTest, NewProcessorHasOneSelectedLoopingArmedTrackAndItsParameters)
{
    EXPECT_EQ (proc().getName(), "Rivetta");

    juce::PluginDescription description;
    proc().fillInPluginDescription (description);
    EXPECT_EQ (description.uniqueId, 27);

    // The position in this list is the parameter's index, so inserting or reordering parameters
    // shifts what the P:: constants and a host address. The identifier is the name without its
    // spaces: "Rec New Loop" is compared as "RecNewLoop".
    const char* names[] = { "Rec New Loop", "Stack New Loop", "Add New Loop", "Rec Current Loop",
                            "Play Current Loop", "Stop Current Loop", "Stack Current Loop",
                            "Clear Current Loop", "Play Speed", "Tempo", "Pitch",
                            "Resync", "Sync Loop", "Master Sync", "Stack Decay",
                            "Thruput Volume", "Loops Volume", "Next Loop", "Previous Loop" };
    ASSERT_EQ (proc().getNumParams(), 19);
    ASSERT_EQ (proc().getParameters().size(), 19);

    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (proc().getParam (i)->getIdentifier().toString(), juce::String (names[i]).removeCharacters (" ")) << i;

    EXPECT_EQ (proc().getParam (P::masterSyncIndex)->getDisplayName(), "Sync to DAW");
    EXPECT_EQ (proc().getParam (P::thruVolumeIndex)->getDisplayName(), "Thru");

    ASSERT_EQ (count(), 1);
    EXPECT_EQ (selected(), 0);
    EXPECT_TRUE (proc().getTrack (0)->isLooping());
    EXPECT_TRUE (proc().getTrack (0)->armToRecord);
    EXPECT_TRUE (proc().armToRecord);

    // the driver switched "Master Sync" off; a fresh processor has it on
    RivettaProcessor fresh;
    EXPECT_FLOAT_EQ (fresh.getParam (P::masterSyncIndex)->getNormalisedValue(), 1.0f);
    EXPECT_TRUE (fresh.followHost);
    EXPECT_FLOAT_EQ (fresh.getParam (P::stackDecayIndex)->getValueInUnits(), -6.0f);
    // The processor holds decibels and the track a gain factor: 10^(-6 / 20) is 0.50119.
    EXPECT_NEAR (fresh.getTrack (0)->getParam (SamplePlayer::stackDecayIndex)->getValueInUnits(), 0.50119f, 1e-4f);

    const auto marker = AppFolders::getDataRoot().getChildFile ("lastProject.flc");
    // A missing file also reports a size of 0, so the size check below means something only
    // together with this one.
    EXPECT_TRUE (marker.existsAsFile());
    EXPECT_EQ (marker.getSize(), 0);
}

TEST_F (RivettaProcessorTest, HostSeesEveryParameterApartWithItsStartingValueAsDefault)
{
    RivettaProcessor fresh;
    juce::StringArray ids, names;

    for (auto* p : fresh.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);
        ids.add (withId->getParameterID());
        names.add (p->getName (100));
        // A host that resets a parameter sends its default, which therefore has to match the state
        // a new processor starts in.
        EXPECT_FLOAT_EQ (p->getDefaultValue(), p->getValue()) << p->getName (100);
    }

    juce::StringArray unique (ids);
    // With false the comparison respects case, so two ids that differ only in case count as
    // different.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size()) << ids.joinIntoString (", ").toStdString();
    EXPECT_EQ (names[P::thruVolumeIndex], "Thru");
    EXPECT_EQ (names[P::loopsVolumeIndex], "Loops");
    // The host shows the short name while the id keeps the long one, so the two are checked
    // separately.
    EXPECT_EQ (ids[P::thruVolumeIndex], "Thruput Volume");
    EXPECT_EQ (ids[P::loopsVolumeIndex], "Loops Volume");
}

TEST_F (RivettaProcessorTest, StackDecayWritesItsFactorIntoEveryTrack)
{
    addTracks (3);

    // The factor is 10^(dB / 20), so -12 dB gives 0.25119 and 0 dB gives 1. From -100 dB downwards
    // the loop is expected to decay to silence, a factor of 0.
    const struct
    {
        float dB, factor;
    } cases[] = { { -12.0f, 0.25119f }, { -6.0f, 0.50119f }, { 0.0f, 1.0f }, { -100.0f, 0.0f }, { -120.0f, 0.0f } };

    for (const auto& c : cases)
    {
        setUnits (P::stackDecayIndex, c.dB);

        for (int i = 0; i < count(); ++i)
            EXPECT_NEAR (proc().getTrack (i)->getParam (SamplePlayer::stackDecayIndex)->getValueInUnits(), c.factor,
                         1e-4f)
                << c.dB << " dB, track " << i;
    }
}

TEST_F (RivettaProcessorTest, AddNewLoopActsOncePerPress)
{
    // A release with no press before it makes no track.
    driver->hostSets (P::addNewLoopIndex, 0.0f);
    EXPECT_EQ (count(), 1);

    // the same value notified twice: one track
    proc().getParam (P::addNewLoopIndex)->setValueNotifyingHost (1.0f);
    // This notifies the listeners again without a return to 0, so it still belongs to the same
    // press.
    proc().getParam (P::addNewLoopIndex)->sendValueChangedMessageToListeners (1.0f);
    driver->drain();

    ASSERT_EQ (count(), 2);
    EXPECT_EQ (selected(), 1);
    EXPECT_TRUE (proc().getTrack (1)->isLooping());

    release (P::addNewLoopIndex);
    EXPECT_EQ (count(), 2);
}

TEST_F (RivettaProcessorTest, CommandsSetOnAnotherThreadRunOnTheMessageThread)
{
    // a plug-in wrapper sets parameters with notification on the host's audio thread
    std::thread ([this] { proc().getParam (P::addNewLoopIndex)->setValueNotifyingHost (1.0f); }).join();
    // The join means the value is already set, but the message loop has not turned since. The
    // count must still be 1 here, and the drain below is what lets the waiting command run.
    EXPECT_EQ (count(), 1) << "a track was made off the message thread";

    driver->drain();
    ASSERT_EQ (count(), 2);
    EXPECT_EQ (selected(), 1);

    // the release arrives the same way and the next press acts again
    std::thread ([this] { proc().getParam (P::addNewLoopIndex)->setValueNotifyingHost (0.0f); }).join();
    driver->drain();
    std::thread ([this] { proc().getParam (P::addNewLoopIndex)->setValueNotifyingHost (1.0f); }).join();
    driver->drain();
    EXPECT_EQ (count(), 3);
}

TEST_F (RivettaProcessorTest, NextAndPreviousWalkTheTracksInACircle)
{
    // Starting at 1 of three tracks, next goes to 2 and then wraps to 0, and previous wraps from 0
    // back to 2. The check after the first release shows that returning to 0 does not move the
    // selection.
    addTracks (3);
    select (1);

    press (P::nextLoopIndex);
    EXPECT_EQ (selected(), 2);
    release (P::nextLoopIndex);
    EXPECT_EQ (selected(), 2);

    press (P::nextLoopIndex);
    EXPECT_EQ (selected(), 0);
    release (P::nextLoopIndex);

    press (P::previousLoopIndex);
    EXPECT_EQ (selected(), 2);
    release (P::previousLoopIndex);
}

TEST_F (RivettaProcessorTest, PlayCurrentLoopLaunchesOncePerPress)
{
    auto& track = *proc().getTrack (0);
    LooperDriver::fillClip (track, 1000, [] (int, int) { return 0.5f; });
    track.getShifter().seek (300.0, 0.0, 1.0f);

    press (P::playCurrentLoopIndex);
    EXPECT_TRUE (track.getPlayingFlag());
    EXPECT_TRUE (track.getWantPlay());

    // The track is stopped before the release so that a second launch would show: the playing flag
    // would turn true again.
    track.stop();
    release (P::playCurrentLoopIndex);
    EXPECT_FALSE (track.getPlayingFlag()) << "the release must not launch again";
}

TEST_F (RivettaProcessorTest, RecNewLoopInsertsARecordingTrackAndTheSecondPressStopsIt)
{
    addTracks (3);
    select (0);

    press (P::recNewLoopIndex);
    ASSERT_EQ (count(), 4);
    // The new track goes directly after the selected one, so with track 0 selected it lands at 1
    // and not at the end.
    EXPECT_EQ (selected(), 1);
    auto* recorder = proc().getTrack (1);
    EXPECT_TRUE (recorder->isRecording());
    EXPECT_TRUE (recorder->isLooping());
    EXPECT_TRUE (recorder->armToRecord);

    // For this command the return to 0 counts as the second press. It asks the same track to
    // finish its recording, which is why the pointer taken above is still the one to look at.
    release (P::recNewLoopIndex);
    EXPECT_EQ (count(), 4) << "the second press makes no track";
    EXPECT_TRUE (recorder->isFinishPending());
}

TEST_F (RivettaProcessorTest, StackNewLoopInsertsAStackingTrack)
{
    // The press alone is enough: the new track is selected and stacking before any release.
    press (P::stackNewLoopIndex);
    ASSERT_EQ (count(), 2);
    EXPECT_EQ (selected(), 1);
    EXPECT_TRUE (proc().getTrack (1)->isStacking());
}

TEST_F (RivettaProcessorTest, ClearCurrentLoopRemovesAnEmptyTrackOrClearsOne)
{
    // The clip length and the number of tracks decide between the two outcomes. An empty track is
    // removed as long as another one remains; a track with audio, or the only track, stays in the
    // list and has its clip emptied.
    addTracks (3);

    // the empty middle one goes; the one after it is selected
    auto* third = proc().getTrack (2);
    select (1);
    press (P::clearCurrentLoopIndex);
    ASSERT_EQ (count(), 2);
    // The selected index stays 1 but now means another track, since the third moved down from 2.
    // Comparing pointers shows which track went, which the count alone could not.
    EXPECT_EQ (proc().getTrack (1), third);
    EXPECT_EQ (selected(), 1);
    release (P::clearCurrentLoopIndex);
    EXPECT_EQ (count(), 2);

    // the last one goes: the first is selected
    auto* first = proc().getTrack (0);
    press (P::clearCurrentLoopIndex);
    ASSERT_EQ (count(), 1);
    EXPECT_EQ (proc().getTrack (0), first);
    EXPECT_EQ (selected(), 0);
    release (P::clearCurrentLoopIndex);

    // the only track is cleared, never removed
    LooperDriver::fillClip (*first, 1000, [] (int, int) { return 0.5f; });
    press (P::clearCurrentLoopIndex);
    EXPECT_EQ (count(), 1);
    EXPECT_EQ (first->getClipLength(), 0);
    release (P::clearCurrentLoopIndex);

    // a track with audio among several is cleared too
    addTracks (2);
    auto* loaded = proc().getTrack (1);
    LooperDriver::fillClip (*loaded, 1000, [] (int, int) { return 0.5f; });
    // Selected explicitly, because the command acts on the selection and not on the track that was
    // filled last.
    select (1);
    press (P::clearCurrentLoopIndex);
    EXPECT_EQ (count(), 2);
    EXPECT_EQ (loaded->getClipLength(), 0);
}

TEST_F (RivettaProcessorTest, WithoutASelectedTrackOnlySafeCommandsAct)
{
    addTracks (3);
    // Taking the host away from the selected-loop reference leaves no track selected, and the
    // index reads -1 once the change has been delivered.
    proc().getSelectedLoop()->setHost (nullptr);
    driver->drain();
    ASSERT_EQ (selected(), -1);

    auto& first = *proc().getTrack (0);
    LooperDriver::fillClip (first, 1000, [] (int, int) { return 0.5f; });

    press (P::playCurrentLoopIndex);
    press (P::clearCurrentLoopIndex);
    EXPECT_EQ (count(), 3);
    EXPECT_FALSE (first.getPlayingFlag());
    // The clip still has its 1000 samples, so the clear did not fall back to the first track.
    EXPECT_EQ (first.getClipLength(), 1000);

    // the views read 0 and reach no track
    EXPECT_EQ (proc().getParam (P::tempoIndex)->getValueInUnits(), 0.0f);
    setUnits (P::tempoIndex, 2.0f);

    // Every track still has a tempo of 1, so the 2 written through the view went to none of them.
    for (int i = 0; i < count(); ++i)
        EXPECT_FLOAT_EQ (proc().getTrack (i)->valueOf (SamplePlayer::tempoIndex), 1.0f);

    // From -1 the step forward gives 0, so "Next Loop" is a way back to a selection.
    press (P::nextLoopIndex);
    EXPECT_EQ (selected(), 0);
    release (P::nextLoopIndex);

    proc().getSelectedLoop()->setHost (nullptr);
    driver->drain();
    press (P::recNewLoopIndex);
    ASSERT_EQ (count(), 4);
    // There is no selected track to insert after, so the new one follows the existing three at
    // index 3.
    EXPECT_EQ (selected(), 3) << "appended at the end";
    EXPECT_TRUE (proc().getTrack (3)->isRecording());
}

TEST_F (RivettaProcessorTest, SelectingATrackMovesTheViewsOntoIt)
{
    addTracks (2);
    select (0);
    // Giving track 0 a tempo of its own makes it possible to tell later which track a write has
    // reached.
    setUnits (P::tempoIndex, 2.0f);
    EXPECT_FLOAT_EQ (proc().getTrack (0)->valueOf (SamplePlayer::tempoIndex), 2.0f);
    EXPECT_FLOAT_EQ (proc().getTrack (1)->valueOf (SamplePlayer::tempoIndex), 1.0f);

    select (1);

    // Each pair names a processor parameter and the track parameter it stands for. After the
    // selection changes, both must give the same value object, now that of track 1.
    const std::pair<int, int> rows[] = { { P::recCurrentLoopIndex, SamplePlayer::recordIndex },
                                         { P::stopCurrentLoopIndex, SamplePlayer::stopIndex },
                                         { P::stackCurrentLoopIndex, SamplePlayer::stackIndex },
                                         { P::playSpeedIndex, SamplePlayer::speedIndex },
                                         { P::tempoIndex, SamplePlayer::tempoIndex },
                                         { P::pitchIndex, SamplePlayer::pitchIndex },
                                         { P::resyncIndex, SamplePlayer::resyncIndex },
                                         { P::syncLoopIndex, SamplePlayer::syncLockIndex } };

    for (auto [row, trackIndex] : rows)
        EXPECT_EQ (proc().getParam (row)->getValueObject(),
                   proc().getTrack (1)->getParam (trackIndex)->getValueObject())
            << row;

    // Writing through the view tests the link in use: track 1 takes 0.5 while track 0, selected
    // earlier, keeps its 2.
    setUnits (P::tempoIndex, 0.5f);
    EXPECT_FLOAT_EQ (proc().getTrack (1)->valueOf (SamplePlayer::tempoIndex), 0.5f);
    EXPECT_FLOAT_EQ (proc().getTrack (0)->valueOf (SamplePlayer::tempoIndex), 2.0f);
}

//==============================================================================
// A press released before its notification arrives, however short: a click inside one turn of the
// message loop (with or without an audio thread running blocks), a host's press and release inside one
// block, a learnt key's note-on and note-off inside one block. Each acts once: never lost, never twice.
namespace
{
// Runs blocks on a thread of its own for as long as it lives, as an audio device does.
class RunningBlocks
{
public:
    explicit RunningBlocks (RivettaProcessor& p) : processor (p), thread ([this] { run(); }) {}
    // Waits for the block in progress to end. The processor is held by reference, so this object
    // has to be destroyed before it.
    ~RunningBlocks()
    {
        quit = true;
        thread.join();
    }

    int blocksRun() const noexcept { return count.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, LooperDriver::block);
        juce::MidiBuffer midi;

        while (! quit)
        {
            // processBlock works in place, so without this each block would get the previous
            // output as its input.
            buffer.clear();
            {
                // Held for a single block and released before the yield, which gives the message
                // thread a chance to take the lock between blocks.
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            ++count;
            std::this_thread::yield();
        }
    }

    RivettaProcessor& processor;
    std::atomic<bool> quit { false };
    std::atomic<int> count { 0 };
    // Declared last because the thread starts as soon as it is constructed and run() reads the
    // members above, which must be initialised by then.
    std::thread thread;
};
} // namespace

TEST_F (RivettaProcessorTest, EveryQuickPressActsExactlyOnce)
{
    enum class Origin
    {
        screen,
        screenWhileBlocksRun,
        hostInOneBlock,
        learntKeyInOneBlock
    };

    const struct
    {
        const char* name;
        Origin origin;
    } origins[] = { { "a click within one message-loop turn", Origin::screen },
                    { "a click within one message-loop turn while blocks run", Origin::screenWhileBlocksRun },
                    { "a host's press and release in one block", Origin::hostInOneBlock },
                    { "a learnt key's note-on and note-off in one block", Origin::learntKeyInOneBlock } };

    for (const auto& o : origins)
    {
        SCOPED_TRACE (o.name);
        // Each origin gets a new looper with one track, so the expected counts below are the same
        // for all of them.
        driver = std::make_unique<LooperDriver>();
        auto& processor = proc();
        AudioThreadRunner audio;
        std::unique_ptr<RunningBlocks> blocks;

        if (o.origin == Origin::screenWhileBlocksRun)
            blocks = std::make_unique<RunningBlocks> (processor);

        auto pressAndRelease = [&] (int index) {
            auto& p = *processor.getParam (index);

            switch (o.origin)
            {
                case Origin::screen:
                case Origin::screenWhileBlocksRun:
                    // what a momentary button does on mouse down and mouse up
                    p.beginGesture();
                    // Both values are set before the message loop turns. By the time a
                    // notification is handled the parameter reads 0 again, so a handler that
                    // looked only at the current value would miss the press.
                    p.setNormalisedValue (1.0f, false, 0.0);
                    p.setNormalisedValue (0.0f, true, 0.0);
                    p.endGesture();
                    break;

                case Origin::hostInOneBlock:
                case Origin::learntKeyInOneBlock:
                    // Both changes are made before processBlock is called, so the block that
                    // follows sees the press already released.
                    audio.run ([&] {
                        if (o.origin == Origin::hostInOneBlock)
                        {
                            p.setValueNotifyingHost (1.0f);
                            p.setValueNotifyingHost (0.0f);
                        }
                        else
                        {
                            p.midiValueReceived (1.0f, 0.0);
                            p.midiValueReceived (0.0f, 0.0);
                        }

                        juce::AudioBuffer<float> buffer (2, LooperDriver::block);
                        buffer.clear();
                        juce::MidiBuffer midi;
                        const juce::ScopedLock sl (processor.getCallbackLock());
                        processor.processBlock (buffer, midi);
                    });
                    break;
            }

            // a learnt key's change reaches the message thread through the deferred updates
            if (o.origin == Origin::learntKeyInOneBlock)
            {
                // Shared ownership keeps the flag alive for the callback even if the wait below
                // times out and this scope ends first.
                auto delivered = std::make_shared<std::atomic<bool>> (false);
                DeferredUpdater::callAfterPendingUpdates ([delivered] { *delivered = true; });
                ASSERT_TRUE (pumpUntil ([&] { return delivered->load(); }, 10000));
            }

            driver->drain();
        };

        // Losses and doubles are counted apart because they could cancel out: one of each in 100
        // presses would still end at 101 tracks.
        int lost = 0, doubled = 0;

        for (int i = 0; i < 100; ++i)
        {
            const auto before = count();
            pressAndRelease (P::addNewLoopIndex);
            lost += count() == before ? 1 : 0;
            doubled += count() > before + 1 ? 1 : 0;
        }

        EXPECT_EQ (count(), 101);
        EXPECT_EQ (lost, 0);
        EXPECT_EQ (doubled, 0);

        // the selection walks one track per press of "Next Loop"
        int misses = 0;

        for (int i = 0; i < 100; ++i)
        {
            // Worked out anew before each press, so one missed step counts once and does not make
            // the later ones look wrong. From the last of 101 tracks it is (100 + 1) % 101 = 0.
            const auto expected = (selected() + 1) % count();
            pressAndRelease (P::nextLoopIndex);
            misses += selected() != expected ? 1 : 0;
        }

        EXPECT_EQ (misses, 0);

        // Makes sure that blocks really ran beside the clicks; otherwise this origin would test no
        // more than the plain one.
        if (blocks != nullptr)
            EXPECT_GT (blocks->blocksRun(), 0);

        // The block thread has to be joined first, since the driver's reset destroys the processor
        // it uses.
        blocks.reset();
        driver.reset();
    }
}

// The track's own momentary commands the same way: a quick "Stop" stops the loop each time.
TEST_F (RivettaProcessorTest, AQuickStopOfTheSelectedLoopStopsItEachTime)
{
    // The only track is also the selected one, so "Stop Current Loop" acts on it without a call to
    // select().
    auto& track = *proc().getTrack (0);
    LooperDriver::fillClip (track, 1000, [] (int, int) { return 0.5f; });
    auto& stop = *proc().getParam (P::stopCurrentLoopIndex);
    int missed = 0;

    for (int i = 0; i < 100; ++i)
    {
        // Each round needs a loop that wants to play again, and the assertion below confirms it; a
        // loop already stopped would make the stop seem to work.
        track.launchAt (0, 1.0f);
        driver->drain();
        ASSERT_TRUE (track.getWantPlay());

        stop.beginGesture();
        // The stop is set and released with no drain between, so it has to take effect although
        // its value is back at 0 when the notifications arrive.
        stop.setNormalisedValue (1.0f, false, 0.0);
        stop.setNormalisedValue (0.0f, true, 0.0);
        stop.endGesture();
        driver->drain();

        missed += track.getWantPlay() ? 1 : 0;
    }

    EXPECT_EQ (missed, 0);
}
