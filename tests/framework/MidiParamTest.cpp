#include <functional>
#include <thread>
#include "framework/MidiParam.h"
#include "framework/ParameterAutomator.h"
#include "framework/Ranges.h"
#include "support/AllocationCounter.h"
#include "support/ParamTestSupport.h"
#include "platform/Clock.h"
#include "support/TempDataRoot.h"
#include "framework/loadedmodule/LoadedParameters.h"

using namespace rivetta::test;

namespace
{
class MidiParamTest : public DataRootTest
{
protected:
    // A parameter owned by the test processor, so it has a host index.
    MidiParam* addRegistered (MidiParam* p)
    {
        processor.addParameter (p);
        return p;
    }

    ParamTestProcessor processor;
};
} // namespace

TEST_F (MidiParamTest, HostScaleMapsOntoTheActiveOuterRange)
{
    MidiParam inverted ("Inverted", { 0.0f, 100.0f });
    inverted.setInverted (true);
    inverted.setNormalisedValue (0.25f, false, 0.0);
    EXPECT_FLOAT_EQ (inverted.getValueInUnits(), 75.0f);
    EXPECT_FLOAT_EQ (inverted.getValue(), 0.25f);
    inverted.setValueInUnits (20.0f); // display units are not mirrored by the inversion
    EXPECT_FLOAT_EQ (inverted.getValueInUnits(), 20.0f);

    MidiParam beat ("Beat", { 0.0f, 1.0f });
    beat.setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    beat.setBeatQuantisation (3);
    beat.setValue (0.75f); // 3 measures snaps to the power of two 4
    EXPECT_FLOAT_EQ (beat.getValueInUnits(), 4.0f);
    EXPECT_EQ (beat.getLabel(), "meas");

    MidiParam toggle ("Toggle", { 0.0f, 1.0f });
    toggle.setBeatQuantisation (6);
    EXPECT_TRUE (toggle.isBoolean());
    toggle.setValueInUnits (1.0f);
    toggle.setValue (0.5f);
    EXPECT_EQ (toggle.getValueInUnits(), 0.0f);

    MidiParam text ("Text", { 0.0f, 100.0f });
    EXPECT_EQ (text.getValueForText ("abc"), 0.0f);
    EXPECT_FLOAT_EQ (text.getValueForText ("25 dB"), 0.25f);
    EXPECT_EQ (text.getText (0.5f, 10), "50");
}

TEST_F (MidiParamTest, AWholeNumberParameterKeepsTheWholeNumberItIsGivenOnASkewedScale)
{
    MidiParam hold ("Hold", { 0.0f, 1.0f });
    hold.getValueObject()->setRange (1.0f, 200.0f);
    hold.setSkewForCentre (10.0f);
    hold.getValueObject()->setIntegerValues (true);

    for (const float whole : { 1.0f, 2.0f, 3.0f, 4.0f, 7.0f, 10.0f, 99.0f, 200.0f })
    {
        hold.setValueInUnits (whole);
        EXPECT_EQ (hold.getValueInUnits(), whole);
    }

    // values between whole numbers are still truncated
    hold.setValueInUnits (4.6f);
    EXPECT_EQ (hold.getValueInUnits(), 4.0f);
}

TEST_F (MidiParamTest, RangesWidenOnlyAndClampTheValue)
{
    MidiParam p ("Range", { 0.0f, 1.0f });
    p.setRange (0.0f, 10.0f);
    EXPECT_EQ (p.getOuterRange().end, 10.0f);
    EXPECT_EQ (p.getCurrentRange().end, 10.0f);

    p.setValueInUnits (7.0f);
    p.setRange (2.0f, 5.0f);
    EXPECT_FLOAT_EQ (p.getValueInUnits(), 5.0f);
    EXPECT_EQ (p.getOuterRange().start, 0.0f);
    EXPECT_EQ (p.getOuterRange().end, 10.0f);
    EXPECT_EQ (p.getCurrentRange().start, 2.0f);

    p.setRange (-5.0f, 5.0f);
    EXPECT_EQ (p.getOuterRange().start, -5.0f);
    EXPECT_EQ (p.getOuterRange().end, 5.0f);

    p.setRange (3.0f, 3.0f); // empty: ignored
    p.setRange (4.0f, 1.0f); // backwards: ignored
    EXPECT_EQ (p.getCurrentRange().start, -5.0f);
    EXPECT_EQ (p.getCurrentRange().end, 5.0f);

    p.setUnits ("ms");
    p.setUnits ("meas"); // no beat range configured
    EXPECT_EQ (p.getUnits(), "ms");
}

TEST_F (MidiParamTest, IdentifierKeepsOnlyIdentifierCharacters)
{
    MidiParam p ("x", { 0.0f, 1.0f });
    p.setParamID ("Gate 2 (Hi)");
    EXPECT_EQ (p.getIdentifier().toString(), "Gate2Hi");
    EXPECT_EQ (p.getName (10), "x");

    p.setParamID ("()"); // nothing left: the identifier stays
    EXPECT_EQ (p.getIdentifier().toString(), "Gate2Hi");

    MidiParam view (p);
    EXPECT_EQ (view.getValueObject(), p.getValueObject());
    EXPECT_EQ (view.getName (10), "x");
    EXPECT_EQ (view.getParameterID(), "Gate2Hi");
}

TEST_F (MidiParamTest, HostDefaultLandsOnTheDeclaredDefault)
{
    MidiParam gain ("Gain", { 0.0f, 1.0f });
    gain.setRange (-80.0f, 6.0f);
    gain.setSkew (4.0f);
    gain.setDefaultValue (0.9302326f, true);

    EXPECT_NEAR (gain.getDefaultValue(), 0.7488f, 1.0e-3);
    EXPECT_NEAR (gain.getText (gain.getDefaultValue(), 10).getFloatValue(), 0.0f, 0.01f);
}

TEST_F (MidiParamTest, ACentreSkewsAPlainRangeButNotOneWithItsOwnMapping)
{
    MidiParam time ("Time", { 0.0f, 1.0f });
    time.setRange (0.0f, 100.0f);
    time.setSkewForCentre (10.0f);
    EXPECT_NEAR (time.getNormalisableRange().convertFrom0to1 (0.5f), 10.0f, 1.0e-3f);

    MidiParam freq ("Freq", spectrumMelRange);
    freq.setSkewForCentre (6000.0f);
    freq.setDefaultValue (0.5f, true);
    EXPECT_FLOAT_EQ (freq.getNormalisableRange().skew, 1.0f);
    EXPECT_FLOAT_EQ (freq.getDefaultValue(), 0.5f);
}

TEST_F (MidiParamTest, EachValueChangeNotifiesEveryViewOnce)
{
    auto* p = addRegistered (new MidiParam ("Mix", { 0.0f, 1.0f }));
    auto* view = addRegistered (new MidiParam ("MixView", *p));
    ASSERT_GE (view->getParameterIndex(), 0);

    HostRecorder host, viewHost;
    ChangeCounter changes, viewChanges;
    p->addListener (&host);
    view->addListener (&viewHost);
    p->addChangeListener (&changes);
    view->addChangeListener (&viewChanges);

    p->setNormalisedValue (0.3f, true, 0.0);
    pumpMessages (50);

    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_FLOAT_EQ (host.values[0], 0.3f);
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (viewHost.values.size(), 1u);
    EXPECT_EQ (viewChanges.count, 1);

    // press and release within one turn of the loop: one report, with the value current when it
    // arrives, never the older one (a plug-in wrapper would set the parameter back to it)
    host.values.clear();
    p->setNormalisedValue (1.0f, true, 0.0);
    p->setNormalisedValue (0.0f, true, 0.0);
    pumpMessages (50);
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_EQ (host.values[0], 0.0f);

    // a host value equal to the current one posts nothing
    host.values.clear();
    p->setValue (p->getValue());
    pumpMessages (30);
    EXPECT_TRUE (host.values.empty());

    p->removeListener (&host);
    view->removeListener (&viewHost);
}

TEST_F (MidiParamTest, GesturesReachTheHostAtOnceWhenEnabled)
{
    auto* p = addRegistered (new MidiParam ("Cut", { 0.0f, 1.0f }));
    HostRecorder host;
    p->addListener (&host);

    p->beginGesture();
    ASSERT_EQ (host.gestures.size(), 1u);
    EXPECT_TRUE (host.gestures[0]);
    EXPECT_TRUE (p->isHeldOrInGesture());

    p->beginGesture(); // already running
    p->endGesture();
    ASSERT_EQ (host.gestures.size(), 2u);
    EXPECT_FALSE (host.gestures[1]);

    p->removeListener (&host);
}

TEST_F (MidiParamTest, DelayedGestureEndComesAHundredMillisecondsAfterTheLastChange)
{
    MidiParam::hostGesturesEnabled = false;
    auto* p = addRegistered (new MidiParam ("Cut", { 0.0f, 1.0f }));
    HostRecorder host;
    p->addListener (&host);

    const juce::int64 t0 = 100000;
    Clock::setInjectedTime (t0);
    p->beginGesture();
    p->setNormalisedValue (0.4f, true, 0.0);
    EXPECT_TRUE (host.gestures.empty()); // the begin is posted
    ASSERT_TRUE (pumpUntil ([&] { return host.gestures.size() == 1; }, 2000));
    EXPECT_TRUE (host.gestures[0]);

    Clock::setInjectedTime (t0 + 20);
    p->endGesture();
    ASSERT_TRUE (pumpUntil ([&] { return p->isTimerRunning(); }, 2000));
    EXPECT_EQ (host.gestures.size(), 1u);

    juce::int64 reportedAt = -1;
    for (juce::int64 t = t0 + 30; t <= t0 + 200 && reportedAt < 0; t += 10)
    {
        Clock::setInjectedTime (t);
        p->timerCallback();
        if (host.gestures.size() == 2)
            reportedAt = t;
    }

    EXPECT_EQ (reportedAt, t0 + 100);
    ASSERT_EQ (host.gestures.size(), 2u);
    EXPECT_FALSE (host.gestures[1]);
    EXPECT_FALSE (p->isTimerRunning());

    p->removeListener (&host);
    MidiParam::hostGesturesEnabled = true;
}

TEST_F (MidiParamTest, LinkingSharesTheValueAndUnlinkingGivesAFreshOne)
{
    MidiParam source ("Freq", { 0.0f, 1.0f });
    source.setDisplayFormat ("%.1f");
    MidiParam other ("Other", { 0.0f, 1.0f });

    other.linkTo (&source, true);
    EXPECT_EQ (other.getValueObject(), source.getValueObject());
    EXPECT_EQ (other.getName (10), "Freq");
    EXPECT_EQ (other.getDisplayFormat(), "%.1f");

    other.setNormalisedValue (0.6f, true, 0.0);
    EXPECT_FLOAT_EQ (source.getValueInUnits(), 0.6f);

    other.linkTo (nullptr, false);
    EXPECT_NE (other.getValueObject(), source.getValueObject());
    EXPECT_EQ (other.getName (10), "none");
    other.setNormalisedValue (0.1f, true, 0.0);
    EXPECT_FLOAT_EQ (source.getValueInUnits(), 0.6f);
}

// A value object that notes its own deletion.
struct ProbeValueObject : public ParameterValueObject
{
    explicit ProbeValueObject (std::atomic<bool>& flag) : deleted (flag) {}
    ~ProbeValueObject() override { deleted = true; }
    std::atomic<bool>& deleted;
};

TEST_F (MidiParamTest, AValueObjectLetGoOfOutlivesCallsThatBeganOnOtherThreads)
{
    const Clock::ScopedInjectedTime time (1000000);
    MidiParam view ("View", { 0.0f, 1.0f });

    std::atomic<bool> firstDeleted { false }, secondDeleted { false };
    view.attachValueObject (new ProbeValueObject (firstDeleted)); // the view holds its only reference

    // another thread keeps using whichever object the view points at, as a host or the audio thread does
    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::thread user ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            view.setValueNotifyingHost ((float) (i % 100) / 100.0f);
            (void) view.getValue();
            (void) view.getText (view.getValue(), 10);
            ++calls;
        }
    });

    view.attachValueObject (new ProbeValueObject (secondDeleted));
    EXPECT_FALSE (firstDeleted.load()) << "freed while another thread may still be inside it";

    // The clock jumps, but real calls take real time: the lifetime lets the calls that began on the
    // first object end first, as two seconds would.
    const auto before = calls.load();
    while (calls.load() < before + 2)
        std::this_thread::yield();
    Clock::advance (2500);
    view.attachValueObject (new ParameterValueObject());
    EXPECT_TRUE (firstDeleted.load()) << "kept for good";
    EXPECT_FALSE (secondDeleted.load());

    stop = true;
    user.join();
    pumpMessages (20);
}

TEST_F (MidiParamTest, ModulationSwingsAroundItsBaseAndReleases)
{
    MidiParam p ("Mod", { 0.0f, 1.0f });
    p.setValueInUnits (0.2f);

    p.setSmoothingTarget (0.4f); // depth 0.5: offset 0.2 at once
    EXPECT_TRUE (p.isModulating());
    EXPECT_NEAR (p.getValueInUnits(), 0.4f, 1.0e-6);
    EXPECT_NEAR (p.getValue(), 0.2f, 1.0e-6); // the host sees the base

    p.setSmoothingTarget (0.0f); // glides back over 50 ms
    p.advanceSmoothing (2205);
    EXPECT_NEAR (p.getValueInUnits(), 0.2f, 1.0e-3);

    p.endModulation (false);
    EXPECT_FALSE (p.isModulating());
    EXPECT_NEAR (p.getValueInUnits(), 0.2f, 1.0e-6);
}

TEST_F (MidiParamTest, ChangesFromAnotherThreadReachTheHostWithTheCurrentValue)
{
    auto* p = addRegistered (new MidiParam ("Cut", { 0.0f, 1.0f }));

    // What a plug-in wrapper does with a reported value: it sets the parameter to it when it differs.
    struct Wrapper : HostRecorder
    {
        void parameterValueChanged (int index, float v) override
        {
            HostRecorder::parameterValueChanged (index, v);
            if (param->getValue() != v)
                param->setValue (v);
        }
        MidiParam* param = nullptr;
    } host;
    host.param = p;
    p->addListener (&host);

    // More changes than the host queue holds, all before the message loop runs.
    constexpr int changes = 200;
    std::thread writer ([p] {
        for (int i = 1; i <= changes; ++i)
            p->setNormalisedValue ((float) i / (float) changes, true, 0.0);
    });
    writer.join();

    ASSERT_TRUE (pumpUntil ([&] { return ! host.values.empty() && host.values.back() == 1.0f; }, 2000));
    EXPECT_EQ (host.values.size(), 1u);
    for (const auto v : host.values)
        EXPECT_EQ (v, 1.0f);

    // Nothing was set back to an older value, so nothing more arrives.
    const auto reports = host.values.size();
    pumpMessages (50);
    EXPECT_EQ (host.values.size(), reports);
    EXPECT_EQ (p->getValue(), 1.0f);

    p->removeListener (&host);
}

TEST_F (MidiParamTest, AHostSetValueReachesThePluginButIsNeverReportedBack)
{
    auto* p = addRegistered (new MidiParam ("Mix", { 0.0f, 1.0f }));
    HostRecorder host;
    ChangeCounter changes;
    p->addListener (&host);
    p->addChangeListener (&changes);

    for (int i = 1; i <= 200; ++i)
    {
        p->setValue ((float) i / 400.0f);
        if (i % 20 == 0)
            pumpMessages (5);
    }
    pumpMessages (50);

    EXPECT_TRUE (host.values.empty());
    EXPECT_TRUE (host.gestures.empty());
    EXPECT_GE (changes.count, 1);
    EXPECT_FLOAT_EQ (p->getValue(), 0.5f);

    // a change that starts in the plug-in still goes up
    p->setNormalisedValue (0.8f, true, 0.0);
    pumpMessages (50);
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_FLOAT_EQ (host.values[0], 0.8f);

    p->removeListener (&host);
}

namespace
{
// What the host hears, in order: "(" a gesture begins, ")" it ends, "v" a value.
struct OrderedHost : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override
    {
        log += "v";
        values.push_back (v);
    }
    void parameterGestureChanged (int, bool starting) override { log += starting ? "(" : ")"; }

    juce::String log;
    std::vector<float> values;
};
} // namespace

TEST_F (MidiParamTest, ChangesFromMidiLearnAndTheOscillatorReachTheHostInsideAGestureOfTheirOwn)
{
    auto* p = addRegistered (new MidiParam ("Cut", { 0.0f, 1.0f }));
    OrderedHost host;
    p->addListener (&host);

    // MIDI learn on the audio thread: the gesture is begun on the message thread, with the report
    std::thread ([p] { p->midiValueReceived (0.6f, 0.0); }).join();
    EXPECT_TRUE (host.log.isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return ! host.values.empty(); }, 2000));
    pumpMessages (20);
    EXPECT_EQ (host.log, "(v)");
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_NEAR (host.values[0], 0.6f, 1.0e-6f);

    // a screen control's own gesture is not doubled by the report
    host.log.clear();
    p->beginGesture();
    p->setNormalisedValue (0.3f, true, 0.0);
    pumpMessages (20);
    p->endGesture();
    pumpMessages (20);
    EXPECT_EQ (host.log, "(v)");

    // The oscillator: the host sees the base it moves around, once, in a gesture; an unchanged base
    // is not reported again block after block.
    auto* automator = p->getOrCreateAutomator();
    automator->getDepth()->setValue (100.0f);
    automator->setActive (true);
    host.log.clear();
    host.values.clear();

    const auto runBlocks = [automator] (int blocks) {
        std::thread ([automator, blocks] {
            for (int i = 0; i < blocks; ++i)
                automator->tick (512, nullptr);
        }).join();
    };

    for (int turn = 0; turn < 10; ++turn)
    {
        runBlocks (4);
        pumpMessages (10);
    }
    EXPECT_TRUE (host.log.isEmpty()); // the base is the 0.3 the host was told

    // MIDI learn moves the base while the oscillator runs: the oscillator's next step carries it up
    std::thread ([p] { p->midiValueReceived (0.8f, 0.0); }).join();
    runBlocks (1);
    ASSERT_TRUE (pumpUntil ([&] { return ! host.values.empty(); }, 2000));
    for (int turn = 0; turn < 10; ++turn)
    {
        runBlocks (4);
        pumpMessages (10);
    }
    EXPECT_EQ (host.log, "(v)");
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_NEAR (host.values[0], 0.8f, 1.0e-6f);

    automator->setActive (false);
    p->removeListener (&host);
}

// The host sees some parameters only through a view (the looper's view of the selected track): MIDI
// learn and the oscillator on the source reach it through the view, inside gestures too.
TEST_F (MidiParamTest, ChangesFromMidiLearnAndTheOscillatorOnASourceReachTheHostThroughItsViewInsideGestures)
{
    MidiParam source ("Speed", { 0.0f, 1.0f });
    auto* view = addRegistered (new MidiParam ("Play Speed", source));
    OrderedHost host;
    view->addListener (&host);

    std::thread ([&source] { source.midiValueReceived (0.6f, 0.0); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return ! host.values.empty(); }, 2000));
    pumpMessages (20);
    EXPECT_EQ (host.log, "(v)");
    EXPECT_NEAR (host.values[0], 0.6f, 1.0e-6f);

    // the view shows the swing itself, a report per turn
    auto* automator = source.getOrCreateAutomator();
    automator->getDepth()->setValue (100.0f);
    automator->setActive (true);
    host.log.clear();
    host.values.clear();
    for (int turn = 0; turn < 10; ++turn)
    {
        std::thread ([automator] {
            for (int i = 0; i < 4; ++i)
                automator->tick (512, nullptr);
        }).join();
        pumpMessages (10);
    }
    automator->setActive (false);
    pumpMessages (20);

    EXPECT_GE (host.values.size(), 5u);
    EXPECT_EQ (host.log, juce::String::repeatedString ("(v)", (int) host.values.size()));
    view->removeListener (&host);
}

// A host's threads reach the plug-in fresh: the first set a thread makes, from the host (as the VST3
// wrapper sets a host's value), from MIDI learn or from the oscillator, allocates nothing.
TEST_F (MidiParamTest, AFirstSetOnAThreadNewToTheParameterAllocatesNothing)
{
    auto* p = addRegistered (new MidiParam ("Mix", { 0.0f, 1.0f }));
    addRegistered (new MidiParam ("MixView", *p));
    auto* oscillated = addRegistered (new MidiParam ("Cut", { 0.0f, 1.0f }));
    auto* automator = oscillated->getOrCreateAutomator();
    automator->getDepth()->setValue (100.0f);
    automator->setActive (true);

    const std::pair<const char*, std::function<void()>> sets[] = {
        { "host", [p] { p->setValueNotifyingHost (0.7f); } },
        { "MIDI learn", [p] { p->midiValueReceived (0.2f, 0.0); } },
        { "oscillator", [automator] { automator->tick (512, nullptr); } },
    };

    for (const auto& [name, set] : sets)
    {
        long allocations = -1;
        std::thread ([&] {
            const AllocationCounter::ScopedCount count;
            set();
            allocations = count.count();
        }).join();
        EXPECT_EQ (allocations, 0) << name;
    }

    EXPECT_FLOAT_EQ (p->getValue(), 0.2f);
    automator->setActive (false);
    pumpMessages (20);
}

// The same in a module loaded at run time, as a host loads the plug-in: there a thread's first touch
// of a thread_local allocates its storage, which the test binary's own linking never shows.
TEST (MidiParamLoadedTest, AFirstSetOnAThreadNewToAModuleLoadedAtRunTimeAllocatesNothing)
{
    namespace loaded = rivetta::test::loaded;
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (RIVETTA_TEST_LOADED_PARAMETERS));

    const auto make = (loaded::MakeFn) module.getFunction (loaded::makeName);
    const auto hostSet = (loaded::SetFn) module.getFunction (loaded::hostSetName);
    const auto midiSet = (loaded::SetFn) module.getFunction (loaded::midiSetName);
    const auto oscillatorStep = (loaded::StepFn) module.getFunction (loaded::oscillatorStepName);
    const auto release = (loaded::FreeFn) module.getFunction (loaded::freeName);
    ASSERT_TRUE (make != nullptr && hostSet != nullptr && midiSet != nullptr && oscillatorStep != nullptr && release != nullptr);

    auto* parameters = make();
    ASSERT_NE (parameters, nullptr);

    const std::pair<const char*, std::function<void()>> sets[] = {
        { "host", [&] { hostSet (parameters, 0.7f); } },
        { "MIDI learn", [&] { midiSet (parameters, 0.2f); } },
        { "oscillator", [&] { oscillatorStep (parameters); } },
    };

    for (const auto& [name, set] : sets)
    {
        long allocations = -1;
        std::thread ([&] {
            const AllocationCounter::ScopedCount count;
            set();
            allocations = count.count();
        }).join();
        EXPECT_EQ (allocations, 0) << name;
    }

    release (parameters);
}
