/*
 * Saves processor state to chunks and loads it into other processors, checking which values
 * travel, which chunks are refused and how threads share the work. A restore sets the parameter
 * values before it returns, then a worker runs the extra state, and the end of the load takes
 * place on the message thread. That is why tests wait by pumping messages instead of sleeping.
 * StateProcessor can hold the worker inside loadExtraState, which lets a test look at a load
 * halfway, replace it or destroy its owner. Each load has a generation number, and a newer load
 * makes the older one give up.
 */
#include "support/ProcessorTestSupport.h"

#include "framework/StrictValueTreeReader.h"

#include <gtest/gtest.h>
#include <thread>

using namespace rivetta::test;

namespace
{
// A processor with one parameter per save mode, a session value and hooks into the worker's run.
class StateProcessor : public TestProcessor
{
public:
    // The base class is asked for no parameters of its own; all four are declared here, before
    // finishConstruction.
    StateProcessor() : TestProcessor (0, "State Test")
    {
        always = declareParam ("Always");
        withSession = declareParam ("With Session");
        // Mode 1 travels with a full state but is left out of a preset-style load.
        withSession->setSaveMode (1);
        settingsOnly = declareParam ("Settings Only");
        // Mode 2 stays out of the chunk altogether, so a load leaves the current value as it is.
        settingsOnly->setSaveMode (2);
        ranged = declareParam ("Ranged");
        // A range other than 0 to 1 would reveal a value saved or restored in the wrong scale.
        ranged->setRange (0.0f, 200.0f);
        ranged->setUnits ("ms");
        finishConstruction();
    }

    // The worker calls overrides of this class and uses its events, so it must end before those
    // members are destroyed.
    ~StateProcessor() override { stopThreads(); }

    // A ValueTree is a handle to shared data, so writing to this by-value argument changes the
    // caller's tree.
    void saveSession (juce::ValueTree session) override { session.setProperty ("tempo", sessionTempo.load(), nullptr); }
    void loadSession (juce::ValueTree session) override { sessionTempo = (double) session.getProperty ("tempo", 0.0); }

    // Runs on the worker. With holdLoads set it signals held and then waits without a timeout, so
    // a test that sets the flag must signal release or the load never ends.
    void loadExtraState (juce::ValueTree) override
    {
        if (holdLoads)
        {
            held.signal();
            release.wait (-1);
        }

        // Runs after the hold, so a test's hook is not reached while the worker is being held.
        if (onLoadExtraState)
            onLoadExtraState();

        // Counted last, so a total seen by waitForLoads means the hook has returned too.
        ++extraStateLoads;
    }

    // Serves only as a marker that a load got to its end; the argument is not used. The external
    // counter is for tests that read it after this object is gone.
    void setContentOwned (bool) override
    {
        ++loadsFinished;
        if (externalFinished != nullptr)
            ++*externalFinished;
    }

    // Waits (pumping messages) for the given number of loads to pass their extra state and end.
    bool waitForLoads (int count)
    {
        // The count alone is not enough, because a load still has work to do after its extra
        // state. isBusy covers that remainder.
        return pumpUntil ([&] { return extraStateLoads.load() >= count && ! isBusy(); });
    }

    MidiParam *always, *withSession, *settingsOnly, *ranged;
    std::atomic<double> sessionTempo { 120.0 };
    std::atomic<bool> holdLoads { false };
    // Both events reset themselves when a wait succeeds, so one processor can be held and released
    // several times.
    juce::WaitableEvent held, release;
    std::function<void()> onLoadExtraState;
    std::atomic<int> extraStateLoads { 0 }, loadsFinished { 0 };
    std::atomic<int>* externalFinished = nullptr;
};

juce::MemoryBlock chunkOf (InternalPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// ranged gets a hundred times the value, so 0.75 becomes 75 within its range of 0 to 200.
void setAll (StateProcessor& p, float v)
{
    for (auto* param : { p.always, p.withSession, p.settingsOnly })
        param->setValueInUnits (v);
    p.ranged->setValueInUnits (v * 100.0f);
}

// A processor whose preset is "Default" counts the loads that reach their end (setContentOwned).
void nameDefault (InternalPlugin& p) { p.metaTree.setProperty ("name", "Default", nullptr); }

class InternalPluginStateTest : public ProcessorTest
{
};
} // namespace

TEST_F (InternalPluginStateTest, ChunkRoundTripRestoresModesZeroAndOneAndTheSession)
{
    StateProcessor source;
    nameDefault (source);
    setAll (source, 0.75f);
    source.sessionTempo = 97.0;
    const auto chunk = chunkOf (source);

    // Reads the chunk back as a tree, to check what was saved apart from what a load does with it.
    const auto tree = StrictValueTreeReader::read (chunk).tree;
    EXPECT_EQ (tree.getType(), juce::Identifier ("StateTest"));
    EXPECT_TRUE (tree.getChildWithName ("session").isValid());
    EXPECT_TRUE (tree.getChildWithName ("intPlugEnabled").isValid());
    EXPECT_FALSE (tree.getChildWithName ("SettingsOnly").isValid());
    EXPECT_EQ (tree["name"].toString(), "Default");

    StateProcessor target;
    // Start values differ from the saved ones, so a value that was not restored stays at 0.25 and
    // is noticed.
    setAll (target, 0.25f);
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (target.waitForLoads (1));

    EXPECT_FLOAT_EQ (target.always->getValueInUnits(), 0.75f);
    EXPECT_FLOAT_EQ (target.withSession->getValueInUnits(), 0.75f);
    EXPECT_FLOAT_EQ (target.ranged->getValueInUnits(), 75.0f);
    // Still the target's own 0.25, as the chunk has no entry for this parameter.
    EXPECT_FLOAT_EQ (target.settingsOnly->getValueInUnits(), 0.25f);
    EXPECT_DOUBLE_EQ (target.sessionTempo.load(), 97.0);

    // the same tree as XML-in-binary restores the same values
    StateProcessor fromXml;
    setAll (fromXml, 0.25f);
    juce::MemoryBlock xmlChunk;
    // Uses JUCE's own binary wrapping of XML, so the load has to recognise a second format.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), xmlChunk);
    ASSERT_TRUE (fromXml.setStateFromData (xmlChunk.getData(), (int) xmlChunk.getSize(), true));
    ASSERT_TRUE (fromXml.waitForLoads (1));
    EXPECT_FLOAT_EQ (fromXml.always->getValueInUnits(), 0.75f);
    EXPECT_FLOAT_EQ (fromXml.withSession->getValueInUnits(), 0.75f);
    EXPECT_FLOAT_EQ (fromXml.ranged->getValueInUnits(), 75.0f);
    EXPECT_DOUBLE_EQ (fromXml.sessionTempo.load(), 97.0);
}

TEST_F (InternalPluginStateTest, PresetStyleLoadDropsTheSession)
{
    StateProcessor source;
    nameDefault (source);
    setAll (source, 0.75f);
    source.sessionTempo = 97.0;
    const auto chunk = chunkOf (source);

    StateProcessor target;
    setAll (target, 0.25f);
    // The last argument says whether the session is wanted; false gives the preset-style load.
    ASSERT_TRUE (target.setStateFromData (chunk.getData(), (int) chunk.getSize(), false));
    // Checked before any waiting: the session is already gone from the tree when the call returns.
    EXPECT_FALSE (target.stateTree.getChildWithName ("session").isValid());
    ASSERT_TRUE (target.waitForLoads (1));

    EXPECT_FLOAT_EQ (target.always->getValueInUnits(), 0.75f);
    // A mode 1 parameter is treated like the session and keeps 0.25. The tempo stays at its
    // initial 120.
    EXPECT_FLOAT_EQ (target.withSession->getValueInUnits(), 0.25f);
    EXPECT_DOUBLE_EQ (target.sessionTempo.load(), 120.0);
}

TEST_F (InternalPluginStateTest, BadChunksAreRefusedAndChangeNothing)
{
    StateProcessor source;
    nameDefault (source);
    setAll (source, 0.75f);
    const auto valid = chunkOf (source);

    StateProcessor target;
    nameDefault (target);
    setAll (target, 0.4f);
    target.sessionTempo = 88.0;
    // Snapshot of the whole state, so a change to any saved value shows, not only to those set
    // here.
    const auto before = chunkOf (target);

    const auto bad = makeBadChunks (valid);
    for (const auto& chunk : bad)
        EXPECT_FALSE (target.setStateFromData (chunk.getData(), (int) chunk.getSize(), true)) << chunk.getSize();

    // A load queued by mistake would get its chance to run here, before the counters are compared.
    pumpMessages (50);
    EXPECT_EQ (target.loadsFinished.load(), 0);
    EXPECT_EQ (chunkOf (target), before);
}

// A host reads the parameters as soon as its restore call returns: they hold the state's values by
// then, while the rest of the load runs on the worker and the blocks stay silent until it has ended.
TEST_F (InternalPluginStateTest, ValuesHoldWhenTheRestoreReturnsAndBlocksStaySilentUntilTheLoadEnds)
{
    StateProcessor source;
    nameDefault (source);
    setAll (source, 0.75f);
    const auto chunk = chunkOf (source);

    StateProcessor target;
    nameDefault (target);
    auto head = fixedHostHead();
    target.setPlayHead (&head);
    target.prepareToPlay (44100.0, 64);
    setAll (target, 0.25f);
    // Set before the restore, or the worker could pass the hold before the test looks.
    target.holdLoads = true;

    // Sends one block of 0.5 and returns the peak that comes out, so that silence can be checked
    // at each stage of the load.
    auto blockOut = [&] {
        auto block = constantBuffer (0.5f, 64);
        juce::MidiBuffer midi;
        target.processBlock (block, midi);
        return block.getMagnitude (0, 64);
    };
    // Shows that the processor is audible before the restore; without it the later silence would
    // prove nothing.
    ASSERT_GT (blockOut(), 0.1f);

    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (target.always->getValueInUnits(), 0.75f);
    EXPECT_FLOAT_EQ (target.withSession->getValueInUnits(), 0.75f);
    EXPECT_FLOAT_EQ (target.ranged->getValueInUnits(), 75.0f);
    EXPECT_FLOAT_EQ (target.settingsOnly->getValueInUnits(), 0.25f);

    // before the worker has begun, and while it is held in the extra state
    EXPECT_TRUE (target.isLoading());
    EXPECT_EQ (blockOut(), 0.0f);
    // wait (0) returns at once, so the message queue is served between the checks while the worker
    // gets to its hold.
    ASSERT_TRUE (pumpUntil ([&] { return target.held.wait (0); }));
    EXPECT_EQ (blockOut(), 0.0f);

    // The flag is cleared before the release so that a later load does not stop again.
    target.holdLoads = false;
    target.release.signal();
    ASSERT_TRUE (target.waitForLoads (1));
    EXPECT_FALSE (target.isLoading());
    EXPECT_GT (blockOut(), 0.1f);
    EXPECT_FLOAT_EQ (target.always->getValueInUnits(), 0.75f);
    EXPECT_EQ (target.loadsFinished.load(), 1);
}

TEST_F (InternalPluginStateTest, HeldWorkerNeverBlocksTheMessageThreadAndTheLatestStateWins)
{
    StateProcessor source;
    nameDefault (source);
    setAll (source, 0.6f);
    const auto first = chunkOf (source);
    // chunkOf has copied the first state by now, so changing the source does not affect that
    // chunk.
    setAll (source, 0.9f);
    const auto second = chunkOf (source);

    StateProcessor target;
    nameDefault (target);
    target.holdLoads = true;
    target.setStateInformation (first.getData(), (int) first.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return target.held.wait (0); }));

    bool posted = false;
    juce::MessageManager::callAsync ([&] { posted = true; });
    // The worker is still held here, so a message delivered in this time shows that the message
    // thread is not waiting for it.
    EXPECT_TRUE (pumpUntil ([&] { return posted; }, 2000));

    // The first run is already waiting and needs the signal; only the second one is let through by
    // clearing the flag.
    target.holdLoads = false;
    EXPECT_TRUE (target.setStateFromData (second.getData(), (int) second.getSize(), true)); // returns at once
    target.release.signal();

    // The superseded run also passes its extra state once released, so two passes are expected
    // although only one load ends.
    ASSERT_TRUE (pumpUntil ([&] { return target.extraStateLoads.load() >= 2 && ! target.isBusy(); }));
    pumpMessages (50);
    EXPECT_FLOAT_EQ (target.always->getValueInUnits(), 0.9f);
    EXPECT_EQ (target.loadsFinished.load(), 1); // the superseded run did not finish its load
}

TEST_F (InternalPluginStateTest, LoadsPolledByTheMessageThreadEndCleanAndAChangeThenMakesThePresetDirty)
{
    StateProcessor p;
    p.getMetaTree().setProperty ("name", "Pad", nullptr);
    // The preset file holds 0.25 and the session chunk 0.75. Each case starts from 0.5, so the
    // value afterwards shows which source was loaded.
    setAll (p, 0.25f);
    ASSERT_TRUE (p.savePresetFile());
    setAll (p, 0.75f);
    const auto session = chunkOf (p);

    struct Case
    {
        const char* what;
        std::function<void()> load;
        float restored;
    };

    const Case cases[] = {
        { "preset", [&] { p.createMetaAndStateTrees(); p.loadPresetFile ("Pad"); }, 0.25f },
        { "session", [&] { p.setStateInformation (session.getData(), (int) session.getSize()); }, 0.75f },
    };

    // extraStateLoads is never reset, so the number to wait for goes up by one with each case.
    int loads = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts dirty, so a clean mark later can only come from the load.
        p.setDirty (true);
        setAll (p, 0.5f);

        // The worker is held in its extra state, then let go while this thread reads the dirty mark.
        p.holdLoads = true;
        c.load();
        ASSERT_TRUE (pumpUntil ([&] { return p.held.wait (0); }));
        p.holdLoads = false;
        p.release.signal();

        int dirtyReads = 0;
        // This loop does not pump messages. The end of the load clears the mark on this same
        // thread, so it cannot come between two reads and all 10000 must see it set.
        for (int i = 0; i < 10000; ++i)
            dirtyReads += p.isPresetDirty() ? 1 : 0;

        ASSERT_TRUE (p.waitForLoads (++loads));
        pumpMessages (30);
        EXPECT_EQ (dirtyReads, 10000) << "the load ends on the message thread, never under these reads";
        EXPECT_FLOAT_EQ (p.always->getValueInUnits(), c.restored);
        EXPECT_FALSE (p.isPresetDirty());
        // The fallback is true, so a missing property fails the check as well as a wrong one.
        EXPECT_FALSE ((bool) p.stateTree.getProperty ("dirty", true));

        p.always->setValueNotifyingHost (0.9f);
        EXPECT_TRUE (pumpUntil ([&] { return p.isPresetDirty(); }));
    }
}

TEST_F (InternalPluginStateTest, DestroyingWhileTheWorkerIsHeldEndsItWithoutAKill)
{
    StateProcessor source;
    nameDefault (source);
    const auto chunk = chunkOf (source);

    auto target = std::make_unique<StateProcessor>();
    nameDefault (*target);
    target->holdLoads = true;
    // Needed because reset() empties the unique_ptr before the destructor has finished, while the
    // releasing thread still has to reach the object.
    auto* raw = target.get();
    // Lives outside the processor because it is read after the processor has been destroyed.
    std::atomic<int> finished { 0 };
    raw->externalFinished = &finished;
    raw->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return raw->held.wait (0); }));

    // The release has to come from another thread, since reset() blocks this one until the worker
    // ends. The 200 ms let destruction begin first, so the worker wakes up to find itself told to
    // stop.
    std::thread releaser ([&] {
        juce::Thread::sleep (200);
        raw->release.signal();
    });
    target.reset(); // waits for the worker, which leaves at its next check
    releaser.join();
    EXPECT_EQ (finished.load(), 0); // released, the signalled run applied nothing more
}

TEST_F (InternalPluginStateTest, WorkerCallsOnTheMessageThreadAndGivesUpWhenSuperseded)
{
    StateProcessor source;
    nameDefault (source);
    const auto chunk = chunkOf (source);

    StateProcessor target;
    std::atomic<bool> ranOnMessageThread { false }, callResult { false };
    // This hook runs on the worker, so the call has to cross to the message thread, which
    // waitForLoads keeps pumping.
    target.onLoadExtraState = [&] {
        callResult = target.callOnMessageThreadAndWait ([&] { ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread(); },
                                                        target.getLoadGeneration());
    };
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (target.waitForLoads (1));
    EXPECT_TRUE (ranOnMessageThread.load());
    EXPECT_TRUE (callResult.load());

    // a call whose load is superseded while nobody pumps is abandoned, and never runs later
    std::atomic<bool> lateRun { false };
    std::atomic<bool> abandoned { false };
    const int generation = target.getLoadGeneration();
    std::thread worker ([&] {
        abandoned = ! target.callOnMessageThreadAndWait ([&] { lateRun = true; }, generation);
    });
    // Sleeping does not pump, so the worker's call stays queued and unanswered.
    juce::Thread::sleep (50);
    // The new load raises the generation above the one the worker was given. Its wait must end on
    // that alone, otherwise the join below would never return.
    target.setStateFromData (chunk.getData(), (int) chunk.getSize(), true); // bumps the generation
    worker.join();
    EXPECT_TRUE (abandoned.load());
    // Pumps again, which is when an abandoned call left in the queue would run and set lateRun.
    ASSERT_TRUE (target.waitForLoads (2));
    EXPECT_FALSE (lateRun.load());
}

TEST_F (InternalPluginStateTest, EmbeddedProcessorsTravelAsChildrenOfTheOuterTree)
{
    TestProcessor eq (1, "Parametric EQ"), gain (1, "Gain");
    eq.finishConstruction();
    gain.finishConstruction();
    eq.getParam (0)->setValueInUnits (0.3f);
    gain.getParam (0)->setValueInUnits (0.7f);

    juce::ValueTree outer ("Outer");
    eq.appendStateTo (outer);
    gain.appendStateTo (outer);
    ASSERT_EQ (outer.getNumChildren(), 2);
    EXPECT_EQ (outer.getChild (0).getType(), juce::Identifier ("Gain")); // the newest first
    EXPECT_EQ (outer.getChild (1).getType(), juce::Identifier ("ParametricEQ"));
    EXPECT_FALSE (outer.getChild (0).getChildWithName ("session").isValid());

    TestProcessor eq2 (1, "Parametric EQ"), gain2 (1, "Gain");
    eq2.finishConstruction();
    gain2.finishConstruction();
    // Both read the same outer tree, and each must pick the child that bears its own name, so
    // swapped values would show.
    eq2.restoreStateFrom (outer);
    gain2.restoreStateFrom (outer);
    EXPECT_TRUE (pumpUntil ([&] {
        return std::abs (eq2.getParam (0)->getValueInUnits() - 0.3f) < 1.0e-6f
               && std::abs (gain2.getParam (0)->getValueInUnits() - 0.7f) < 1.0e-6f && ! eq2.isBusy() && ! gain2.isBusy();
    }));

    // no child of its name: fresh trees, nothing loaded
    TestProcessor other (1, "Reverb");
    other.finishConstruction();
    // An old name that must be gone afterwards, which shows that the trees were replaced although
    // nothing was found to load.
    other.metaTree.setProperty ("name", "Old", nullptr);
    other.restoreStateFrom (outer);
    EXPECT_FALSE (other.metaTree.hasProperty ("name"));
}

TEST_F (InternalPluginStateTest, AHostThreadTakesItsTurnOnTheMessageThreadForTheState)
{
    StateProcessor source;
    setAll (source, 0.4f);
    // Built directly on the message thread, as the reference for the chunk the host thread gets.
    const auto expected = chunkOf (source);

    // A plug-in host asks on a thread of its own; this thread is the message thread and is busy.
    std::atomic<bool> done { false };
    juce::MemoryBlock fromHost;
    std::thread host ([&] {
        source.getStateInformation (fromHost);
        done = true;
    });

    // Blocks the message thread without pumping, so the host thread's request cannot be served
    // yet.
    juce::Thread::sleep (200);
    EXPECT_FALSE (done.load()) << "built while the message thread was busy elsewhere";

    // Pumping lets the request run. The join has to come after it: joining first would leave both
    // threads waiting for each other.
    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 10000));
    host.join();
    EXPECT_EQ (fromHost, expected);
}
