#include "support/ProcessorTestSupport.h"
#include "support/LooperDriver.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace rivetta::test;
using P = RivettaProcessor;

namespace
{
juce::MemoryBlock chunkOf (InternalPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::ValueTree stateOf (InternalPlugin& p) { return StrictValueTreeReader::read (chunkOf (p)).tree; }

juce::ValueTree storedTrack (const juce::ValueTree& state, int index)
{
    return state.getChildWithName ("Rivetta").getChildWithName ("player" + juce::String (index));
}

juce::MemoryBlock chunkFromTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Gives every track a state of its own: play mode, a cue and the first loop point differ by index.
void makeTracksDistinct (RivettaProcessor& p)
{
    for (int i = 0; i < p.getNumTracks(); ++i)
    {
        auto* t = p.getTrack (i);
        t->setPlayMode (i % 3);
        t->applyPlayMode();
        t->setCuePosition (2, 0.1f + 0.2f * (float) i);
        t->getLoopPoint (0).setValueInUnits (0.05f * (float) (i + 1));
    }
}

// A track that notes, when deleted, its id and whether the looper's callback lock was free then.
class ProbeTrack : public SamplePlayer
{
public:
    struct Deletion
    {
        int id;
        bool callbackLockFree;
    };

    ProbeTrack (int idToUse, const juce::CriticalSection& lockToWatch, std::vector<Deletion>& logToUse)
        : id (idToUse), watched (lockToWatch), log (logToUse)
    {
    }

    ~ProbeTrack() override
    {
        // asked from another thread: the lock is re-entrant for this one
        bool free = false;
        std::thread probe ([&] {
            free = watched.tryEnter();
            if (free)
                watched.exit();
        });
        probe.join();
        log.push_back ({ id, free });
    }

    const int id;
    const juce::CriticalSection& watched;
    std::vector<Deletion>& log;
};

class RivettaProcessorStateTest : public DataRootTest
{
protected:
    void SetUp() override { driver = std::make_unique<LooperDriver>(); }
    void TearDown() override { driver.reset(); }

    RivettaProcessor& proc() { return *driver->processor; }

    static void addTracks (RivettaProcessor& p, int total)
    {
        while (p.getNumTracks() < total)
            p.insertTrack (-1, p.createTrack());
    }

    // Gives the chunk to the processor and waits until the load it starts has ended.
    void loadInto (LooperDriver& d, const juce::MemoryBlock& chunk)
    {
        auto& p = *d.processor;
        const auto loads = p.hookCalls->loadTree.load();
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (pumpUntil ([&] { return p.hookCalls->loadTree.load() > loads && ! p.isBusy(); }, 10000));
        d.drain();
    }

    // before the driver, so tracks deleted with it still have their log
    std::vector<ProbeTrack::Deletion> deletions;
    std::unique_ptr<LooperDriver> driver;
};

// Records what the processor looks like at each of its change messages.
struct ChangeWatcher : public juce::ChangeListener
{
    explicit ChangeWatcher (RivettaProcessor& p) : processor (p) { processor.addChangeListener (this); }
    ~ChangeWatcher() override { processor.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        seen.push_back ({ processor.getNumTracks(), processor.isLoading() });
    }

    struct Seen
    {
        int numTracks;
        bool loading;
    };

    RivettaProcessor& processor;
    std::vector<Seen> seen;
};
} // namespace

TEST_F (RivettaProcessorStateTest, SaveWritesEachTrackInOrderAndNamesUntitledTracks)
{
    addTracks (proc(), 2);
    auto stored = stateOf (proc()).getChildWithName ("Rivetta");

    juce::StringArray order;
    for (const auto& child : stored)
        order.add (child.getType().toString());
    EXPECT_EQ (order.joinIntoString (","), "playerMidi0,player0,playerMidi1,player1");
    EXPECT_TRUE (storedTrack (stateOf (proc()), 1).getChildWithName ("samplePlayer").isValid());

    EXPECT_EQ (proc().getTrack (0)->metaTree["title"].toString(), "untitled_0");
    EXPECT_EQ (proc().getTrack (1)->metaTree["title"].toString(), "untitled_1");

    // a title already set is kept; with a preset name, new tracks are named after it
    proc().getTrack (1)->metaTree.setProperty ("title", "Bass", nullptr);
    proc().metaTree.setProperty ("name", "Jam", nullptr);
    addTracks (proc(), 3);
    chunkOf (proc());
    EXPECT_EQ (proc().getTrack (0)->metaTree["title"].toString(), "untitled_0");
    EXPECT_EQ (proc().getTrack (1)->metaTree["title"].toString(), "Bass");
    EXPECT_EQ (proc().getTrack (2)->metaTree["title"].toString(), "Jam_2");
}

TEST_F (RivettaProcessorStateTest, ThreeStoredTracksIntoOneMakeTracksOneAndTwoAtBlock512)
{
    LooperDriver source;
    addTracks (*source.processor, 3);
    makeTracksDistinct (*source.processor);
    const auto chunk = chunkOf (*source.processor);

    // prepared at another rate and a shorter block than new tracks get
    proc().prepareToPlay (48000.0, 256);
    auto* first = proc().getTrack (0);
    ChangeWatcher watcher (proc());
    loadInto (*driver, chunk);

    ASSERT_EQ (proc().getNumTracks(), 3);
    EXPECT_EQ (proc().getTrack (0), first);
    EXPECT_EQ (proc().getTrack (0)->getPlayerNumber(), 0);
    EXPECT_EQ (proc().findSelectedIndex(), 0); // the selection is unchanged

    for (int i = 1; i < 3; ++i)
    {
        auto* t = proc().getTrack (i);
        EXPECT_EQ (t->getPlayerNumber(), i);
        EXPECT_DOUBLE_EQ (t->getSampleRate(), 48000.0);
        EXPECT_EQ (t->getBlockSize(), 512);
        EXPECT_EQ (t->getPlayHead(), proc().getPlayHead());
        EXPECT_EQ (t->getSelectedLoopReferencer(), proc().getSelectedLoop());
        EXPECT_EQ (t->getPlayMode(), i % 3);
    }

    // one synchronous change message, sent with the list complete while the processor still loads
    // the change message that first shows the new list is the synchronous one, sent while loading
    const auto firstFull = std::find_if (watcher.seen.begin(), watcher.seen.end(), [] (auto& s) { return s.numTracks == 3; });
    ASSERT_NE (firstFull, watcher.seen.end());
    EXPECT_TRUE (firstFull->loading);
}

TEST_F (RivettaProcessorStateTest, OneStoredTrackIntoFourDeletesTheOthersLastFirstOutsideTheCallbackLock)
{
    LooperDriver source;
    const auto chunk = chunkOf (*source.processor);

    for (int id = 1; id <= 3; ++id)
    {
        auto probe = std::make_unique<ProbeTrack> (id, proc().getCallbackLock(), deletions);
        probe->setSelectedLoopReferencer (proc().getSelectedLoop());
        probe->prepareToPlay (LooperDriver::rate, LooperDriver::block);
        probe->setPlayHead (proc().getPlayHead());
        proc().insertTrack (-1, std::move (probe));
    }
    auto* first = proc().getTrack (0);
    proc().getTrack (3)->focus();
    driver->drain();
    ASSERT_EQ (proc().findSelectedIndex(), 3);

    loadInto (*driver, chunk);

    ASSERT_EQ (proc().getNumTracks(), 1);
    EXPECT_EQ (proc().getTrack (0), first);
    EXPECT_EQ (proc().findSelectedIndex(), 0); // the selected track went: the first is selected

    ASSERT_EQ (deletions.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (deletions[i].id, 3 - (int) i);
        EXPECT_TRUE (deletions[i].callbackLockFree) << deletions[i].id;
    }
}

TEST_F (RivettaProcessorStateTest, GapsAndMissingTracksLeaveOneTrack)
{
    LooperDriver source;
    addTracks (*source.processor, 3);
    makeTracksDistinct (*source.processor);
    const auto full = stateOf (*source.processor);

    const auto fresh = storedTrack (stateOf (*LooperDriver().processor), 0);

    enum Edit
    {
        dropPlayer1,
        dropPlayer0,
        dropRivetta
    };

    for (auto edit : { dropPlayer1, dropPlayer0, dropRivetta })
    {
        SCOPED_TRACE (edit);
        LooperDriver target;
        auto& p = *target.processor;
        addTracks (p, 3);
        makeTracksDistinct (p);
        p.getTrack (0)->setPlayMode (2);
        p.getTrack (1)->focus();
        target.drain();

        auto tree = full.createCopy();
        auto stored = tree.getChildWithName ("Rivetta");
        if (edit == dropRivetta)
            tree.removeChild (stored, nullptr);
        else
            stored.removeChild (stored.getChildWithName (edit == dropPlayer1 ? "player1" : "player0"), nullptr);

        loadInto (target, chunkFromTree (tree));

        ASSERT_EQ (p.getNumTracks(), 1);
        EXPECT_EQ (p.findSelectedIndex(), 0);

        const auto now = storedTrack (stateOf (p), 0);
        if (edit == dropPlayer1)
            EXPECT_TRUE (now.isEquivalentTo (storedTrack (full, 0))) << now.toXmlString();
        else
            EXPECT_TRUE (now.isEquivalentTo (fresh)) << now.toXmlString() << fresh.toXmlString();
    }
}

TEST_F (RivettaProcessorStateTest, BadChunksAreRefusedAndChangeNothing)
{
    addTracks (proc(), 2);
    makeTracksDistinct (proc());
    proc().getParam (P::stackDecayIndex)->setValueInUnits (-12.0f);
    proc().getParam (P::loopsVolumeIndex)->setNormalisedValue (0.3f, true, 0.0);
    driver->drain();
    const auto valid = chunkOf (proc());
    const auto before = chunkOf (proc());
    ASSERT_EQ (valid, before); // the first save only named the tracks

    for (const auto& chunk : makeBadChunks (valid))
        EXPECT_FALSE (proc().setStateFromData (chunk.getData(), (int) chunk.getSize(), true)) << chunk.getSize();

    driver->drain();
    EXPECT_FALSE (proc().isBusy());
    EXPECT_EQ (chunkOf (proc()), before);
    EXPECT_EQ (proc().getNumTracks(), 2);
}

TEST_F (RivettaProcessorStateTest, ChunkRoundTripRestoresEveryTrack)
{
    LooperDriver source;
    auto& s = *source.processor;
    addTracks (s, 3);
    makeTracksDistinct (s);
    s.getParam (P::stackDecayIndex)->setValueInUnits (-12.0f);
    // a learnt setting of a track that had another player number when it was saved
    ASSERT_NE (s.getTrack (2)->getPlayerNumber(), 2);
    s.getTrack (2)->getParam (SamplePlayer::volumeIndex)->setInverted (true);
    source.drain();
    const auto saved = stateOf (s);

    loadInto (*driver, chunkFromTree (saved));

    ASSERT_EQ (proc().getNumTracks(), 3);
    const auto restored = stateOf (proc());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (storedTrack (restored, i).isEquivalentTo (storedTrack (saved, i)))
            << i << storedTrack (restored, i).toXmlString() << storedTrack (saved, i).toXmlString();

    EXPECT_TRUE (proc().getTrack (2)->getParam (SamplePlayer::volumeIndex)->isInverted());
    EXPECT_FALSE (proc().getTrack (1)->getParam (SamplePlayer::volumeIndex)->isInverted());
    EXPECT_NEAR (proc().getParam (P::stackDecayIndex)->getValueInUnits(), -12.0f, 1e-3f);

    // the restored "Stack Decay" reaches every track, also the ones the load made
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (proc().getTrack (i)->getParam (SamplePlayer::stackDecayIndex)->getValueInUnits(), 0.25119f, 1e-3f)
            << i;
}

//==============================================================================
namespace
{
// A looper whose load-save thread can be held at the start of its track-list load.
class HeldLooper : public RivettaProcessor
{
public:
    ~HeldLooper() override { stopThreads(); }

    void loadExtraState (juce::ValueTree state) override
    {
        if (holdLoads)
        {
            held.signal();
            release.wait (-1);
        }

        RivettaProcessor::loadExtraState (state);

        // read before the destructor goes on, so it tells what the released run applied
        if (loads->count.load() == 0)
            loads->tracksAfterFirst = getNumTracks();
        ++loads->count;
    }

    struct Loads
    {
        std::atomic<int> count { 0 }, tracksAfterFirst { -1 };
    };

    std::atomic<bool> holdLoads { false };
    juce::WaitableEvent held, release;
    // outlives the processor
    std::shared_ptr<Loads> loads = std::make_shared<Loads>();
};

std::unique_ptr<HeldLooper> makeHeldLooper()
{
    auto shared = EngineContext::getShared();
    auto p = std::make_unique<HeldLooper>();
    p->createEffectsHost();
    p->finishConstruction();
    p->prepareToPlay (LooperDriver::rate, LooperDriver::block);
    p->setPlayHead (&shared->playHead);
    pumpUntil ([&] { return ! p->isBusy(); });
    return p;
}
} // namespace

TEST_F (RivettaProcessorStateTest, AHeldLoadNeverBlocksTheMessageThreadAndTheLatestStateWins)
{
    addTracks (proc(), 4);
    const auto four = chunkOf (proc());
    while (proc().getNumTracks() > 2)
        proc().removeTrack (proc().getNumTracks() - 1);
    proc().getParam (P::stackDecayIndex)->setValueInUnits (-12.0f);
    driver->drain();
    const auto two = chunkOf (proc());

    auto target = makeHeldLooper();
    target->holdLoads = true;
    target->setStateInformation (four.getData(), (int) four.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return target->held.wait (0); }));

    bool posted = false;
    juce::MessageManager::callAsync ([&] { posted = true; });
    EXPECT_TRUE (pumpUntil ([&] { return posted; }, 5000));

    target->holdLoads = false;
    EXPECT_TRUE (target->setStateFromData (two.getData(), (int) two.getSize(), true));
    EXPECT_TRUE (target->isLoading()); // it returned while the first load is still held
    target->release.signal();

    ASSERT_TRUE (pumpUntil ([&] { return target->loads->count.load() >= 2 && ! target->isBusy(); }, 10000));
    pumpMessages (20);
    EXPECT_EQ (target->loads->tracksAfterFirst.load(), 1); // the superseded run applied nothing
    EXPECT_EQ (target->getNumTracks(), 2);
    EXPECT_NEAR (target->getParam (P::stackDecayIndex)->getValueInUnits(), -12.0f, 1e-3f);
}

TEST_F (RivettaProcessorStateTest, DestroyingWhileTheLoadIsHeldEndsItWithoutApplyingIt)
{
    addTracks (proc(), 4);
    const auto four = chunkOf (proc());

    auto target = makeHeldLooper();
    target->holdLoads = true;
    auto loads = target->loads;
    auto* raw = target.get();
    target->setStateInformation (four.getData(), (int) four.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return raw->held.wait (0); }));

    std::thread releaser ([raw] {
        juce::Thread::sleep (200);
        raw->release.signal();
    });
    target.reset(); // waits for the worker, which leaves at its next check
    releaser.join();
    pumpMessages (20);

    // the released run came back (a killed one never would) without building the four tracks
    EXPECT_EQ (loads->count.load(), 1);
    EXPECT_EQ (loads->tracksAfterFirst.load(), 1);
}

// "Master Sync" switched while a load runs (commands wait for its end) still decides whether the host
// is followed.
TEST_F (RivettaProcessorStateTest, MasterSyncSwitchedDuringALoadStillCounts)
{
    const auto chunk = chunkOf (proc());

    for (const bool on : { false, true })
    {
        auto target = makeHeldLooper();
        target->getParam (P::masterSyncIndex)->setValueNotifyingHost (on ? 0.0f : 1.0f);
        ASSERT_EQ (target->followHost.load(), ! on);

        target->holdLoads = true;
        target->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (pumpUntil ([&] { return target->held.wait (0); }));
        ASSERT_TRUE (target->isLoading());

        target->getParam (P::masterSyncIndex)->setValueNotifyingHost (on ? 1.0f : 0.0f);
        target->release.signal();
        ASSERT_TRUE (pumpUntil ([&] { return target->loads->count.load() >= 1 && ! target->isBusy(); }, 10000));
        pumpMessages (20);

        EXPECT_EQ (target->followHost.load(), on) << "switched " << (on ? "on" : "off");
    }
}
