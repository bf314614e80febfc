/*
 * Checks the dynamic filter effect from outside: which design it holds, how its controls map onto
 * that design, what a saved state brings back, and how it copes with designs being exchanged while
 * audio runs. Designs are built here, handed over with setFilter and then read back through
 * withDesign, so the assertions look at the design in use as well as at the measured sine gain.
 * Control changes reach the design through queued reports, which is why the tests call
 * deliverParameterChanges or pumpMessages before they look at the result. Several tests hold such
 * a report back on purpose, to see that it does not overwrite parameters that came from a design
 * or a state.
 */
#include "effects/tone/dynfilter/DynFilterProcessor.h"

#include "dsp/filters/Designs.h"
#include "dsp/filters/FilterFactory.h"
#include "effects/InternalPluginFactory.h"
#include "effects/tone/dynfilter/FilterDesignState.h"
#include "framework/ParameterValueObject.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <atomic>
#include <thread>
#include <utility>

using namespace rivetta::test;

namespace
{
// The lookup goes by parameter id because a parameter's index differs between designs. A design
// without that parameter gives -1.0, so a missing parameter fails the comparison instead of
// reading outside the design.
double designParam (DynFilterProcessor& f, int id)
{
    double value = -1.0;
    // The design is touched only inside the callback; the number is copied out and no reference to
    // the design is kept.
    f.withDesign ([&] (Dsp::Filter& d) {
        if (const auto i = d.findParamIndex (id); i >= 0)
            value = d.getParam (i);
    });
    return value;
}

// Joins family and kind, as in "RBJ BandPass2", which is enough to tell which design is installed
// without naming its C++ type.
juce::String designName (DynFilterProcessor& f)
{
    juce::String name;
    f.withDesign ([&] (Dsp::Filter& d) { name = juce::String (d.getFamilyName()) + " " + d.getKindName(); });
    return name;
}

// Wraps a design for two channels, with parameter changes spread over 1024 samples. The design's
// own template argument, such as the 8 in BandStop<8>, is the highest order it can take.
template <class Design>
std::unique_ptr<Dsp::Filter> smoothed()
{
    return std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (1024);
}

class DynFilterTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (DynFilterTest, ANewOneIsAnOctaveWideBandPassAtTheMappedCutoff)
{
    // Made through the factory, so the registration of the id is checked together with the
    // defaults.
    auto made = createInternalPlugin (DynFilterProcessor::id);
    auto* f = dynamic_cast<DynFilterProcessor*> (made.get());
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getName(), "Dynamic Filter");
    ASSERT_EQ (f->getNumParams(), 4);
    EXPECT_EQ (f->getParam (DynFilterProcessor::freqIndex)->getName (100), "Fc");
    EXPECT_EQ (f->getParam (DynFilterProcessor::resIndex)->getName (100), "BW");
    EXPECT_EQ (designName (*f), "RBJ BandPass2");

    // "Freq" 200 shows its own range and applies through the cutoff's logarithmic mapping
    EXPECT_NEAR (f->getParam (DynFilterProcessor::freqIndex)->getValueInUnits(), 200.0f, 1.0e-3f);
    // The control's position is carried over, not its number. The cutoff runs logarithmically from
    // 10 to 22040 Hz, so the position that reads 200 on the control's own scale gives 196.16 Hz in
    // the design.
    EXPECT_NEAR (designParam (*f, Dsp::idFrequency), 196.16, 0.01);
    EXPECT_NEAR (designParam (*f, Dsp::idBandwidth), 1.0, 1.0e-9);

    prepareEffect (*f, head, 44100.0);
    // At the centre the gain is 0 dB. One octave is a Q of about 1.414, and an octave away the
    // detuning term is 2 - 0.5 = 1.5, so the loss is 10 log10 (1 + (1.414 * 1.5)^2) = 10 log10
    // (5.5) = 7.40 dB on both sides.
    EXPECT_NEAR (sineGainDb (*f, 196.16, 44100.0), 0.0, 0.05);
    EXPECT_NEAR (sineGainDb (*f, 98.08, 44100.0), -7.40, 0.05);
    EXPECT_NEAR (sineGainDb (*f, 392.33, 44100.0), -7.40, 0.05);

    auto* freq = f->getParam (DynFilterProcessor::freqIndex);
    // Half travel separates the two mappings clearly: the control reads 697.19, while the design
    // gets the geometric mean of its limits, sqrt (10 * 22040) = 469.47 Hz.
    freq->setNormalisedValue (0.5f, true, 0.0);
    deliverParameterChanges();
    EXPECT_NEAR (freq->getValueInUnits(), 697.19f, 0.01f);
    EXPECT_NEAR (designParam (*f, Dsp::idFrequency), 469.47, 0.01);

    // a band pass has no gain: "Gain" moves nothing and says nothing
    ChangeCounter changes;
    f->addChangeListener (&changes);
    f->getParam (DynFilterProcessor::gainIndex)->setNormalisedValue (0.9f, true, 0.0);
    deliverParameterChanges();
    EXPECT_EQ (changes.count, 0);
    EXPECT_NEAR (designParam (*f, Dsp::idBandwidth), 1.0, 1.0e-9);

    // The bandwidth control is an exponent of two from -4 to 4. At 0.75 it stands at -4 + 0.75 * 8
    // = 2, which makes 2^2 = 4 octaves; the default of 1 octave is exponent 0.
    f->getParam (DynFilterProcessor::resIndex)->setNormalisedValue (0.75f, true, 0.0);
    deliverParameterChanges();
    EXPECT_NEAR (designParam (*f, Dsp::idBandwidth), 4.0, 1.0e-5);
    // The counter was still at 0 after the gain move, so this one message belongs to the bandwidth
    // change.
    EXPECT_EQ (changes.count, 1);
    f->removeChangeListener (&changes);
}

TEST_F (DynFilterTest, ControlsAreRelabelledFromTheDesignOnceItIsPrepared)
{
    DynFilterProcessor f;
    ChangeCounter changes;
    f.addChangeListener (&changes);
    // The processor has not been prepared yet, so a low shelf without a bandwidth still leaves the
    // old "BW" label in place.
    f.setFilter (smoothed<Dsp::Butterworth::Design::LowShelf<2>>());
    // Gives a queued change message time to arrive; without it a count of 0 would prove nothing.
    pumpMessages (20);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (f.getParam (DynFilterProcessor::resIndex)->getName (100), "BW");
    f.removeChangeListener (&changes);

    // One row per design: what the gain control and the resonance control must show once that
    // design is installed. A design with nothing for the resonance control is expected to label it
    // "none" and keep the range -4 to 4.
    struct Case
    {
        std::unique_ptr<Dsp::Filter> design;
        const char *gain, *gainUnits;
        float gainMin, gainMax;
        const char *res, *resUnits;
        float resMin, resMax;
    };

    Case cases[] = {
        { smoothed<Dsp::Butterworth::Design::LowShelf<2>>(), "Gain", "dB", -24.0f, 24.0f, "none", "", -4.0f, 4.0f },
        { smoothed<Dsp::ChebyshevII::Design::LowPass<8>>(), "Stop", "dB", 3.0f, 60.0f, "none", "", -4.0f, 4.0f },
        { smoothed<Dsp::ChebyshevI::Design::BandPass<8>>(), "Ripple", "dB", 0.001f, 12.0f, "BW", "Hz", 10.0f, 22040.0f },
        { smoothed<Dsp::RBJ::Design::LowShelf>(), "Gain", "dB", -24.0f, 24.0f, "Slope", "", -2.0f, 2.0f },
        { smoothed<Dsp::RBJ::Design::LowPass>(), "Gain", "dB", -24.0f, 24.0f, "Q", "", -4.0f, 4.0f },
        { smoothed<Dsp::RBJ::Design::BandStop>(), "Gain", "dB", -24.0f, 24.0f, "BW", "", -4.0f, 4.0f },
    };

    // One prepared processor serves all the rows, so each design also has to replace the labels
    // and ranges its predecessor left behind.
    DynFilterProcessor prepared;
    prepareEffect (prepared, head, 48000.0);

    for (auto& c : cases)
    {
        // The name has to be read before the move on the next line, which leaves c.design empty.
        const auto name = juce::String (c.design->getFamilyName()) + " " + c.design->getKindName();
        prepared.setFilter (std::move (c.design));
        // The design was built without knowing the host's rate. setFilter has to hand it the 48000
        // Hz from the earlier prepare, as no further prepareToPlay follows.
        EXPECT_EQ (designParam (prepared, Dsp::idSampleRate), 48000.0) << name;

        auto* gain = prepared.getParam (DynFilterProcessor::gainIndex);
        auto* res = prepared.getParam (DynFilterProcessor::resIndex);
        EXPECT_EQ (gain->getName (100), c.gain) << name;
        EXPECT_EQ (gain->getUnits(), c.gainUnits) << name;
        EXPECT_EQ (gain->getOuterRange().start, c.gainMin) << name;
        EXPECT_EQ (gain->getOuterRange().end, c.gainMax) << name;
        EXPECT_EQ (res->getName (100), c.res) << name;
        EXPECT_EQ (res->getUnits(), c.resUnits) << name;
        EXPECT_EQ (res->getOuterRange().start, c.resMin) << name;
        EXPECT_EQ (res->getOuterRange().end, c.resMax) << name;
    }
}

TEST_F (DynFilterTest, TheChosenDesignAndItsParametersSurviveASaveAndReload)
{
    DynFilterProcessor source;
    // The frequency and gain are set on the design itself, not through the controls, so the state
    // has to store the design's own values.
    auto shelf = smoothed<Dsp::Butterworth::Design::HighShelf<2>>();
    shelf->setParamById (Dsp::idFrequency, 3000.0);
    shelf->setParamById (Dsp::idGain, 6.0);
    source.setFilter (std::move (shelf));
    source.getParam (DynFilterProcessor::freqIndex)->setValueInUnits (500.0f); // reported only after the save
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    DynFilterProcessor loaded;
    ASSERT_TRUE (loadStateInto (loaded, saved));
    // Flushes the reports that loading has queued. A control report applied here as if a user had
    // moved the control would push the cutoff away from 3000 Hz.
    deliverParameterChanges();
    EXPECT_EQ (designName (loaded), "Butterworth HighShelf");
    EXPECT_NEAR (designParam (loaded, Dsp::idFrequency), 3000.0, 1.0e-9);

    // Built directly and never saved, as the yardstick for the sound: equal parameters alone would
    // not show that the reloaded design filters alike.
    DynFilterProcessor reference;
    auto same = smoothed<Dsp::Butterworth::Design::HighShelf<2>>();
    same->setParamById (Dsp::idFrequency, 3000.0);
    same->setParamById (Dsp::idGain, 6.0);
    reference.setFilter (std::move (same));

    prepareEffect (loaded, head, 44100.0);
    prepareEffect (reference, head, 44100.0);

    for (const double hz : { 1000.0, 3000.0, 10000.0 })
        EXPECT_NEAR (sineGainDb (loaded, hz, 44100.0), sineGainDb (reference, hz, 44100.0), 0.05) << hz;

    // an elliptic band stop of order 6 comes back with every parameter
    DynFilterProcessor elliptic;
    // Room for order 8 but running at order 6, so the test can tell the saved limit from the saved
    // order.
    auto stop = smoothed<Dsp::Elliptic::Design::BandStop<8>>();
    for (const auto& [id, value] : { std::pair { Dsp::idFrequency, 1200.0 }, { Dsp::idBandwidthHz, 400.0 }, { Dsp::idOrder, 6.0 }, { Dsp::idRippleDb, 0.5 }, { Dsp::idStopDb, 40.0 } })
        stop->setParamById (id, value);
    // Copied before the design is moved away, because stop is empty afterwards.
    const auto expected = stop->getParams();
    elliptic.setFilter (std::move (stop));
    elliptic.getStateInformation (saved);

    DynFilterProcessor reloaded;
    ASSERT_TRUE (loadStateInto (reloaded, saved));
    reloaded.withDesign ([&] (Dsp::Filter& d) {
        EXPECT_EQ (juce::String (d.getKindName()), "BandStop");
        // The limit of 8 must come back too; a design rebuilt with room for just its current order
        // would report 6.
        EXPECT_EQ (d.getParamInfo (d.findParamIndex (Dsp::idOrder)).getMax(), 8.0);
        // Exact equality is fair here: neither processor is prepared, so nothing rewrites the
        // sample rate or recalculates a value in between.
        for (int i = 0; i < d.getNumParams(); ++i)
            EXPECT_EQ (d.getParam (i), expected[i]) << i;
    });
}

TEST_F (DynFilterTest, WhatArrivesWhileALoadedDesignIsInstalledLeavesItsParametersAlone)
{
    // A state's load runs on the worker while the message thread delivers the controls' reports and a host
    // may prepare: here both arrive in the middle of the design's load.
    DynFilterProcessor elliptic;
    auto stop = smoothed<Dsp::Elliptic::Design::BandStop<8>>();
    for (const auto& [id, value] : { std::pair { Dsp::idFrequency, 1200.0 }, { Dsp::idBandwidthHz, 400.0 }, { Dsp::idOrder, 6.0 }, { Dsp::idRippleDb, 0.5 }, { Dsp::idStopDb, 40.0 } })
        stop->setParamById (id, value);
    elliptic.setFilter (std::move (stop));
    // The extra state is taken straight as a tree, so loadExtraState can be called on this thread
    // and interrupted at a known point.
    juce::ValueTree state ("state");
    elliptic.saveExtraState (state);

    // Turns a race between threads into a fixed sequence. As a listener on the "Res" value it is
    // called from within loadExtraState, and from there it does what the message thread and a host
    // could do at that moment.
    struct Interloper : ParameterValueObject::Listener
    {
        explicit Interloper (DynFilterProcessor& p) : processor (p) {}

        void parameterValueObjectChanged (ParameterValueObject*) override
        {
            // exchange returns the old flag, so the first call goes on and a later or nested one
            // returns at once. The flag is set before the work starts, which keeps prepareToPlay
            // from recursing into this callback.
            if (std::exchange (arrived, true))
                return;

            // Reports the controls' present positions as if they had just been moved. If the
            // processor applied them, the loaded design would take its values from half-updated
            // controls.
            for (int index = DynFilterProcessor::freqIndex; index <= DynFilterProcessor::resIndex; ++index)
                processor.parameterValueChanged (index, processor.getParam (index)->getValue());

            // A new sample rate in mid-load must reach the design that is being installed without
            // resetting its other parameters.
            processor.prepareToPlay (48000.0, 512);
        }

        DynFilterProcessor& processor;
        bool arrived = false;
    };

    DynFilterProcessor f;
    Interloper interloper { f };
    // "Freq" restored before the design, its report still on the way
    f.getParam (DynFilterProcessor::freqIndex)->setValueInUnits (500.0f);
    // "Res" takes its new range after "Gain": both controls sit at the bottom of their new ranges then
    auto* resValue = f.getParam (DynFilterProcessor::resIndex)->getValueObject();
    // Attached just around the load, so arrived can only be set by a change that the load itself
    // makes.
    resValue->addListener (&interloper);
    f.loadExtraState (state);
    resValue->removeListener (&interloper);
    // Without this check the test would pass even if the load never touched the "Res" value and
    // nothing had interfered.
    ASSERT_TRUE (interloper.arrived);

    // The 48000 comes from the interloper's prepare, the other values from the saved tree. A
    // parameter that got lost shows up as -1.
    const auto expectSavedDesign = [&] (const char* when) {
        for (const auto& [id, value] : { std::pair { Dsp::idSampleRate, 48000.0 }, { Dsp::idFrequency, 1200.0 }, { Dsp::idBandwidthHz, 400.0 }, { Dsp::idOrder, 6.0 }, { Dsp::idRippleDb, 0.5 }, { Dsp::idStopDb, 40.0 } })
            EXPECT_EQ (designParam (f, id), value) << "parameter " << id << " " << when;
    };

    expectSavedDesign ("after the load");
    // Now the report of "Freq" at 500 arrives, which was queued before the load. It is out of date
    // and must not replace the 1200 Hz.
    deliverParameterChanges();
    expectSavedDesign ("after the controls' own reports");
}

TEST_F (DynFilterTest, AnUnknownOrDamagedDesignInAStateIsHandledSafely)
{
    DynFilterProcessor f;
    juce::ValueTree tree ("state");
    auto design = FilterDesignState::save (*smoothed<Dsp::Butterworth::Design::LowPass<4>>());
    design.setProperty ("kind", "NoSuchKind", nullptr);
    // A ValueTree is a handle to shared data, so the later setProperty calls on design also change
    // the child inside tree.
    tree.appendChild (design, nullptr);
    f.loadExtraState (tree);
    // With an unknown kind nothing can be built, and the default band pass stays installed.
    EXPECT_EQ (designName (f), "RBJ BandPass2");

    // values out of range, not numbers or missing are limited, or left at the default
    design.setProperty ("kind", "LowPass", nullptr);
    design.setProperty ("maxOrder", 9999, nullptr);
    design.setProperty ("channels", -3, nullptr);
    design.setProperty ("transition", -1, nullptr);
    design.setProperty ("p1", 1.0e12, nullptr);
    design.setProperty ("p7", "lots", nullptr);
    f.loadExtraState (tree);

    EXPECT_EQ (designName (f), "Butterworth LowPass");
    f.withDesign ([&] (Dsp::Filter& d) {
        // Traced one by one: -3 channels become 2, a transition of -1 gives a design without
        // smoothing, a maximum order of 9999 is cut to 50, 1.0e12 stops at the cutoff's upper
        // limit of 22040, and the text "lots" leaves the order at its default of 2.
        EXPECT_EQ (d.getNumChannels(), 2);
        EXPECT_EQ (dynamic_cast<Dsp::SmoothedDesign*> (&d), nullptr);
        EXPECT_EQ (d.getParamInfo (d.findParamIndex (Dsp::idOrder)).getMax(), 50.0);
        EXPECT_EQ (d.getParam (d.findParamIndex (Dsp::idFrequency)), 22040.0);
        EXPECT_EQ (d.getParam (d.findParamIndex (Dsp::idOrder)), 2.0);
    });
}

TEST_F (DynFilterTest, DesignsExchangedFromTheMessageThreadNeverDisturbTheAudioThread)
{
    DynFilterProcessor f;
    prepareEffect (f, head, 44100.0);
    // The audio thread reports through atomics and makes no assertions itself; the verdict is
    // given after the join.
    std::atomic<bool> done { false }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Counts samples across blocks so that the sine continues without a jump at the block
        // borders.
        juce::int64 t = 0;

        while (! done.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (0.07 * (double) (t + i)));

            t += 512;
            f.process (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;

            ++blocks;
        }
    });

    // Both indexes advance with k and wrap at their own list's length, so the loop walks through
    // the families with changing types. The cutoff control is swept as well, in 13 steps from 0 to
    // 1.
    for (int k = 0; k < 1000; ++k)
    {
        const auto families = Dsp::getFilterFamilyItems();
        const auto family = families[(size_t) (k % (int) families.size())].id;
        const auto types = Dsp::getFilterTypeItems (family);
        f.setFilter (Dsp::createSmoothedFilter (family, types[(size_t) (k % (int) types.size())].id));
        f.getParam (DynFilterProcessor::freqIndex)->setNormalisedValue ((float) (k % 13) / 12.0f, true, 0.0);

        // Lets queued messages run now and then, so that reports from earlier controls meet
        // designs installed since.
        if (k % 50 == 0)
            pumpMessages (1);
    }

    // The exchanges may finish before the audio thread has done much, so this waits until more
    // than 20 blocks have gone through.
    pumpUntil ([&] { return blocks.load() > 20; });
    done = true;
    // The thread holds references to f and to the flags, so it must end before these go out of
    // scope.
    audio.join();

    EXPECT_TRUE (finite.load());
}
