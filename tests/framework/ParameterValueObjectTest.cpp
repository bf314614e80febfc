/*
 * Pins down what a ParameterValueObject stores, when it tells its listeners and what other threads
 * may see meanwhile. The first tests set values, modes, ranges and snapshots on one thread and
 * compare exact results. The threaded ones use a listener that can be held inside its call, so
 * that a setter or a removal meets a notification still in progress. A change made during such a
 * call is stored at once and announced later from the message thread, which is why those tests
 * pump messages before they count. Range and change-time reads race against a writer and look for
 * mixed states.
 */
#include <gtest/gtest.h>

#include "framework/ParameterValueObject.h"
#include "platform/Clock.h"
#include "support/JuceTest.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
struct CountingListener : ParameterValueObject::Listener
{
    void parameterValueObjectChanged (ParameterValueObject*) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (ParameterValueObject, TinyValuesAreStoredAsZeroAndRepeatsNotifyOnce)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    CountingListener l;
    vo->addListener (&l);
    vo->addListener (&l); // duplicates are ignored

    vo->setValue (0.5f);
    vo->setValue (0.5f);
    EXPECT_EQ (l.calls, 1);

    // Falls from 0.5 to exactly 0, so this is one real change and one call.
    vo->setValue (5.0e-9f);
    EXPECT_EQ (vo->getValue(), 0.0f);
    EXPECT_EQ (l.calls, 2);

    vo->setValue (-5.0e-9f); // still 0: no change to report
    EXPECT_EQ (l.calls, 2);

    // NaN is unequal even to itself, so once stored it would make each later comparison look like
    // a change.
    vo->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (vo->getValue(), 0.0f);
    EXPECT_EQ (l.calls, 2);

    vo->removeListener (&l);
    vo->setValue (0.7f);
    EXPECT_EQ (l.calls, 2);
}

TEST (ParameterValueObject, AllIntsTypeOnlyMakesValuesWhole)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    vo->setRange (0.0f, 10.0f);
    vo->setValue (3.7f);
    // Type 6 leaves the mode plain and the beat type 0 and only turns on the whole-number flag;
    // the 3.7 already stored is not rounded by it.
    vo->setBeatQuantisation (6);

    EXPECT_EQ (vo->getMode(), ParameterValueObject::Plain);
    EXPECT_EQ (vo->getBeatType(), 0);
    EXPECT_FLOAT_EQ (vo->getValue(), 3.7f);
    EXPECT_TRUE (vo->hasIntegerValues());
}

TEST (ParameterValueObject, ModeSwitchesClampIntoTheCurrentRange)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    vo->setUnits ("ms");
    vo->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    vo->setBeatQuantisation (3);
    EXPECT_TRUE (vo->isBeatMode());
    EXPECT_EQ (vo->getUnits(), "meas");

    // 4 fits the beat range of 0 to 4 but not the plain range of 0 to 1, so the switch back has to
    // pull it down to 1.
    vo->setValue (4.0f);
    vo->setBeatQuantisation (0); // plain current range is still 0..1
    EXPECT_EQ (vo->getMode(), ParameterValueObject::Plain);
    EXPECT_FLOAT_EQ (vo->getValue(), 1.0f);
    EXPECT_EQ (vo->getUnits(), "ms"); // the plain units come back after the trip

    // a current range that runs backwards holds the value at its start
    vo->setCurrentRange (0.8f, 0.2f);
    vo->setValue (0.1f);
    vo->setBeatQuantisation (0);
    EXPECT_FLOAT_EQ (vo->getValue(), 0.8f);
}

TEST (ParameterValueObject, TheUnitsSerialMovesWithEveryUnitsChangeAndIsNoOtherObjects)
{
    ParameterValueObject::Ptr a = new ParameterValueObject();
    ParameterValueObject::Ptr b = new ParameterValueObject();
    a->setUnits ("ms");
    b->setUnits ("ms");
    // Units that have been set never give serial 0. Since equal units on two objects still differ
    // in serial, comparing one number reveals both a change of units and a change of object.
    EXPECT_NE (a->getUnitsSerial(), 0u);
    EXPECT_NE (a->getUnitsSerial(), b->getUnitsSerial()) << "same units, yet two objects";

    const auto before = a->getUnitsSerial();
    EXPECT_EQ (a->getUnitsSerial(), before) << "a read moves nothing";

    // a mode switch changes the units as a set does
    a->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    a->setBeatQuantisation (5);
    ASSERT_EQ (a->getUnits(), "meas");
    EXPECT_NE (a->getUnitsSerial(), before);
}

TEST (ParameterValueObject, QuantisedRangeKinds)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    vo->setUnits ("Hz");
    vo->setValue (0.5f);

    // 7 is neither the beat nor the pitch kind, so the call must leave both records unconfigured
    // and the plain range alone.
    vo->setQuantisedRange (7, { 0.0f, 50.0f }, true);
    EXPECT_FALSE (vo->getModeRanges (ParameterValueObject::Beat).configured);
    EXPECT_FALSE (vo->getModeRanges (ParameterValueObject::Pitch).configured);
    EXPECT_EQ (vo->getOuterRange().end, 1.0f);

    // Kind 2 fills the pitch record: the units come with the kind, the flag becomes
    // baseKeySelectable, and the current range opens to the whole outer range. The record is only
    // prepared; setting it up does not switch to it.
    vo->setQuantisedRange (2, { -24.0f, 24.0f }, true);
    const auto& pitch = vo->getModeRanges (ParameterValueObject::Pitch);
    EXPECT_TRUE (pitch.configured);
    EXPECT_TRUE (pitch.baseKeySelectable);
    EXPECT_EQ (pitch.units, "semis");
    EXPECT_EQ (pitch.currentRange.start, -24.0f);
    // the active mode, the units and the value are untouched
    EXPECT_EQ (vo->getMode(), ParameterValueObject::Plain);
    EXPECT_EQ (vo->getUnits(), "Hz");
    EXPECT_FLOAT_EQ (vo->getValue(), 0.5f);
}

TEST (ParameterValueObject, DefaultProportionFollowsTheActiveRecord)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    vo->setRange (-80.0f, 6.0f);
    // With false the number is in the range's own units: 0 lies 80 above the start of a range 86
    // wide, hence 80 / 86. With true, as below, it already is a proportion.
    vo->setDefaultProportion (0.0f, false);
    EXPECT_NEAR (vo->getDefaultProportion(), 80.0f / 86.0f, 1.0e-6);

    vo->setQuantisedRange (1, { 0.0f, 4.0f }, false);
    vo->setBeatQuantisation (3);
    vo->setDefaultProportion (0.25f, true);
    EXPECT_FLOAT_EQ (vo->getDefaultProportion(), 0.25f);

    // The 0.25 was stored in the beat record, so the plain default reappears unchanged.
    vo->setBeatQuantisation (0);
    EXPECT_NEAR (vo->getDefaultProportion(), 80.0f / 86.0f, 1.0e-6);
}

TEST (ParameterValueObject, Quantisers)
{
    struct BeatCase
    {
        double x;
        int type;
        double expected;
    };

    // Under type 3, -0.3 keeps its sign and goes to -0.25, 0.003 is small enough to become 0, and
    // 3.0, midway between 2 and 4, goes up to 4. Under type 11 the input 12 comes back as 11.
    const BeatCase beats[] = {
        { -0.3, 3, -0.25 },
        { 0.6, 4, 2.0 / 3.0 },
        { 0.003, 3, 0.0 },
        { 3.0, 3, 4.0 },
        { 0.3, 5, 1.0 / 3.0 },
        { 0.7, 2, 0.75 },
        { 2.4, 5, 8.0 / 3.0 },
        { 0.0, 10, 0.0 },
        { 3.2, 7, 4.0 },
        { 12.0, 11, 11.0 },
        { 0.5, 1, 0.5 },
    };

    for (const auto& c : beats)
        EXPECT_NEAR (quantiseBeatValue (c.x, c.type), c.expected, 1.0e-4) << c.x << " type " << c.type;

    struct PitchCase
    {
        int base, mask;
        double x, expected;
    };

    // With mask 1 the input passes through untouched, fraction and sign included. With the other
    // mask 6.4 goes to 7 although 6 is nearer, and an input far below zero must still find a note.
    const PitchCase pitches[] = {
        { 0, 2741, 6.4, 7.0 },
        { 0, 2741, 11.2, 11.0 },
        { 2, 2741, 1.5, 1.0 },
        { 0, 1, 6.4, 6.4 },
        { 0, 1, -3.3, -3.3 },
        { 0, 2741, -1000.5, -999.0 },
    };

    for (const auto& c : pitches)
        EXPECT_NEAR (quantisePitchToScale (c.base, c.mask, c.x), c.expected, 1.0e-9) << c.x;

    EXPECT_EQ (roundToPowerOfTwo (0.0), 0.0);
    // The sign is dropped here, unlike in quantiseBeatValue, which gives a negative result for a
    // negative input.
    EXPECT_EQ (roundToPowerOfTwo (-3.0), 4.0);
}

TEST (ParameterValueObject, SnapshotsKeepTheFirstValuePerKeyAndTheLargestKeyWins)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    CountingListener l;
    vo->addListener (&l);

    vo->addSnapshot (5.0f, 10.0);
    // Arrives later but has the smaller key, so the value stays at 5, the one stored under key 10.
    vo->addSnapshot (7.0f, 3.0);
    EXPECT_FLOAT_EQ (vo->getValue(), 5.0f);

    vo->addSnapshot (9.0f, 10.0); // the key exists: nothing changes
    EXPECT_FLOAT_EQ (vo->getValue(), 5.0f);
    // The snapshots moved the value to 5 without calling the listener.
    EXPECT_EQ (l.calls, 0);

    juce::Array<ParameterValueObject::ValueSnapshot> taken;
    // Taking hands the entries over in ascending key order, whatever order they arrived in, and
    // empties the queue.
    vo->takeSnapshots (taken);
    ASSERT_EQ (taken.size(), 2);
    EXPECT_EQ (taken[0].key, 3.0);
    EXPECT_EQ (taken[1].value, 5.0f);
    EXPECT_EQ (vo->getNumSnapshots(), 0);
}

//==============================================================================
// The audio thread and the message thread set the same value object; a plug-in's message thread may
// also be another thread than the one that builds and deletes the processor.
namespace
{
class ParameterValueObjectThreads : public rivetta::test::JuceTest
{};

// Counts calls and how many run at once; optionally holds the first call until released.
struct WatchingListener : ParameterValueObject::Listener
{
    void parameterValueObjectChanged (ParameterValueObject*) override
    {
        // Counts this call too, so 1 means it is alone and 2 means another call is still inside.
        const auto inside = ++running;
        auto seen = mostAtOnce.load();
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once the stored maximum is at least as large as inside.
        while (inside > seen && ! mostAtOnce.compare_exchange_weak (seen, inside))
        {}

        // The old count is 0 for one call only, so later calls pass straight through. The count
        // goes up before the hold, which lets a test see the held call. The wait is limited so
        // that a failed test ends instead of hanging.
        if (calls++ == 0 && holdFirst)
        {
            entered.signal();
            release.wait (10000);
        }

        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++onMessageThread;

        // Left until the end so that an overlap anywhere in the call, the hold included, is
        // noticed.
        --running;
    }

    bool holdFirst = false;
    // Calls arrive from several threads and the test reads these from its own, hence atomics.
    // holdFirst can be plain because it is set before the listener is added and the threads start.
    std::atomic<int> calls { 0 }, running { 0 }, mostAtOnce { 0 }, onMessageThread { 0 };
    juce::WaitableEvent entered, release;
};
} // namespace

TEST_F (ParameterValueObjectThreads, SettersOnTwoThreadsNeverRunTheListenersAtOnce)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    WatchingListener watcher;
    vo->addListener (&watcher);

    std::atomic<bool> go { false };
    auto setter = [&] (float a, float b) {
        // All threads spin here until go, otherwise the first could be finished before the next
        // one exists.
        while (! go)
        {}
        // The two setters write different pairs, so nearly every write is a real change and the
        // notifications have many chances to overlap.
        for (int i = 0; i < 20000; ++i)
            vo->setValue ((i & 1) ? a : b);
    };
    std::thread first (setter, 1.0f, 2.0f), second (setter, 3.0f, 4.0f);
    std::thread editor ([&] {
        // listeners come and go meanwhile
        CountingListener other;
        while (! go)
        {}
        for (int i = 0; i < 2000; ++i)
        {
            vo->addListener (&other);
            vo->removeListener (&other);
        }
    });
    go = true;
    first.join();
    second.join();
    editor.join();
    // Changes made while another thread was notifying are announced through the message thread;
    // they have to be delivered before the counts are final.
    rivetta::test::pumpMessages (50);

    EXPECT_EQ (watcher.mostAtOnce.load(), 1);
    EXPECT_GT (watcher.calls.load(), 0);

    vo->removeListener (&watcher);
    const auto calls = watcher.calls.load();
    vo->setValue (9.0f);
    // Pumping again shows that no late notification reaches a listener that has been removed.
    rivetta::test::pumpMessages (20);
    EXPECT_EQ (watcher.calls.load(), calls);
}

TEST_F (ParameterValueObjectThreads, ASetterNeverWaitsForAnotherThreadsNotification)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    WatchingListener watcher;
    watcher.holdFirst = true;
    vo->addListener (&watcher);

    std::thread slow ([&] { vo->setValue (1.0f); });
    // From here on the first notification is known to be inside the listener and stays there until
    // release.
    ASSERT_TRUE (watcher.entered.wait (10000));

    // like the audio thread: it stores its value and returns at once
    juce::WaitableEvent done;
    std::thread quick ([&] { vo->setValue (2.0f); done.signal(); });
    // The listener holds for up to 10 s and this wait is 5 s, so a setter that waited for it would
    // fail here. The second change is stored, but the call count is still 1.
    EXPECT_TRUE (done.wait (5000));
    EXPECT_EQ (vo->getValue(), 2.0f);
    EXPECT_EQ (watcher.calls.load(), 1);

    watcher.release.signal();
    slow.join();
    quick.join();

    // its listeners hear of it from the message thread
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return watcher.calls.load() == 2; }, 5000));
    // The first call ran on the thread that set the value; only the deferred second one belongs to
    // the message thread.
    EXPECT_EQ (watcher.onMessageThread.load(), 1);
    vo->removeListener (&watcher);
}

TEST_F (ParameterValueObjectThreads, RemovingAListenerWaitsUntilItsRunningCallReturns)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    WatchingListener watcher;
    watcher.holdFirst = true;
    vo->addListener (&watcher);

    std::thread notifier ([&] { vo->setValue (1.0f); });
    ASSERT_TRUE (watcher.entered.wait (10000));

    std::atomic<bool> removed { false };
    std::thread remover ([&] { vo->removeListener (&watcher); removed = true; });

    // The listener could be deleted as soon as the removal returns, so it must not return yet.
    juce::Thread::sleep (100);
    EXPECT_FALSE (removed.load());

    watcher.release.signal();
    notifier.join();
    remover.join();
    EXPECT_TRUE (removed.load());
}

TEST_F (ParameterValueObjectThreads, ARangeReadWhileAnotherThreadChangesItIsAlwaysOneWholeRange)
{
    // as a filter relabels its frequency range on the message thread while the audio thread maps through it
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    vo->setRange (0.0f, 1.0f);

    std::atomic<bool> stop { false }, reading { false };
    std::thread writer ([&] {
        // on a loaded machine the writer could otherwise finish before the reader has begun
        while (! reading.load())
            std::this_thread::yield();

        for (int i = 0; i < 20000; ++i)
        {
            // The last pass has i = 19999, which is odd, so the writer ends on 20 to 20000 with
            // skew 0.25. The checks after the loop rely on that.
            if ((i & 1) != 0)
            {
                vo->setRange (20.0f, 20000.0f);
                vo->setSkew (0.25f);
            }
            else
            {
                vo->setRange (0.0f, 1.0f);
                vo->setSkew (1.0f);
            }
        }
        stop = true;
    });

    int reads = 0, mixed = 0;
    while (! stop.load())
    {
        reading = true;
        // The two reads are separate calls and may fall on either side of a change, so each is
        // judged alone. A torn one would look like 0 to 20000. Skew is left out because it is set
        // by a second call.
        const auto outer = vo->getOuterRange();
        const auto current = vo->getCurrentRange();
        const bool unit = outer.start == 0.0f && outer.end == 1.0f;
        const bool audio = outer.start == 20.0f && outer.end == 20000.0f;
        mixed += (unit || audio) ? 0 : 1;
        mixed += (current.start == 0.0f && current.end == 1.0f) || (current.start == 20.0f && current.end == 20000.0f) ? 0 : 1;
        ++reads;
    }
    writer.join();

    // Without a single read, the mixed count of 0 would prove nothing.
    EXPECT_GT (reads, 0);
    EXPECT_EQ (mixed, 0);

    // the reference handed to the host shows the range written last
    EXPECT_EQ (vo->getOuterRangeObject().start, 20.0f);
    EXPECT_EQ (vo->getOuterRangeObject().end, 20000.0f);
    EXPECT_EQ (vo->getOuterRangeObject().skew, 0.25f);
}

TEST (ParameterValueObject, AReaderThatSeesANewValueSeesItsChangeTime)
{
    // The looper reads a value and then its change time, and takes a non-zero value seen 2 to 2.5 s after its
    // change for a held Launch; a fresh press paired with the previous change's time would clear the track.
    const Clock::ScopedInjectedTime clock (1000000);

    struct Setter
    {
        const char* name;
        std::function<void (ParameterValueObject&, double key)> press;
    };
    // Both ways of writing a value have to keep the order of value and change time, so the same
    // race runs once for each.
    const Setter setters[] = {
        { "setValue", [] (ParameterValueObject& vo, double) { vo.setValue (1.0f); } },
        { "addSnapshot", [] (ParameterValueObject& vo, double key) {
             vo.clearEventQueue();
             vo.addSnapshot (1.0f, key);
         } },
    };

    for (const auto& setter : setters)
    {
        ParameterValueObject::Ptr vo = new ParameterValueObject();
        std::atomic<bool> stop { false };
        std::atomic<int> heldSeen { 0 }, reads { 0 };

        std::thread reader ([&] {
            while (! stop.load())
            {
                // Taken before the value. A change that comes in afterwards has a later time, and
                // the difference is then negative or wraps to a huge number, both outside the
                // window.
                const auto now = Clock::getMillisecondCounter();
                if (vo->getValue() != 0.0f)
                {
                    const auto held = now - vo->getLastChangeTime();
                    if (held > 2000 && held < 2500)
                        ++heldSeen;
                }
                ++reads;
            }
        });

        // The writer must not use up its passes before the reader has begun.
        while (reads.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < 200000 && heldSeen.load() == 0; ++i)
        {
            vo->setValue (0.0f);
            // A new 1 paired with the time of the old 0 gives exactly 2200, inside the 2000 to
            // 2500 window; paired with its own time it gives 0.
            Clock::advance (2200);
            setter.press (*vo, (double) i);
        }

        stop = true;
        reader.join();
        EXPECT_EQ (heldSeen.load(), 0) << setter.name;
    }
}

TEST (ParameterValueObject, TheRangeObjectFollowsTheModeAndIsKeptOncePerDistinctRange)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();
    vo->setRange (0.0f, 10.0f);
    vo->setQuantisedRange (ParameterValueObject::Beat, { 0.25f, 4.0f }, false);
    // Addresses are compared, not only contents: whoever keeps the reference must find the same
    // object again when the mode returns.
    const auto* plain = &vo->getOuterRangeObject();
    EXPECT_EQ (plain->end, 10.0f);

    vo->setBeatQuantisation (3);
    const auto* beat = &vo->getOuterRangeObject();
    EXPECT_EQ (beat->start, 0.25f);
    EXPECT_EQ (beat->end, 4.0f);

    for (int i = 0; i < 100; ++i)
    {
        vo->setBeatQuantisation (0);
        EXPECT_EQ (&vo->getOuterRangeObject(), plain);
        vo->setBeatQuantisation (3);
        EXPECT_EQ (&vo->getOuterRangeObject(), beat);
    }

    // the earlier object stays readable after the range it showed has changed
    vo->setRange (0.5f, 2.0f);
    EXPECT_EQ (beat->end, 4.0f);
    EXPECT_EQ (vo->getOuterRangeObject().end, 2.0f);
}

TEST_F (ParameterValueObjectThreads, HeldSetOffTheMessageThreadReachesTheControlsValueThere)
{
    ParameterValueObject::Ptr vo = new ParameterValueObject();

    vo->setHeld (false);
    EXPECT_FALSE (vo->isHeld());
    EXPECT_FALSE ((bool) vo->getHeldValue().getValue()) << "on the message thread the Value changes at once";

    std::thread loader ([&] { vo->setHeld (true); });
    // No messages are pumped between the join and the next checks, so the flag is already true
    // while the juce::Value still shows the old state.
    loader.join();

    EXPECT_TRUE (vo->isHeld());
    EXPECT_FALSE ((bool) vo->getHeldValue().getValue()) << "another thread leaves the Value to the message thread";
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return (bool) vo->getHeldValue().getValue(); }, 5000));
}
