/*
 * Checks a compressor at several levels: its buses, entries and starting values, its saved
 * routing, the static gain curve, and the times it derives from tempo and signal. Parameters are
 * set in units and reach the cached settings when the changes are delivered, which requires a
 * known shared sample rate. The fixture therefore sets that rate before a test makes its
 * compressor. The curve is tested mainly through a static function with explicit settings, while
 * the timing tests use a rig that runs the processor.
 */
#include "effects/tone/compressor/CompressorProcessor.h"

#include "support/DynamicsTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
float gainOf (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// The input and output main buses get the same number of channels and the sidechain stays stereo,
// so a refusal can only be due to the main channel count.
juce::AudioProcessor::BusesLayout layoutWith (int mainChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (mainChannels));
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (mainChannels));
    return layout;
}
} // namespace

class CompressorProcessorTest : public DataRootTest
{
protected:
    void SetUp() override { context->deviceSetup.setSampleRate (44100.0); }

    // held for the test, so the rate set here is the one the processors see
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
};

TEST_F (CompressorProcessorTest, ANewCompressorHasItsBusesEntriesAndHistory)
{
    CompressorProcessor comp;
    EXPECT_EQ (comp.getName(), "Compressor");
    EXPECT_EQ (comp.effectId, 37);

    ASSERT_EQ (comp.getBusCount (true), 2);
    ASSERT_EQ (comp.getBusCount (false), 1);
    EXPECT_EQ (comp.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (comp.getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (comp.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (comp.getBus (true, 1)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (comp.getBus (true, 1)->isEnabled());

    const char* ids[] = { "PreGain", "Threshold", "Ratio", "Attack", "Release", "Knee", "Lookahead", "Window",
                          "PostGain", "AutoMakeup", "Sidechain", "MidSideMode", "StereoLink", "AutoRelease",
                          "FeedbackMode", "UsePeak", "SoftClip", "Saturation", "TanHSaturation" };
    // The name "Auto" appears twice, for AutoMakeup and for AutoRelease. Shown names are therefore
    // not unique, and the ids have to tell these entries apart.
    const char* shown[] = { "Pre", "Threshold", "Ratio", "Attack", "Release", "Knee", "Lookahead", "Window",
                            "Post", "Auto", "Sidechain", "Mid Side Mode", "Stereo Link", "Auto",
                            "Feedback", "Peak", "Soft Clip", "Saturation", "TanH Saturation" };

    // These are the compressor's 19 own entries followed by four that are shared with other value
    // objects.
    ASSERT_EQ (comp.getNumParams(), 23);
    ASSERT_EQ (comp.getParameters().size(), 23);

    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ (comp.getParam (i)->getIdentifier().toString(), ids[i]) << i;
        EXPECT_EQ (comp.getParam (i)->getName (100), shown[i]) << i;
    }

    // the detector filter's switch, cutoff and resonance, then the compressor's own mix
    EXPECT_EQ (comp.getParam (19)->getValueObject(), comp.sidechainFilter.enabledParam.getValueObject());
    EXPECT_EQ (comp.getParam (20)->getValueObject(), comp.sidechainFilter.getParam (AutoFilterProcessor::freqIndex)->getValueObject());
    EXPECT_EQ (comp.getParam (21)->getValueObject(), comp.sidechainFilter.getParam (AutoFilterProcessor::resIndex)->getValueObject());
    EXPECT_EQ (comp.getParam (22)->getValueObject(), comp.mixParam.getValueObject());
    EXPECT_FLOAT_EQ (comp.getParam (22)->getNormalisedValue(), 1.0f);
    // With no LFO amplitude the detector filter's cutoff does not sweep, so detection does not
    // drift over time.
    EXPECT_FLOAT_EQ (comp.sidechainFilter.getParam (AutoFilterProcessor::lfoAmpIndex)->getNormalisedValue(), 0.0f);

    auto units = [&comp] (int i) { return comp.getParam (i)->getValueInUnits(); };
    EXPECT_FLOAT_EQ (units (CompressorProcessor::thresholdIndex), -15.0f);
    EXPECT_FLOAT_EQ (units (CompressorProcessor::ratioIndex), 0.5f);
    EXPECT_FLOAT_EQ (units (CompressorProcessor::attackIndex), 1.0f);
    EXPECT_NEAR (units (CompressorProcessor::releaseIndex), 10.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (units (CompressorProcessor::windowIndex), 256.0f);
    EXPECT_FLOAT_EQ (units (CompressorProcessor::usePeakIndex), 0.0f);
    EXPECT_FLOAT_EQ (units (CompressorProcessor::autoMakeupIndex), 0.0f);
    EXPECT_FLOAT_EQ (comp.getParam (CompressorProcessor::kneeIndex)->getNormalisedValue(), 0.5f);
    EXPECT_EQ (comp.getParam (CompressorProcessor::sidechainIndex)->getLearnButtonMode(), 1);
    EXPECT_FALSE (comp.getParam (CompressorProcessor::sidechainIndex)->getValueObject()->getIcon().isEmpty());
    EXPECT_EQ ((juce::uint32) comp.getParam (CompressorProcessor::autoReleaseIndex)->getValueObject()->getDisplayStyle(), 0xff800080u);
    for (int i : { CompressorProcessor::softClipIndex, CompressorProcessor::saturationIndex, CompressorProcessor::tanhSaturationIndex })
        EXPECT_FALSE (comp.getParam (i)->isHeldOrInGesture()) << i;
    EXPECT_EQ (comp.getCompressorMode(), 0);
    EXPECT_FALSE (comp.useMidSideMode.load());
    EXPECT_EQ (comp.sideCompBy.load(), 2);
    EXPECT_TRUE (comp.curveDirty.load());

    for (int k = 0; k < CompressorProcessor::numHistoryFifos; ++k)
    {
        auto& fifo = comp.getHistoryFifo (k);
        EXPECT_EQ (fifo.getSize(), 1000);
        // Each history starts half full, with 500 of 1000 values, so a reader has a full stretch
        // to show before any audio has run. The first four start at -100 and the rest at 0.
        ASSERT_EQ (fifo.getNumPending(), 500) << k;

        std::vector<float> values (500);
        ASSERT_EQ (fifo.read (values.data(), 500), 500);
        for (auto v : values)
            ASSERT_EQ (v, k < 4 ? -100.0f : 0.0f) << k;
    }
}

TEST_F (CompressorProcessorTest, MainLayoutsOfTwoToFourChannelsAreAccepted)
{
    CompressorProcessor comp;

    for (int channels = 1; channels <= 5; ++channels)
        EXPECT_EQ (comp.isBusesLayoutSupported (layoutWith (channels)), channels >= 2 && channels <= 4) << channels;
}

TEST_F (CompressorProcessorTest, ModesAndRoutingTravelInTheStateAndAStateWithoutThemLoadsTheFirstChoices)
{
    CompressorProcessor comp;
    comp.setCompressorMode (3);
    comp.useMidSideMode = true;
    comp.midCompBy = 1;
    comp.sideCompBy = 0;

    juce::ValueTree saved ("state");
    comp.saveExtraState (saved);
    EXPECT_EQ ((int) saved["compressorMode"], 3);
    EXPECT_EQ ((int) saved["midCompBy"], 1);
    EXPECT_EQ ((int) saved["sideCompBy"], 0);
    EXPECT_TRUE ((bool) saved["useMidSideMode"]);

    CompressorProcessor other;
    // A new compressor starts with this flag set, so it is cleared first. Otherwise the check
    // after loading would prove nothing.
    other.curveDirty = false;
    other.loadExtraState (saved);
    EXPECT_EQ (other.getCompressorMode(), 3);
    EXPECT_TRUE (other.useMidSideMode.load());
    EXPECT_EQ (other.midCompBy.load(), 1);
    EXPECT_EQ (other.sideCompBy.load(), 0);
    EXPECT_TRUE (other.curveDirty.load());

    // not the constructor's sideCompBy 2: what is missing reads as 0 or off
    other.loadExtraState (juce::ValueTree ("state"));
    EXPECT_EQ (other.getCompressorMode(), 0);
    EXPECT_FALSE (other.useMidSideMode.load());
    EXPECT_EQ (other.midCompBy.load(), 0);
    EXPECT_EQ (other.sideCompBy.load(), 0);

    // a damaged state cannot choose a mode or a routing that does not exist
    juce::ValueTree damaged ("state");
    damaged.setProperty ("compressorMode", 9, nullptr).setProperty ("midCompBy", -4, nullptr);
    other.loadExtraState (damaged);
    EXPECT_EQ (other.getCompressorMode(), 0);
    EXPECT_EQ (other.midCompBy.load(), 0);
}

TEST_F (CompressorProcessorTest, ParameterChangesReachTheCachedValuesOnlyOnceTheSharedRateIsKnown)
{
    // With a rate of 0 the delivered changes must leave the cached settings alone. They stay at
    // the starting -15 dB and 0.5, although the parameters already hold the new values.
    context->deviceSetup.setSampleRate (0.0);
    CompressorProcessor comp;

    comp.getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-30.0f);
    comp.getParam (CompressorProcessor::ratioIndex)->setValueInUnits (0.8f);
    deliverParameterChanges();
    EXPECT_FLOAT_EQ (comp.getThresholdDb(), -15.0f);
    EXPECT_FLOAT_EQ (comp.getRatio(), 0.5f);

    context->deviceSetup.setSampleRate (44100.0);
    comp.curveDirty = false;
    // Only the threshold changes here, yet the earlier ratio of 0.8 arrives as well: one delivered
    // change refreshes the other cached settings too, so what was held back at rate 0 is not lost.
    comp.getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-20.0f);
    deliverParameterChanges();
    EXPECT_FLOAT_EQ (comp.getThresholdDb(), -20.0f);
    EXPECT_FLOAT_EQ (comp.getRatio(), 0.8f);
    EXPECT_TRUE (comp.curveDirty.load());
}

TEST_F (CompressorProcessorTest, GainComputerFollowsModeThresholdRatioAndKnee)
{
    struct Case
    {
        int mode;
        float ratio, knee, levelDb, expected;
    };

    // The result is the distance from the -15 dB threshold times the ratio. Modes 0 and 3 act
    // above it with opposite signs: at -3 dB, 12 * 0.5 gives 6 and -6. Modes 1 and 2 act below it:
    // at -25 dB, 10 * 1 gives -10 and 10. A knee of 0.5 spans 12 dB to each side and is a
    // parabola, so at the threshold it gives 0.5 * 12^2 / (2 * 24) = 1.5.
    const Case cases[] = {
        { 0, 0.5f, 0.0f, -3.0f, 6.0f },
        { 0, 0.5f, 0.0f, -15.0f, 0.0f },
        { 0, 0.5f, 0.0f, -30.0f, 0.0f },
        { 0, 0.5f, 0.5f, -15.0f, 1.5f },
        { 0, 0.5f, 0.5f, -3.0f, 6.0f },
        { 0, 0.5f, 0.5f, -27.0f, 0.0f },
        { 1, 1.0f, 0.0f, -25.0f, -10.0f },
        { 1, 1.0f, 0.0f, -5.0f, 0.0f },
        { 2, 1.0f, 0.0f, -25.0f, 10.0f },
        { 3, 0.5f, 0.0f, -3.0f, -6.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (CompressorProcessor::gainChangeDb (gainOf (c.levelDb), c.mode, -15.0f, c.ratio, c.knee), c.expected, 1.0e-3)
            << "mode " << c.mode << " knee " << c.knee << " at " << c.levelDb << " dB";

    // silence counts as -200 dB
    EXPECT_NEAR (CompressorProcessor::gainChangeDb (0.0f, 1, -15.0f, 0.5f, 0.0f), -92.5f, 1.0e-3);
    // From -200 dB up to the threshold is 185 dB, and half of that is 92.5. The floor keeps the
    // result finite where the logarithm of 0 would not be.
    EXPECT_NEAR (CompressorProcessor::gainChangeDb (0.0f, 2, -15.0f, 0.5f, 0.0f), 92.5f, 1.0e-3);

    // no kink where the knee meets the straight parts, in any mode
    for (int mode = 0; mode < 4; ++mode)
        for (const auto edge : { -27.0f, -3.0f })
            for (const auto side : { -0.2f, -0.1f, 0.0f, 0.1f })
            {
                // At a ratio of 0.5 the straight parts change by at most 0.005 dB over this 0.01
                // dB step. The limit of 0.01 leaves room for float rounding but still catches a
                // jump inside a step.
                const auto a = CompressorProcessor::gainChangeDb (gainOf (edge + side), mode, -15.0f, 0.5f, 0.5f);
                const auto b = CompressorProcessor::gainChangeDb (gainOf (edge + side + 0.01f), mode, -15.0f, 0.5f, 0.5f);
                EXPECT_LT (std::abs (a - b), 0.01f) << "mode " << mode << " at " << edge + side << " dB";
            }

    // the member function reads the cached settings
    CompressorProcessor comp;
    // The knee starts at half its range, so it is set to 0 to reach the straight part. Threshold
    // and ratio keep their starting values, which makes this the same sum as the mode 3 case
    // above.
    comp.getParam (CompressorProcessor::kneeIndex)->setValueInUnits (0.0f);
    comp.setCompressorMode (3);
    deliverParameterChanges();
    EXPECT_NEAR (comp.getGainChangeDb (gainOf (-3.0f)), -6.0f, 1.0e-3);
}

TEST_F (CompressorProcessorTest, TimesInBarsFollowTheSharedTempo)
{
    CompressorProcessor comp;
    auto* attack = comp.getParam (CompressorProcessor::attackIndex);
    // The range is switched before the value is set, so that 0.25 is taken as a part of a bar and
    // not as milliseconds.
    attack->setQuantisedRange (ParameterValueObject::Beat, juce::NormalisableRange<float> (0.0f, 4.0f), false);
    attack->setBeatQuantisation (1);
    attack->setValueInUnits (0.25f);
    // Stops the test here if the switch of units did not take hold, since the time checked below
    // would then mean nothing.
    ASSERT_EQ (attack->getUnits(), "meas");
    ASSERT_FLOAT_EQ (attack->getValueInUnits(), 0.25f);

    DynamicsRig rig (comp, 44100.0, 512);
    // A quarter of a bar lasting 500 ms means a bar of 2000 ms, as at 120 beats per minute with
    // four beats to the bar. The release was left in milliseconds and must not be scaled.
    EXPECT_NEAR (comp.getAttackMs(), 500.0f, 1.0e-3f);
    EXPECT_NEAR (comp.getReleaseMs(), 10.0f, 1.0e-4f);
}

TEST_F (CompressorProcessorTest, AutomaticReleaseIsTwentyTimesPeakOverRms)
{
    // A sine has a peak of sqrt (2) times its RMS, so the release is 20 * 1.414 = 28.28 ms. For a
    // square wave the two are equal, which gives 20 ms.
    struct Case
    {
        const char* name;
        Signal signal;
        float expectedMs, tolerance;
    };

    // a period of 44 samples puts a crest at the end of every 44-sample block
    const Case cases[] = { { "sine", [] (int, juce::int64 i) { return (float) std::cos (juce::MathConstants<double>::twoPi * (double) i / 44.0); }, 28.28f, 2.0f },
                           { "square", squareOf (1.0f), 20.0f, 0.2f } };

    for (const auto& c : cases)
    {
        CompressorProcessor comp;
        comp.getParam (CompressorProcessor::autoReleaseIndex)->setValueInUnits (1.0f);
        // The detector filter would change the shape of the wave and with it the ratio of peak to
        // RMS, so it is switched off.
        comp.getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (0.0f);
        // The block length equals the sine's period, so each block holds one whole cycle and gives
        // the same peak and RMS as the one before.
        DynamicsRig rig (comp, 44100.0, 44);
        rig.run (0.5, c.signal);
        EXPECT_NEAR (comp.getAutoReleaseMs(), c.expectedMs, c.tolerance) << c.name;
    }
}
