/*
 * Runs generated signals through a compressor and checks the resulting levels, delays and history.
 * Each test sets parameters, builds a DynamicsRig on the processor, runs a signal and measures the
 * returned buffer, mostly at its end, where fade-in and envelope have settled. The expected levels
 * hang together: a full-scale sine has an RMS of -3.01 dB and loses about 6 dB, one at -9.03 dB
 * loses 2.98 dB, and one at -30 dB is left alone. The fixture's setup reaches only its own
 * processor, so tests that build others repeat the settings they rely on.
 */
#include "effects/tone/compressor/CompressorProcessor.h"

#include "support/DynamicsTestSupport.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <limits>

using namespace rivetta::test;

// Steady 1 kHz sines through process; levels after 1 s, when the output gain has risen. The detector
// filter is off and the knee 0 unless a test says otherwise.
class CompressorSignalTest : public DataRootTest
{
protected:
    CompressorSignalTest()
    {
        set (CompressorProcessor::filterEnabledIndex, 0.0f);
        set (CompressorProcessor::kneeIndex, 0.0f);
    }

    void set (int index, float valueInUnits) { comp.getParam (index)->setValueInUnits (valueInUnits); }

    // The output's level over its last half second.
    static double tailDb (const juce::AudioBuffer<float>& out, int channel, double rate)
    {
        // The buffer must hold at least half a second, or the start index goes negative. At 44.1
        // kHz the window is the last 22050 samples.
        return rmsDb (out, channel, out.getNumSamples() - (int) (0.5 * rate), out.getNumSamples());
    }

    // Declared before the processor, so the context exists before it is built and is released
    // after it is gone.
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
    CompressorProcessor comp;
};

TEST_F (CompressorSignalTest, AFullScaleSineLosesSixDecibelsAtEveryRateAndAQuietOneNothing)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        CompressorProcessor c;
        c.getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (0.0f);
        c.getParam (CompressorProcessor::kneeIndex)->setValueInUnits (0.0f);
        DynamicsRig rig (c, rate, 512);
        const auto out = rig.run (1.5, sineAt (rate, 1.0));
        // -3.01 dB in and 6 dB of reduction give -9.01 dB. The tail begins after about a second,
        // past the half-second fade-in.
        EXPECT_NEAR (tailDb (out, 0, rate), -9.0, 0.3) << rate;
        EXPECT_NEAR (tailDb (out, 1, rate), -9.0, 0.3) << rate;

        // The same processor goes on from the loud sine, so this also checks that its gain
        // reduction is released within a second. The narrow 0.05 dB tolerance leaves no room for
        // leftover reduction.
        const auto quiet = rig.run (1.5, sineAt (rate, sineAmplitudeForRmsDb (-30.0)));
        EXPECT_NEAR (tailDb (quiet, 0, rate), -30.0, 0.05) << rate;
    }
}

TEST_F (CompressorSignalTest, StereoLinkGivesBothChannelsTheGainOfTheMidSignal)
{
    // Only the left channel carries a signal, so the mid is half of it: -3.01 - 6.02 = -9.03 dB.
    // That level earns 2.98 dB of reduction, which leaves the left at -3.01 - 2.98 = -5.99 dB.
    // Unlinked, the left channel would drop to -9 dB.
    set (CompressorProcessor::stereoLinkIndex, 100.0f);
    DynamicsRig rig (comp, 44100.0, 512);
    const auto sine = sineAt (44100.0, 1.0);
    const auto out = rig.run (1.5, [&sine] (int c, juce::int64 i) { return c == 0 ? sine (c, i) : 0.0f; });

    EXPECT_NEAR (tailDb (out, 0, 44100.0), -5.99, 0.3);
    // Gain on digital silence must give exact zeros, so nothing of the left channel may reach the
    // right one.
    EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f);
}

TEST_F (CompressorSignalTest, TheSideChainDrivesTheGainOfTheMainInput)
{
    set (CompressorProcessor::sidechainIndex, 1.0f);
    // Four input channels: 0 and 1 are the main input, 2 and 3 the side-chain. The main sine goes
    // from -20 to -26 dB, the 6 dB that a full-scale sine costs, so the reduction follows the
    // side-chain's level.
    DynamicsRig rig (comp, 44100.0, 512, 4);
    const auto main = sineAt (44100.0, sineAmplitudeForRmsDb (-20.0));
    const auto side = sineAt (44100.0, 1.0, 300.0);
    const auto out = rig.run (1.5, [&] (int c, juce::int64 i) { return c < 2 ? main (c, i) : side (c, i); });

    EXPECT_NEAR (tailDb (out, 0, 44100.0), -26.0, 0.3);
    EXPECT_NEAR (tailDb (out, 1, 44100.0), -26.0, 0.3);
}

TEST_F (CompressorSignalTest, MidSideModeCompressesTheMidSignalAndAlwaysOutputsTheMainInput)
{
    comp.useMidSideMode = true;
    comp.midCompBy = 0;
    comp.sideCompBy = 2;

    {
        DynamicsRig rig (comp, 44100.0, 512);
        const auto out = rig.run (1.5, sineAt (44100.0, 1.0));

        // Both inputs are the same sine, so the side signal is zero and the two outputs have to
        // agree at every sample once mid and side are turned back into left and right.
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (0, i), out.getSample (1, i), 1.0e-6) << i;

        EXPECT_NEAR (tailDb (out, 0, 44100.0), -9.0, 0.3);
    }

    // with the side-chain on as well, the detector reads the side-chain but the main input is heard
    set (CompressorProcessor::sidechainIndex, 1.0f);
    DynamicsRig rig (comp, 44100.0, 512, 4);
    const auto main = sineAt (44100.0, sineAmplitudeForRmsDb (-20.0));
    const auto side = sineAt (44100.0, 1.0, 300.0);
    const auto out = rig.run (1.5, [&] (int c, juce::int64 i) { return c < 2 ? main (c, i) : side (c, i); });

    // The last 32768 samples, about 0.74 s, start after the fade-in. Main and side-chain use
    // different frequencies, 1000 and 300 Hz, so each can be measured separately in the same
    // output.
    const auto start = out.getNumSamples() - 32768;
    const auto heard = toneAmplitude (out.getReadPointer (0, start), 32768, 1000.0, 44100.0);
    const auto leaked = toneAmplitude (out.getReadPointer (0, start), 32768, 300.0, 44100.0);
    // toneAmplitude gives a peak amplitude, so the expected RMS of -26 dB is converted to a sine's
    // peak first, about -22.99 dB.
    EXPECT_NEAR (toDb (heard), 20.0 * std::log10 (sineAmplitudeForRmsDb (-26.0)), 0.3);
    EXPECT_LT (toDb (leaked), -100.0);
}

TEST_F (CompressorSignalTest, LookaheadDelaysByTheReportedLatency)
{
    // The latencies are 10 ms at each rate, for example 44100 x 0.01 = 441 samples.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 } })
    {
        for (const auto lookahead : { 10.0f, 0.0f })
        {
            CompressorProcessor c;
            c.getParam (CompressorProcessor::lookaheadIndex)->setValueInUnits (lookahead);
            DynamicsRig rig (c, rate, 512);
            const auto expected = lookahead > 0.0f ? latency : 0;
            EXPECT_EQ (c.getLatencySamples(), expected) << rate;

            // The impulse waits 60000 samples so that the fade-in is over even at 96 kHz, where
            // that is 0.625 s. At 0.01, or -40 dB, it is quiet enough to pass at unity gain, and
            // the 2048 samples after it leave room for the longest delay, 960.
            const auto out = rig.runSamples (60000 + 2048, [] (int, juce::int64 i) { return i == 60000 ? 0.01f : 0.0f; });
            EXPECT_NEAR (out.getSample (0, 60000 + expected), 0.01f, 1.0e-4f) << rate;
            EXPECT_NEAR (out.getSample (1, 60000 + expected), 0.01f, 1.0e-4f) << rate;
            EXPECT_NEAR (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f, 1.0e-4f) << rate; // nothing else
        }
    }

    // moving the lookahead reports the new latency
    DynamicsRig rig (comp, 48000.0, 512);
    // The rig has already prepared the processor, so the new latency has to come from the
    // parameter change itself, once it is delivered.
    set (CompressorProcessor::lookaheadIndex, 10.0f);
    deliverParameterChanges();
    EXPECT_EQ (comp.getLatencySamples(), 480);
}

TEST_F (CompressorSignalTest, PostGainMakeUpAndTheFadeInAfterPrepare)
{
    const auto quiet = sineAt (44100.0, sineAmplitudeForRmsDb (-30.0));

    {
        CompressorProcessor c;
        c.getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (0.0f);
        DynamicsRig rig (c, 44100.0, 512);
        const auto out = rig.run (1.0, quiet);

        // the output gain rises from silence over half a second after prepare
        const auto early = rmsDb (out, 0, 11025 - 220, 11025 + 220);
        // The early window is centred on 0.25 s, halfway up the ramp, where a linear gain is 0.5
        // or -6.02 dB. Both windows span 440 samples, about ten periods of the sine.
        EXPECT_NEAR (rmsDb (out, 0, 44100 - 440, 44100) - early, 6.0, 0.5);
    }

    set (CompressorProcessor::postGainIndex, 6.0f);
    DynamicsRig rig (comp, 44100.0, 512);
    EXPECT_NEAR (tailDb (rig.run (1.5, quiet), 0, 44100.0), -30.0 + 6.02, 0.05);

    // Post gain is still at 6 dB. The sine returns to its input level of -3.01 dB, so the 6 dB
    // lost is given back once; post gain and make-up added together would land near +3 dB.
    set (CompressorProcessor::autoMakeupIndex, 1.0f);
    EXPECT_NEAR (tailDb (rig.run (1.5, sineAt (44100.0, 1.0)), 0, 44100.0), -3.01, 0.2);
}

TEST_F (CompressorSignalTest, SwitchedOffTheBlockPassesUntouchedPreGainIncluded)
{
    set (CompressorProcessor::preGainIndex, 12.0f);
    comp.enabledParam.setValueInUnits (0.0f);
    DynamicsRig rig (comp, 44100.0, 512);
    const auto sine = sineAt (44100.0, 1.0);
    // A run of 0.1 s lies inside the fade-in, so this also shows that the output ramp is skipped
    // when the block is off.
    EXPECT_TRUE (isUnchanged (rig.run (0.1, sine), sine));
}

TEST_F (CompressorSignalTest, SaturationStagesShapeOnlyWhileTheirSwitchIsOn)
{
    struct Case
    {
        int index;
        float amplitude;
    };

    const Case cases[] = { { CompressorProcessor::softClipIndex, 0.9855f },
                           { CompressorProcessor::saturationIndex, 0.9405f },
                           { CompressorProcessor::tanhSaturationIndex, 0.9468f } };

    for (const auto& c : cases)
    {
        for (const bool held : { true, false })
        {
            CompressorProcessor s;
            // At ratio 0 the gain stays at unity, so any change in level comes from the saturation
            // stage under test. The amount stays at 100 in both passes and only the held switch
            // differs.
            s.getParam (CompressorProcessor::ratioIndex)->setValueInUnits (0.0f);
            s.getParam (c.index)->setValueInUnits (100.0f);
            s.getParam (c.index)->setHeld (held);
            DynamicsRig rig (s, 44100.0, 512);
            // Every sample of the square has magnitude 0.9, so the output peak reads the shaping
            // curve at that single point.
            const auto out = rig.run (1.5, squareOf (0.9f));
            const auto start = out.getNumSamples() - 22050;

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (out.getMagnitude (ch, start, 22050), held ? c.amplitude : 0.9f, 1.0e-3) << c.index << " held " << held;
        }
    }
}

TEST_F (CompressorSignalTest, TheListenSwitchOutputsTheDetectorSignal)
{
    set (CompressorProcessor::stereoLinkIndex, 100.0f);
    comp.listenToDetector = true;
    DynamicsRig rig (comp, 44100.0, 512);
    const auto sine = sineAt (44100.0, 0.8);
    // The whole run falls inside the fade-in, yet the expected signal is at full level: the
    // detector is heard without the output ramp. The first block is left out of the comparison.
    const auto out = rig.run (0.2, [&sine] (int c, juce::int64 i) { return c == 0 ? sine (c, i) : 0.0f; });

    // both channels hear the linked detector: the mid of the two inputs
    for (int c = 0; c < 2; ++c)
        for (int i = 512; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (c, i), 0.5f * sine (0, i), 1.0e-6) << i;
}

TEST_F (CompressorSignalTest, ABadBlockComesOutSilentAndCompressionResumes)
{
    for (const bool filterOn : { false, true })
    {
        CompressorProcessor c;
        c.getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (filterOn ? 1.0f : 0.0f);
        c.getParam (CompressorProcessor::kneeIndex)->setValueInUnits (0.0f);
        DynamicsRig rig (c, 44100.0, 512);
        const auto sine = sineAt (44100.0, 1.0);
        rig.run (1.0, sine);

        // Exactly one block, with NaN in a few samples of the right channel only. Both channels
        // must still be silent for the whole block.
        const auto bad = rig.runSamples (512, [&sine] (int ch, juce::int64 i) { return i % 100 == 7 && ch == 1 ? std::numeric_limits<float>::quiet_NaN() : sine (ch, i); });
        EXPECT_EQ (bad.getMagnitude (0, 0, 512), 0.0f);
        EXPECT_EQ (bad.getMagnitude (1, 0, 512), 0.0f);

        const auto after = rig.run (1.0, sine);
        // Measured from the first sample after the bad block, so compression must resume at once.
        // A new half-second fade-in would lower this average by about 1.8 dB and fail.
        EXPECT_NEAR (rmsDb (after, 0, 0, after.getNumSamples()), -9.0, 0.3) << filterOn;
        EXPECT_NEAR (rmsDb (after, 1, 0, after.getNumSamples()), -9.0, 0.3) << filterOn;
    }
}

TEST_F (CompressorSignalTest, HistoryAdvancesTwoHundredPointsASecondOnlyWhileTheTransportPlays)
{
    DynamicsRig rig (comp, 44100.0, 512);

    auto pending = [this] {
        std::vector<int> counts;
        for (int k = 0; k < CompressorProcessor::numHistoryFifos; ++k)
            counts.push_back (comp.getHistoryFifo (k).getNumPending());
        return counts;
    };

    FakePlayHead stopped (120.0, 0.0, false);
    // The processor takes the transport state from the shared context, so the position has to be
    // copied there before the run.
    context->playHead.copyPositionFrom (&stopped);
    const auto before = pending();
    rig.run (1.0, sineAt (44100.0, 0.5));
    EXPECT_EQ (pending(), before);

    FakePlayHead playing (120.0, 0.0, true);
    context->playHead.copyPositionFrom (&playing);
    rig.run (1.0, sineAt (44100.0, 0.5));
    const auto after = pending();

    // One point spans 44100 / 200 = 220.5 samples, so a second may hold one point more or less
    // depending on where the count stood.
    for (int k = 0; k < CompressorProcessor::numHistoryFifos; ++k)
        EXPECT_NEAR (after[(size_t) k] - before[(size_t) k], 200, 1) << k;

    // the newest points: level and gain of a compressed -9 dB sine
    std::vector<float> values (700);
    // The read has to take everything pending for the last value to be the newest; 700 leaves
    // ample room for the 200 or so points written.
    const auto n = comp.getHistoryFifo (0).read (values.data(), 700);
    EXPECT_NEAR (values[(size_t) n - 1], -9.03f, 0.3f);
    const auto m = comp.getHistoryFifo (4).read (values.data(), 700);
    EXPECT_NEAR (values[(size_t) m - 1], -2.98f, 0.3f);
}
