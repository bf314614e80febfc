/*
 * Checks a 31-band equaliser by measuring sine gains at chosen frequencies and by reading the
 * response curve it computes. Band levels are set before the effect is prepared, so the
 * measurements start from finished filters. A change of the common Q takes a longer way: a rebuild
 * is posted to the message thread, and getActiveQ tells which Q is in force. The last two tests
 * follow that path, first step by step and then with a running audio thread.
 */
#include "effects/tone/graphiceq/GraphicEQProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <atomic>
#include <thread>

using namespace rivetta::test;

namespace
{
// Translates a band number from 0 to 30 into a parameter index, as the mix and Q parameters have
// indexes of their own. The effect owns the parameter, so the reference is valid only as long as
// eq lives.
MidiParam& band (GraphicEQProcessor& eq, int k)
{
    return *eq.getParam (GraphicEQProcessor::firstBandIndex + k);
}

class GraphicEQTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (GraphicEQTest, ItHasAMixAQAndThirtyOneMelSpacedBands)
{
    auto made = createInternalPlugin (GraphicEQProcessor::id);
    auto* eq = dynamic_cast<GraphicEQProcessor*> (made.get());
    ASSERT_NE (eq, nullptr);
    EXPECT_EQ (eq->getName(), "Graphic Equalizer");
    // Mix, Q and 31 bands.
    ASSERT_EQ (eq->getNumParams(), 33);
    EXPECT_EQ (eq->getParam (GraphicEQProcessor::mixIndex)->getName (100), "Mix");
    EXPECT_FLOAT_EQ (eq->getParam (GraphicEQProcessor::mixIndex)->getValueInUnits(), 100.0f);
    EXPECT_EQ (eq->getParam (GraphicEQProcessor::qIndex)->getName (100), "Q");
    EXPECT_FLOAT_EQ (eq->getParam (GraphicEQProcessor::qIndex)->getValueInUnits(), 0.70710677f);

    // The sampled frequencies are about 122.1 mel apart per band, counted from 20 Hz at 31.75 mel.
    // Band 15 is at 31.75 + 15 * 122.1 = 1863 mel, or 2957 Hz. The inner name carries the band
    // number in front; the shown one does not.
    const std::tuple<int, const char*, const char*> bands[] = { { 0, "0Band 20", "Freq 20" },
                                                                { 1, "1Band 102", "Freq 102" },
                                                                { 15, "15Band 2957", "Freq 2957" },
                                                                { 30, "30Band 17874", "Freq 17874" } };
    for (const auto& [k, name, shown] : bands)
    {
        auto& p = band (*eq, k);
        EXPECT_EQ (p.name, name);
        EXPECT_EQ (p.getName (100), shown);
        EXPECT_EQ (p.getIdentifier().toString(), "test" + juce::String (k));
        EXPECT_EQ (p.getUnits(), "dB");
        EXPECT_FLOAT_EQ (p.getValueInUnits(), 0.0f);
        EXPECT_NEAR (p.getDefaultValue(), p.getValue(), 1.0e-6f) << "the default is 0 dB";
    }
}

TEST_F (GraphicEQTest, AtZeroDecibelsItPassesEveryFrequencyUnchanged)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        GraphicEQProcessor eq;
        prepareEffect (eq, head, rate);
        // Covers the centres of some bands as well as frequencies between and beyond them, since
        // neighbouring bands overlap and small errors would add up.
        for (const double hz : { 20.0, 102.0, 1000.0, 2957.0, 10000.0, 17874.0, 20000.0 })
            EXPECT_NEAR (sineGainDb (eq, hz, rate), 0.0, 0.05) << hz << " Hz at " << rate;

        for (const auto v : eq.computeResponseCurve())
            EXPECT_FLOAT_EQ (v, 1.0f);
    }
}

TEST_F (GraphicEQTest, ABandIsAPeakingSectionAtItsFrequencyWithTheCommonQ)
{
    // Rate, test frequency and expected level for 12 dB on band 15. 1478.5 and 5914 Hz lie an
    // octave below and above 2957 Hz. An analogue section would give about 5.69 dB at both; the
    // digital one falls short above the centre, and less so as the rate rises, from 5.3 through
    // 5.36 to 5.61.
    const std::tuple<double, double, double> levels[] = {
        { 44100.0, 2957.0, 12.0 },
        { 44100.0, 1478.5, 5.6 },
        { 44100.0, 5914.0, 5.3 },
        { 48000.0, 5914.0, 5.36 },
        { 96000.0, 5914.0, 5.61 },
    };

    for (const auto& [rate, hz, db] : levels)
    {
        GraphicEQProcessor eq;
        band (eq, 15).setValueInUnits (12.0f);
        prepareEffect (eq, head, rate);
        // The centre is held to 0.05 dB; on the slopes, where the expected values are rounded, 0.1
        // dB is allowed.
        EXPECT_NEAR (sineGainDb (eq, hz, rate), db, std::abs (db - 12.0) < 0.01 ? 0.05 : 0.1) << hz << " Hz at " << rate;
    }

    {
        GraphicEQProcessor eq;
        band (eq, 8).setValueInUnits (-100.0f);
        prepareEffect (eq, head, 44100.0);
        // At the bottom of its range a band cuts its centre almost completely, by more than 80 dB.
        EXPECT_LT (sineGainDb (eq, GraphicEQProcessor::bandFrequency (8), 44100.0), -80.0);
    }

    // the curve peaks at band 15's centre and leaves the far ends alone
    GraphicEQProcessor eq;
    band (eq, 15).setValueInUnits (12.0f);
    prepareEffect (eq, head, 44100.0);
    // The result is not needed; the call sends audio through the effect before the curve is read.
    sineGainDb (eq, 1000.0, 44100.0);
    const auto curve = eq.computeResponseCurve();
    // Curve points seldom fall exactly on a band's centre, so the closest one is searched for. On
    // a tie the lower point stays.
    const auto pointNear = [] (double hz) {
        int best = 0;
        for (int p = 1; p < GraphicEQProcessor::curveSize; ++p)
            if (std::abs (GraphicEQProcessor::curveFrequency (p) - hz) < std::abs (GraphicEQProcessor::curveFrequency (best) - hz))
                best = p;
        return best;
    };
    // The curve holds plain factors, hence the conversion to decibels; 1.0 at its first point
    // means no change there.
    EXPECT_NEAR (toDb (curve[(size_t) pointNear (2957.0)]), 12.0, 0.1);
    EXPECT_NEAR (curve[0], 1.0f, 0.01f);
}

TEST_F (GraphicEQTest, AQChangeIsHeardOnlyOnceThePostedRebuildHasRun)
{
    GraphicEQProcessor eq;
    band (eq, 15).setValueInUnits (12.0f);
    prepareEffect (eq, head, 44100.0);
    ASSERT_NEAR (sineGainDb (eq, 1478.5, 44100.0), 5.6, 0.1);

    eq.getParam (GraphicEQProcessor::qIndex)->setValueInUnits (5.0f);
    // No messages have run since the Q was set, so the posted rebuild is still waiting and the old
    // slope must be measured again.
    EXPECT_NEAR (sineGainDb (eq, 1478.5, 44100.0), 5.6, 0.1) << "before the rebuild";
    EXPECT_FLOAT_EQ (eq.getActiveQ(), 0.70710677f);

    // Each poll also processes a silent block, so both the message thread and the audio side get
    // their turn to bring in the new Q.
    pumpUntil ([&] {
        juce::AudioBuffer<float> b (2, 64);
        juce::MidiBuffer midi;
        b.clear();
        eq.processBlock (b, midi);
        return eq.getActiveQ() == 5.0f;
    },
               2000);
    EXPECT_FLOAT_EQ (eq.getActiveQ(), 5.0f);
    // With a Q of 5 an octave away from the centre keeps about 0.3 dB of the 12 dB, while the
    // centre itself stays where it was.
    EXPECT_LT (sineGainDb (eq, 1478.5, 44100.0), 1.0) << "a narrow band leaves an octave below alone";
    EXPECT_NEAR (sineGainDb (eq, 2957.0, 44100.0), 12.0, 0.05);
}

TEST_F (GraphicEQTest, QChangesWhileTheAudioThreadRunsEndCleanly)
{
    GraphicEQProcessor eq;
    // Alternating boosts and cuts give every band a filter that does something, so a rebuild
    // changes all 31 of them.
    for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
        band (eq, k).setValueInUnits (k % 2 == 0 ? 3.0f : -3.0f);
    prepareEffect (eq, head, 44100.0, 256);

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        juce::int64 t = 0;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    b.setSample (c, i, 0.5f * (float) std::sin (0.05 * (double) (t + i)));
            t += 256;
            eq.processBlock (b, midi);
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (b.getSample (0, i)) || std::abs (b.getSample (0, i)) > 4.0f)
                    finite = false;
            ++blocks;
        }
    });

    auto* q = eq.getParam (GraphicEQProcessor::qIndex);
    for (int i = 0; i < 1000; ++i)
    {
        // Sweeps the Q from 0.1 to 19.6 in steps of 0.5. Messages run only on each tenth round, so
        // several changes pile up before a rebuild.
        q->setValueInUnits (0.1f + (float) (i % 40) * 0.5f);
        if (i % 10 == 0)
            pumpMessages (1);
    }

    // Waits for the last Q to arrive, which is 19.6 as 999 % 40 = 39; a rebuild lost among the
    // many requests would run into the time limit.
    pumpUntil ([&] { return blocks.load() > 20 && eq.getActiveQ() == q->getValueInUnits(); }, 5000);
    stop = true;
    // Joined before the flags are read and before eq, which the thread uses, is destroyed.
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 20);
    EXPECT_FLOAT_EQ (eq.getActiveQ(), q->getValueInUnits());
}
