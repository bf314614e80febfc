/*
 * Drives a ParameterAutomator block by block and watches the parameter it moves. The fixture fixes
 * the tempo and the base value, then helpers call tick and sample getValueInUnits after each
 * block, so timing is known only to the nearest block. The state tests send settings through a
 * juce::ValueTree, first into another parameter's automator and then with damaged input. The last
 * test ticks from separate threads while the test thread changes and reloads the same automator.
 */
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "framework/ParameterAutomator.h"
#include "support/TempDataRoot.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace rivetta::test;

namespace
{
class ParameterAutomatorTest : public DataRootTest
{
protected:
    ParameterAutomatorTest()
    {
        // The context comes from a shared accessor and one test changes the tempo, so each fixture
        // sets it again.
        shared->playHead.setBpm (120.0f);
        target.setValueInUnits (0.5f);
        automator = target.getOrCreateAutomator();
    }

    // Runs blocks until the value has crossed 0.5 upwards cycles + 1 times; answers the mean period
    // in samples, or -1 when it never got there.
    double measurePeriod (int blockSize, int cycles, juce::AudioPlayHead* playHead, int maxBlocks = 100000)
    {
        // Starting from the present value lets a second call in the same test continue wherever
        // the oscillator stands.
        float previous = target.getValueInUnits();
        std::int64_t samples = 0, first = -1, last = -1;
        int crossings = 0;

        for (int b = 0; b < maxBlocks && crossings <= cycles; ++b)
        {
            automator->tick (blockSize, playHead);
            samples += blockSize;
            const auto v = target.getValueInUnits();

            // Only the upward pass counts, which happens once per cycle; counting both directions
            // would halve the result.
            if (previous < 0.5f && v >= 0.5f)
            {
                if (first < 0)
                    first = samples;
                last = samples;
                ++crossings;
            }
            previous = v;
        }

        // N periods lie between N + 1 crossings. With cycles = 2 the loop ends at the third
        // crossing and the distance from the first is divided by 2. The stretch before the first
        // crossing is a partial cycle and is left out.
        return crossings > cycles ? (double) (last - first) / cycles : -1.0;
    }

    std::pair<float, float> rangeOverBlocks (int blocks, int blockSize)
    {
        // Both start outside the parameter's 0 to 1 range, on the far side, so the first block
        // replaces them.
        float lo = 2.0f, hi = -1.0f;
        for (int b = 0; b < blocks; ++b)
        {
            automator->tick (blockSize, &shared->playHead);
            lo = juce::jmin (lo, target.getValueInUnits());
            hi = juce::jmax (hi, target.getValueInUnits());
        }
        return { lo, hi };
    }

    // Members are built in this order and destroyed in reverse, so the context outlives the
    // parameter that is ticked with its play head.
    std::shared_ptr<EngineContext> shared = EngineContext::getShared();
    MidiParam target { "Cutoff", { 0.0f, 1.0f } };
    ParameterAutomator* automator = nullptr;
};
} // namespace

TEST_F (ParameterAutomatorTest, RateInMeasuresFollowsTheTempo)
{
    automator->getDepth()->setValue (100.0f);
    automator->setActive (true);
    EXPECT_TRUE (target.isAutomationRunning());

    // one measure at 120 BPM in 4/4 is two seconds
    EXPECT_NEAR (measurePeriod (64, 2, &shared->playHead), 88200.0, 128.0);

    // A 64th of the two-second measure is 1/32 s, or about 1378 samples at 44100 Hz. Blocks of 16
    // keep the measuring error small against so short a period.
    automator->getRate()->setValue (1.0f / 64.0f); // 32 Hz
    EXPECT_NEAR (measurePeriod (16, 8, &shared->playHead), 44100.0 / 32.0, 16.0);

    // the host's tempo halves between blocks: the next blocks run at half the rate
    automator->getRate()->setValue (1.0f);
    shared->playHead.setBpm (60.0f);
    // A measure now lasts four seconds: 4 x 44100 = 176400 samples, which is 0.25 Hz.
    EXPECT_NEAR (measurePeriod (64, 1, &shared->playHead), 176400.0, 256.0);
    EXPECT_NEAR (automator->getFrequency(), 0.25f, 1.0e-4);

    // switched to plain mode the rate is a frequency in Hz
    automator->getRate()->setBeatQuantisation (0);
    automator->getRate()->setValue (2.0f);
    EXPECT_NEAR (measurePeriod (64, 2, &shared->playHead), 22050.0, 64.0);
}

TEST_F (ParameterAutomatorTest, DepthScalesTheSwingAroundTheBase)
{
    automator->setActive (true);
    automator->getRate()->setValue (1.0f / 16.0f); // 8 Hz: one cycle in about 345 blocks of 16

    automator->getDepth()->setValue (0.0f);
    // 200 blocks of 64 are 12800 samples, more than two cycles at 8 Hz, so a swing could not be
    // missed by chance.
    auto [lo0, hi0] = rangeOverBlocks (200, 64);
    EXPECT_FLOAT_EQ (lo0, 0.5f);
    EXPECT_FLOAT_EQ (hi0, 0.5f);

    automator->getDepth()->setValue (100.0f);
    auto [lo, hi] = rangeOverBlocks (1000, 16);
    EXPECT_LE (lo, 0.01f);
    EXPECT_GE (hi, 0.99f);

    automator->setBaseValue (0.9f);
    EXPECT_FLOAT_EQ (target.getValue(), 0.9f); // the host sees the base while it runs
    // Full depth swings by 0.5 to each side: 0.9 - 0.5 gives 0.4 at the bottom, while the top of
    // 1.4 is held at 1.0.
    auto [loHigh, hiHigh] = rangeOverBlocks (1000, 16);
    EXPECT_EQ (hiHigh, 1.0f);
    EXPECT_NEAR (loHigh, 0.4f, 0.02f);

    // a user change while running moves the base, not the value
    target.setValueInUnits (0.3f);
    EXPECT_NEAR (automator->getBaseValue(), 0.3f, 1.0e-6);
}

TEST_F (ParameterAutomatorTest, StateRoundTripAndSafeLoading)
{
    automator->getSkew()->setValue (25.0f);
    automator->getPhase()->setValue (90.0f);
    automator->setBaseValue (0.7f);
    automator->setActive (true);

    juce::ValueTree saved ("Automator");
    automator->saveState (saved);
    ASSERT_GE (saved.getNumProperties(), 13);
    // The order of the first four properties is part of the saved form, not only their names.
    EXPECT_EQ (saved.getPropertyName (0).toString(), "baseValue");
    EXPECT_EQ (saved.getPropertyName (1).toString(), "enabled");
    EXPECT_EQ (saved.getPropertyName (2).toString(), "phase");
    EXPECT_EQ (saved.getPropertyName (3).toString(), "waveType");
    EXPECT_NEAR ((double) saved["skew"], 0.25, 1.0e-6);
    EXPECT_TRUE ((bool) saved["enabled"]);

    // A fresh parameter has its own automator, so the values checked below can only have come
    // through the tree.
    MidiParam other ("Other", { 0.0f, 1.0f });
    auto* loaded = other.getOrCreateAutomator();
    loaded->loadState (saved);
    EXPECT_TRUE (loaded->isRunning());
    // The skew control counts in percent while the oscillator and the saved tree hold a fraction:
    // 25 on the control is 0.25 in both others.
    EXPECT_NEAR (loaded->getSkew()->getValue(), 25.0f, 1.0e-4);
    EXPECT_NEAR (loaded->getOscillator().skew, 0.25f, 1.0e-6);
    EXPECT_NEAR (loaded->getPhase()->getValue(), 90.0f, 1.0e-4);
    EXPECT_NEAR (loaded->getBaseValue(), 0.7f, 1.0e-6);

    struct Case
    {
        juce::var baseValue;
        float expected;
    };
    // The load above left the base at 0.7, so the 0.5 expected for a missing value is a fallback
    // and not a leftover. NaN takes the same fallback; numbers out of range are clamped to the
    // nearer end.
    const Case cases[] = { { juce::var(), 0.5f },
                           { std::numeric_limits<double>::quiet_NaN(), 0.5f },
                           { 1.7, 1.0f },
                           { -3.0, 0.0f } };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("Automator");
        if (! c.baseValue.isVoid())
            tree.setProperty ("baseValue", c.baseValue, nullptr);
        tree.setProperty ("phase", 900.0, nullptr);
        tree.setProperty ("skew", std::numeric_limits<double>::quiet_NaN(), nullptr);

        // No "enabled" property is present, so a running automator is stopped. The phase of 900 is
        // clamped to 180, and the NaN skew becomes 0 instead of keeping the earlier 25.
        loaded->loadState (tree);
        EXPECT_FLOAT_EQ (loaded->getBaseValue(), c.expected) << c.baseValue.toString();
        EXPECT_FALSE (loaded->isRunning());
        EXPECT_FLOAT_EQ (loaded->getPhase()->getValue(), 180.0f);
        EXPECT_FLOAT_EQ (loaded->getSkew()->getValue(), 0.0f);
    }
}

TEST_F (ParameterAutomatorTest, LoadsAndScreenChangesBesideTheTickingAudioThreadLandWhole)
{
    automator->getDepth()->setValue (100.0f);
    automator->setActive (true);

    juce::ValueTree saved ("Automator");
    automator->getSkew()->setValue (40.0f);
    automator->saveState (saved);
    // Changed in the tree only, so the final check can tell a loaded wave type from the
    // automator's own.
    saved.setProperty ("waveType", (int) WaveOscillator::triangle, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> outside { 0 }, blocks { 0 };
    std::thread audio ([&] {
        while (! stop.load())
        {
            if (target.isAutomationRunning())
                target.getAutomator()->tick (64, &shared->playHead);
            // Read on the ticking thread after each block, where a half-applied change would show
            // up as a value out of range or not finite.
            const auto v = target.getValueInUnits();
            outside += (v < 0.0f || v > 1.0f || ! std::isfinite (v)) ? 1 : 0;
            ++blocks;
        }
    });

    // a second parameter's oscillator made while the audio thread already looks for it
    MidiParam late ("Late", { 0.0f, 1.0f });
    std::thread lateAudio ([&] {
        while (! stop.load())
            if (late.isAutomationRunning())
                late.getAutomator()->tick (64, &shared->playHead);
    });

    // Each pass moves wave type, skew and phase away from the saved state and then loads it again,
    // so whatever i was last, the loop ends on triangle and a skew of 0.4.
    for (int i = 0; i < 300; ++i)
    {
        automator->setWaveType (i % 6);
        automator->getSkew()->setValue ((float) (i % 100));
        automator->getPhase()->setValue ((float) (i % 360) - 180.0f);
        automator->loadState (saved);
        juce::ValueTree probe ("Automator");
        automator->saveState (probe);
        if (i == 10)
            late.getOrCreateAutomator()->loadState (saved);
    }

    // The 300 passes may finish before the audio thread has done much; at least 100 blocks have to
    // run for the count of bad values to mean anything.
    while (blocks.load() < 100)
        std::this_thread::yield();
    stop = true;
    audio.join();
    lateAudio.join();

    EXPECT_EQ (outside.load(), 0);
    EXPECT_EQ (automator->getOscillator().getWaveType(), (int) WaveOscillator::triangle);
    EXPECT_NEAR (automator->getOscillator().skew, 0.4f, 1.0e-6);
    EXPECT_TRUE (late.isAutomationRunning());
}
