/*
 * Checks the reverb by sending an impulse, noise and a sine through it in blocks of 512 and
 * measuring when and how loud the room answers. The fixture prepares an enabled reverb, and its
 * run helper feeds a signal followed by silence. The reverb keeps its state between runs, so a
 * test can fill the room in one call and listen to the tail in the next. Other tests cover the
 * defaults, the saved filter settings and recovery from a block that is not finite.
 */
#include "effects/motion/reverb/ReverbProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <limits>

using namespace rivetta::test;

namespace
{
class ReverbTest : public DataRootTest
{
protected:
    // Enables the effect before preparing it, because a new one is bypassed. The run helper sends
    // blocks of 512, so a smaller block size would not match it.
    std::unique_ptr<ReverbProcessor> makeReverb (double rate, int block = 512)
    {
        auto p = std::make_unique<ReverbProcessor>();
        p->enabledParam.setValueInUnits (1.0f);
        deliverParameterChanges();
        prepareEffect (*p, head, rate, block);
        return p;
    }

    // Channel 0 of `length` samples through `process`: the signal's samples first, silence after.
    static std::vector<float> run (ReverbProcessor& p, const std::vector<float>& signal, int length)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Processes whole blocks, so more than the requested length may run: 22050 samples become
        // 44 blocks or 22528 samples, the last 478 of them silence.
        for (int start = 0; start < length; start += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto at = (size_t) (start + i);
                const auto v = at < signal.size() ? signal[at] : 0.0f;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            p.process (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        return out;
    }

    static int wetOnset (const std::vector<float>& out)
    {
        // Starts at sample 1 because sample 0 holds the dry impulse. Returns -1 when nothing
        // follows, which matches no expected onset.
        for (size_t i = 1; i < out.size(); ++i)
            if (std::abs (out[i]) > 1.0e-6f)
                return (int) i;
        return -1;
    }

    static std::vector<float> sine (double rate, double seconds)
    {
        std::vector<float> s ((size_t) (seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / rate);
        return s;
    }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (ReverbTest, ANewOneIsBypassedWithItsEntriesInOrder)
{
    auto made = createInternalPlugin (ReverbProcessor::id);
    auto* p = dynamic_cast<ReverbProcessor*> (made.get());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Reverb");
    EXPECT_FLOAT_EQ (p->enabledParam.getValueInUnits(), 0.0f);

    const char* names[] = { "Mix", "PreDelay", "Size", "Damping", "Width", "Freeze" };
    ASSERT_EQ (p->getNumParams(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p->getParam (i)->getName (100), names[i]) << i;

    EXPECT_FLOAT_EQ (p->getParam (ReverbProcessor::sizeIndex)->getValueInUnits(), 50.0f);
    EXPECT_FLOAT_EQ (p->getParam (ReverbProcessor::freezeIndex)->getValueInUnits(), 0.0f);
    // The inner reverb delivers only the wet sound, so the dry part in the output is added by the
    // effect itself.
    EXPECT_EQ (p->getReverbParameters().wetLevel, 1.0f);
    EXPECT_EQ (p->getReverbParameters().dryLevel, 0.0f);
}

TEST_F (ReverbTest, AnImpulseComesBackDryThenWetAfterTheShortestCombAtTheDevicesRate)
{
    struct Case
    {
        double rate;
        float preDelayMs;
        int onset;
    };
    // The shortest comb is 1116 samples at 44100 Hz and grows with the rate, cut to whole samples:
    // 1116 * 48000 / 44100 = 1214.7 gives 1214. A pre-delay of 10 ms at 48 kHz adds 480 and gives
    // 1694.
    const Case cases[] = { { 44100.0, 0.0f, 1116 }, { 48000.0, 0.0f, 1214 }, { 96000.0, 0.0f, 2429 }, { 48000.0, 10.0f, 1694 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, pre-delay " << c.preDelayMs << " ms");
        auto p = makeReverb (c.rate);
        p->getParam (ReverbProcessor::preDelayIndex)->setValueInUnits (c.preDelayMs);

        const auto out = run (*p, { 1.0f }, 4096);
        // The dry gain at the default mix, which arrives undelayed even when a pre-delay is set.
        EXPECT_NEAR (out[0], 0.66f, 1.0e-6f);
        EXPECT_EQ (wetOnset (out), c.onset);
    }
}

TEST_F (ReverbTest, FreezeHoldsTheTailAndAnOpenRoomDiesAway)
{
    constexpr double rate = 44100.0;
    // a noise burst fills the room densely, so the tail's level reads steadily over half a second
    std::vector<float> input ((size_t) (0.5 * rate));
    // A fixed seed, so the burst and the measured levels are the same on each run.
    juce::Random random (7);
    for (auto& v : input)
        v = 0.5f * (2.0f * random.nextFloat() - 1.0f);
    const auto stop = (int) input.size(), window = (int) (0.5 * rate), second = (int) rate;

    // frozen as the input stops (a frozen room takes no more input)
    auto frozen = makeReverb (rate);
    run (*frozen, input, stop);
    frozen->getParam (ReverbProcessor::freezeIndex)->setValueInUnits (1.0f);
    // No notification is delivered after freezing, so processing has to pick up the change itself.
    const auto held = run (*frozen, {}, 3 * second + window);
    // Compares half a second of tail after 1 s and after 3 s. The lower limit below is needed as
    // well, since two equally silent windows would pass this check alone.
    EXPECT_NEAR (rmsDb (held.data() + second, window), rmsDb (held.data() + 3 * second, window), 1.0);
    EXPECT_GT (rmsDb (held.data() + 3 * second, window), -40.0);

    auto open = makeReverb (rate);
    const auto out = run (*open, input, stop + 3 * second + window);
    // The open room is measured from the end of the input and again 3 s later, and has to lose at
    // least 30 dB.
    EXPECT_LE (rmsDb (out.data() + stop + 3 * second, window), rmsDb (out.data() + stop, window) - 30.0);
}

TEST_F (ReverbTest, TheFilterMembersSettingsAreSavedWithIt)
{
    ReverbProcessor source;
    source.filter.setFilterType (2);
    source.filter.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (500.0f);
    // Differs from the default size of 50, so a target that loaded nothing would fail.
    source.getParam (ReverbProcessor::sizeIndex)->setValueInUnits (80.0f);
    deliverParameterChanges();

    ReverbProcessor target;
    ASSERT_TRUE (loadStateInto (target, stateOf (source)));
    deliverParameterChanges();

    EXPECT_EQ (target.filter.getFilterType(), 2);
    EXPECT_NEAR (target.filter.getParam (AutoFilterProcessor::freqIndex)->getValueInUnits(), 500.0f, 0.5f);
    EXPECT_NEAR (target.getParam (ReverbProcessor::sizeIndex)->getValueInUnits(), 80.0f, 1.0e-3f);
}

TEST_F (ReverbTest, ANonFiniteBlockComesOutSilentAndLeavesNothingBehind)
{
    constexpr double rate = 44100.0;
    const auto input = sine (rate, 2.0);

    const auto levelAfter = [&] (bool poisoned) {
        auto p = makeReverb (rate);
        // 100 ms are 4410 samples, more than eight blocks, so bad samples kept in the pre-delay
        // would come out during the run that follows.
        p->getParam (ReverbProcessor::preDelayIndex)->setValueInUnits (100.0f);

        if (poisoned)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f);
            // One bad sample in the left channel is enough: the whole block must be silent in both
            // channels, including the valid 0.5 samples around it.
            buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
            juce::MidiBuffer midi;
            p->process (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    EXPECT_EQ (buffer.getSample (c, i), 0.0f);
        }

        const auto out = run (*p, input, (int) input.size());
        for (const auto v : out)
            EXPECT_TRUE (std::isfinite (v));
        return rmsDb (out.data(), (int) out.size());
    };

    // The same sine through a fresh reverb gives the reference. A room stuck in silence after the
    // bad block would fall short of it, although its output would be finite.
    EXPECT_NEAR (levelAfter (true), levelAfter (false), 0.5);
}
