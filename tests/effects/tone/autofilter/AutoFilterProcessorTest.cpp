/*
 * Sets parameters on an auto filter, delivers the queued changes, prepares it and sends sines
 * through it, so the filter is judged by its gain in dB and not just by stored values. The cutoff
 * follows Freq, the modulation offset and the LFO together, so the fixture can still the LFO where
 * a fixed cutoff is needed. Further tests carry the type and the LFO settings through a saved
 * state, and change the type on one thread while another processes audio.
 */
#include "effects/tone/autofilter/AutoFilterProcessor.h"

#include "dsp/filters/FilterParams.h"
#include "effects/InternalPluginFactory.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace rivetta::test;

namespace
{
class AutoFilterTest : public DataRootTest
{
protected:
    // A filter whose LFO leaves the cutoff at "Freq".
    static void stillLfo (AutoFilterProcessor& f) { f.getParam (AutoFilterProcessor::lfoAmpIndex)->setValueInUnits (0.0f); }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (AutoFilterTest, ANewOneIsALowPassAtItsFreqWithTheResMappedQ)
{
    auto made = createInternalPlugin (AutoFilterProcessor::id);
    auto* f = dynamic_cast<AutoFilterProcessor*> (made.get());
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getName(), "AutoFilter");

    const char* ids[] = { "Enabled", "Mix", "Freq", "Res", "LFO Freq", "LFO Amp", "LFO Warp", "LFO Phase" };
    const char* shown[] = { "Enabled", "Mix", "Freq", "Res", "LFO Freq", "LFO %", "Warp", "Phase" };
    ASSERT_EQ (f->getNumParams(), 8);
    for (int i = 0; i < 8; ++i)
    {
        // the first two are the framework's own, under their host ids
        if (i >= 2)
            EXPECT_EQ (f->getParam (i)->paramID, ids[i]) << i;
        EXPECT_EQ (f->getParam (i)->getName (100), shown[i]) << i;
    }

    auto* freq = f->getParam (AutoFilterProcessor::freqIndex);
    EXPECT_EQ (f->getFilterType(), 1);
    EXPECT_EQ (juce::String (f->getDesign().getKindName()), "LowPass");
    EXPECT_NEAR (freq->getValueInUnits(), 8000.1f, 0.01f);
    EXPECT_FLOAT_EQ (f->getParam (AutoFilterProcessor::resIndex)->getValueInUnits(), 1.0f);
    // A new filter starts at 8000.1 Hz, which is not the parameter's default. The default is
    // stored normalised, so it goes through the range to be compared in Hz.
    EXPECT_NEAR (freq->getNormalisableRange().convertFrom0to1 (freq->getDefaultValue()), 3160.6f, 0.2f);
    // Q is 2 to the power 8n - 4, with n the normalised Res. Here n is 0.9 / 1.9 = 0.4737, so the
    // exponent is -0.2105. Q is also the gain at the cutoff: 20 log10 (0.8642) = -1.27 dB.
    EXPECT_NEAR (f->getDesign().getParam (2), std::pow (2.0, 8.0 * 0.9 / 1.9 - 4.0), 1.0e-5); // Q 0.8642

    stillLfo (*f);
    prepareEffect (*f, head, 44100.0);
    EXPECT_NEAR (sineGainDb (*f, 1000.0, 44100.0), 0.04, 0.1);
    EXPECT_NEAR (sineGainDb (*f, 8000.1, 44100.0), -1.27, 0.1);
    EXPECT_NEAR (sineGainDb (*f, 16000.0, 44100.0), -21.0, 0.1);

    for (const double rate : { 48000.0, 96000.0 })
    {
        // The coefficients depend on the sample rate, so preparing again must work them out anew
        // for the cutoff to stay at 8000.1 Hz.
        prepareEffect (*f, head, rate);
        EXPECT_NEAR (sineGainDb (*f, 8000.1, rate), -1.27, 0.1) << rate;
    }
}

TEST_F (AutoFilterTest, ResFollowsOneMappingThroughItsHandlerAndAfterATypeChange)
{
    struct Case
    {
        int type;
        float resNormalised;
        std::vector<std::pair<double, double>> levels; // Hz, dB
    };

    // For types 1 and 2 the gain at the cutoff is Q: 2^4 = 16 gives 24.08 dB and 2^-4 gives -24.08
    // dB. For type 4 Res sets a bandwidth, and one octave around 1000 Hz has its lower edge at
    // 1000 / sqrt (2) = 707.1 Hz. For type 6 it sets a gain, reached by half at the cutoff.
    const Case cases[] = {
        { 1, 1.0f, { { 1000.0, 24.08 } } }, // Q 16
        { 2, 1.0f, { { 1000.0, 24.08 } } },
        { 1, 0.0f, { { 1000.0, -24.08 } } },                // Q 1/16
        { 4, 0.5f, { { 1000.0, 0.0 }, { 707.1, -3.01 } } }, // one octave
        { 6, 0.75f, { { 20.0, 12.0 }, { 1000.0, 6.0 } } },  // +12 dB
    };

    for (const auto& c : cases)
    {
        AutoFilterProcessor f;
        stillLfo (f);
        f.setFilterType (c.type);
        f.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (1000.0f);
        f.getParam (AutoFilterProcessor::resIndex)->setNormalisedValue (c.resNormalised, true, 0.0);
        deliverParameterChanges();
        prepareEffect (f, head, 44100.0);

        for (const auto& [hz, db] : c.levels)
            EXPECT_NEAR (sineGainDb (f, hz, 44100.0), db, 0.1) << "type " << c.type << " at " << hz << " Hz";

        // The first round of levels came through the Res handler. If setting the type mapped Res
        // differently, the second round would move.
        f.setFilterType (c.type);

        for (const auto& [hz, db] : c.levels)
            EXPECT_NEAR (sineGainDb (f, hz, 44100.0), db, 0.1) << "type " << c.type << " again, at " << hz << " Hz";
    }
}

TEST_F (AutoFilterTest, AnUnknownTypeKeepsTheDesignAndTheStateCarriesTypeAndLfo)
{
    AutoFilterProcessor f;
    deliverParameterChanges();
    ChangeCounter changes;
    f.addChangeListener (&changes);

    const auto* before = &f.getDesign();
    f.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (2000.0f); // its handler has not run yet
    f.setFilterType (10);
    // Addresses are compared, so even an identical new design would fail. The unknown type is
    // stored all the same, and the call also brings the kept design up to the pending 2000 Hz.
    EXPECT_EQ (&f.getDesign(), before);
    EXPECT_EQ (f.getFilterType(), 10);
    EXPECT_NEAR (f.getDesign().getParam (1), 2000.0, 0.01);
    pumpMessages (20);
    EXPECT_EQ (changes.count, 1);
    f.removeChangeListener (&changes);

    f.loadExtraState (juce::ValueTree ("AutoFilter"));
    EXPECT_EQ (f.getFilterType(), 0);
    EXPECT_EQ (&f.getDesign(), before);

    f.setFilterType (5);
    f.getParam (AutoFilterProcessor::lfoFreqIndex)->setValueInUnits (3.0f);
    f.getParam (AutoFilterProcessor::lfoPhaseIndex)->setValueInUnits (90.0f);
    f.lfo.oscillator.setWaveType (2);
    f.setDirty (false);
    juce::MemoryBlock saved;
    f.getStateInformation (saved);

    AutoFilterProcessor loaded;
    ASSERT_TRUE (loadStateInto (loaded, saved));
    EXPECT_EQ (loaded.getFilterType(), 5);
    EXPECT_EQ (juce::String (loaded.getDesign().getKindName()), "BandStop");
    // These were set through the filter's own entries and are read from the LFO member, so the
    // link between the two is checked as well.
    EXPECT_FLOAT_EQ (loaded.lfo.getParam (WaveGenProcessor::freqIndex)->getValueInUnits(), 3.0f);
    EXPECT_FLOAT_EQ (loaded.lfo.getParam (WaveGenProcessor::phaseIndex)->getValueInUnits(), 90.0f);
    EXPECT_EQ (loaded.lfo.oscillator.getWaveType(), 2);
    EXPECT_NEAR (loaded.getDesign().getParam (1), 2000.0, 0.01);
}

TEST_F (AutoFilterTest, TheSweepFollowsFreqTheOffsetAndTheLfo)
{
    struct Case
    {
        float offset;
        double hz, db, tolerance;
    };

    // "Freq" 1000 Hz sits at 0.2558 on the mel range; the offset counts half
    const Case cases[] = { { 0.4f, 2627.9, -1.27, 0.1 }, { -4.0f, 1000.0, -68.0, 0.5 }, { 4.0f, 10000.0, 0.05, 0.1 } };

    // Offset 0.4 adds 0.2 to 0.2558, and 0.4558 on the mel range is 2627.9 Hz, where the cutoff
    // gain of -1.27 dB appears. Offsets of -4 and 4 overshoot and are held at the ends of the
    // range: with the cutoff at 20 Hz, 1000 Hz is 40 log10 (50) = 68 dB down.
    for (const auto& c : cases)
    {
        AutoFilterProcessor f;
        stillLfo (f);
        f.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (1000.0f);
        deliverParameterChanges();
        f.modulationOffset = c.offset;
        prepareEffect (f, head, 44100.0);
        EXPECT_NEAR (sineGainDb (f, c.hz, 44100.0), c.db, c.tolerance) << "offset " << c.offset;
    }

    {
        AutoFilterProcessor f;
        stillLfo (f);
        f.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (1000.0f);
        // An amplitude of 0 still lets the offset through, as the cases above show. With the LFO
        // switched off the cutoff stays at 1000 Hz.
        f.lfo.enabledParam.setValueInUnits (0.0f);
        deliverParameterChanges();
        f.modulationOffset = 0.4f;
        prepareEffect (f, head, 44100.0);
        EXPECT_NEAR (sineGainDb (f, 1000.0, 44100.0), -1.27, 0.1) << "the offset needs the LFO";
    }

    AutoFilterProcessor f;
    f.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (1000.0f);
    f.getParam (AutoFilterProcessor::lfoFreqIndex)->setValueInUnits (1.0f);
    f.getParam (AutoFilterProcessor::lfoAmpIndex)->setValueInUnits (100.0f);
    deliverParameterChanges();
    prepareEffect (f, head, 44100.0);

    // One second covers one cycle of the 1 Hz LFO. The tone is steady, so a spread of over 6 dB
    // between the 50 ms windows must come from the moving cutoff.
    const auto out = runSine (f, 2627.9, 44100.0, 44100);
    double lowest = 1.0e9, highest = -1.0e9;
    for (int w = 0; w < 20; ++w)
    {
        const auto level = rmsDb (out.data() + w * 2205, 2205);
        lowest = std::min (lowest, level);
        highest = std::max (highest, level);
    }
    EXPECT_GT (highest - lowest, 6.0);
}

TEST_F (AutoFilterTest, TypeChangesFromTheMessageThreadNeverDisturbTheAudioThread)
{
    AutoFilterProcessor f;
    prepareEffect (f, head, 44100.0);
    std::atomic<bool> done { false }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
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

    for (int k = 0; k < 1000; ++k)
    {
        // Types run through 1 to 9 and Res through 0 to 1 in steps of 0.1. As 9 and 11 share no
        // factor, all 99 pairings occur within the 1000 rounds.
        f.setFilterType (1 + k % 9);
        f.getParam (AutoFilterProcessor::resIndex)->setNormalisedValue ((float) (k % 11) / 10.0f, true, 0.0);

        if (k % 50 == 0)
            pumpMessages (1);
    }

    // The loop may end before the audio thread has done much, so wait for enough blocks to make
    // the finite check count.
    pumpUntil ([&] { return blocks.load() > 20; });
    done = true;
    // The thread uses these locals by reference, and destroying a thread that is still joinable
    // ends the program, so the join comes before the checks.
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (f.getFilterType(), 1 + 999 % 9);
    // Replaced designs must be released along the way, or they would pile up over the 1000 calls.
    EXPECT_LE (f.getNumDesignsAlive(), 2);
}
