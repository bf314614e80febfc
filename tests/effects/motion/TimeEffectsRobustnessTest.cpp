// The three bar-synced time effects at three rates and three block sizes: silence, non-finite input, the
// level against a 512-sample run, and no allocation on the audio thread once prepared.
#include "effects/motion/BarSyncedRig.h"
#include "effects/motion/delay/DelayProcessor.h"
#include "effects/motion/glitch/GlitchProcessor.h"
#include "effects/motion/stutter/StutterProcessor.h"
#include "framework/ParameterAutomator.h"
#include "platform/Clock.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

#include <limits>

using namespace rivetta::test;

namespace
{
enum class Effect
{
    glitch,
    delay,
    stutter
};

struct RobustnessCase
{
    Effect effect;
    double rate;
    int block;
};

const char* nameOf (Effect e)
{
    return e == Effect::glitch ? "Glitch" : e == Effect::delay ? "Delay"
                                                               : "Stutter";
}

void PrintTo (const RobustnessCase& c, std::ostream* os)
{
    *os << nameOf (c.effect) << " at " << c.rate << " Hz, blocks of " << c.block;
}

// Each effect set to do its work on a steady sine: glitches on two steps, a stutter that walks the bar.
std::unique_ptr<InternalPlugin> makeBusy (Effect e)
{
    if (e == Effect::glitch)
    {
        // Chance 1 makes the glitches on steps 2 and 9 certain, so two runs can be compared
        // without random differences.
        auto glitch = std::make_unique<GlitchProcessor>();
        glitch->chances.setChance (2, 1.0f);
        glitch->chances.setChance (9, 1.0f);
        glitch->getParam (GlitchProcessor::lengthIndex)->getValueObject()->setValue (0.0625f);
        glitch->getParam (GlitchProcessor::repeatsIndex)->getValueObject()->setValue (4.0f);
        return glitch;
    }

    // The delay is used with its default settings.
    if (e == Effect::delay)
        return std::make_unique<DelayProcessor>();

    auto stutter = std::make_unique<StutterProcessor>();
    stutter->getParam (StutterProcessor::grainMoveIndex)->getValueObject()->setValue (1.0f);
    return stutter;
}

// The time parameter the table moves every block.
int timeIndexOf (Effect e)
{
    // The glitch and stutter indices come from different classes; the casts give the conditional
    // one common type.
    return e == Effect::glitch  ? (int) GlitchProcessor::lengthIndex
           : e == Effect::delay ? DelayProcessor::indexOf (0, DelayProcessor::timeParam)
                                : (int) StutterProcessor::grainLengthIndex;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// The fixed 44100 does not follow the case's rate: at 96000 the 440 Hz tone comes out near 958 Hz.
// Comparisons are unaffected, since both sides run at the same rate and get the same samples.
const BarSyncedRig::Generator sine = [] (int c, juce::int64 i) { return sineAt (c == 0 ? 440.0 : 660.0, 44100.0, i, 0.3f); };

std::vector<RobustnessCase> everyCase()
{
    // Three effects at three rates and three block sizes make 27 cases.
    std::vector<RobustnessCase> cases;
    for (const auto e : { Effect::glitch, Effect::delay, Effect::stutter })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ e, rate, block });
    return cases;
}

std::string caseName (const testing::TestParamInfo<RobustnessCase>& info)
{
    return std::string (nameOf (info.param.effect)) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}

class TimeEffectsRobustness : public DataRootTest, public testing::WithParamInterface<RobustnessCase>
{
protected:
    // As a fixture member, this holds the injected time from before the test body until after it,
    // so real time passing during a slow run cannot change the result.
    Clock::ScopedInjectedTime frozen { 1000000 };
};
} // namespace

TEST_P (TimeEffectsRobustness, SilenceAndNonFiniteInputStayClean)
{
    const auto& c = GetParam();

    {
        auto effect = makeBusy (c.effect);
        BarSyncedRig rig (*effect, c.rate, c.block);

        // Covers at least half a bar; the added one makes up for the remainder of the division and
        // guarantees a block even when one block is longer than that.
        for (int b = 0; b < rig.samplesPerBar() / 2 / c.block + 1; ++b)
        {
            const auto& out = rig.runBlock ({});
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.block; ++i)
                    ASSERT_EQ (out.getSample (ch, i), 0.0f) << "block " << b;
        }

        // the frame's input guard
        const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        EXPECT_TRUE (allFinite (rig.runBlock ([&] (int, juce::int64 i) { return i % 2 == 0 ? nan : inf; })));
    }

    // fed to process itself, then a sine: finite from the next block on, also a bar and two bars later
    auto clean = makeBusy (c.effect);
    // Two separately built effects with equal settings, so any lasting difference in level comes
    // from the bad block.
    auto poisoned = makeBusy (c.effect);
    BarSyncedRig cleanRig (*clean, c.rate, c.block);
    BarSyncedRig rig (*poisoned, c.rate, c.block);

    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Every third sample is NaN and the rest are infinities of opposite sign in the two channels.
    // This block's output is not checked, only what follows it.
    rig.runBlock ([&] (int ch, juce::int64 i) { return i % 3 == 0 ? nan : (ch == 0 ? inf : -inf); }, false);
    // Keeps the clean run in step, one block in, so both meet the same bar positions from here on.
    cleanRig.runBlock (sine, false);

    const auto total = (juce::int64) (2.0 * rig.samplesPerBar() + 0.5 * c.rate);
    std::vector<float> a, b;

    // Both rigs advance by one block per pass, so the one position stands for both. Finiteness is
    // checked on both channels, while the level uses channel 0.
    while (rig.position < total)
    {
        const auto& out = rig.runBlock (sine);
        ASSERT_TRUE (allFinite (out)) << "at sample " << rig.position;
        a.insert (a.end(), out.getReadPointer (0), out.getReadPointer (0) + c.block);
        const auto& ref = cleanRig.runBlock (sine);
        b.insert (b.end(), ref.getReadPointer (0), ref.getReadPointer (0) + c.block);
    }

    // The vectors start after the first block, so the offset counts from there. At 48000 the
    // window is 24000 samples from index 57600, well past the bad block.
    const auto from = (size_t) (1.2 * c.rate), span = (size_t) (0.5 * c.rate);
    // Equal levels give a ratio of 1, or 0 dB; the tolerance of 0.5 dB is about 6 percent in
    // amplitude.
    EXPECT_NEAR (toDb (rmsOf (a, from, span) / rmsOf (b, from, span)), 0.0, 0.5);
}

TEST_P (TimeEffectsRobustness, BlockSizeLeavesTheLevelAlone)
{
    const auto& c = GetParam();
    const auto seconds = 2.5;

    // Builds a new effect and rig on every call, so neither run inherits state from the other. At
    // 48000 the level is taken from samples 96000 up to 120000, after two seconds to settle.
    const auto levelOfLastHalfSecond = [&] (int block) {
        auto effect = makeBusy (c.effect);
        BarSyncedRig rig (*effect, c.rate, block);
        const auto out = rig.render ((juce::int64) (seconds * c.rate), sine);
        const auto span = (size_t) (0.5 * c.rate);
        const auto end = (size_t) (seconds * c.rate);
        return rmsOf (out[0], end - span, span);
    };

    EXPECT_NEAR (toDb (levelOfLastHalfSecond (c.block) / levelOfLastHalfSecond (512)), 0.0, 0.5);
}

TEST_P (TimeEffectsRobustness, ProcessingAllocatesNothingOncePrepared)
{
    const auto& c = GetParam();
    auto effect = makeBusy (c.effect);
    BarSyncedRig rig (*effect, c.rate, c.block);
    rig.runBlock (sine);

    auto* time = effect->getParam (timeIndexOf (c.effect));
    const auto range = time->getCurrentRange();
    // A quarter of a second, within limits: at 44100, one-sample blocks are capped at 4000, blocks
    // of 17 give 648, and blocks of 4096 would give only two and are raised to 64.
    const auto blocks = juce::jlimit (64, 4000, (int) (0.25 * c.rate) / c.block);

    struct Phase
    {
        bool moveTime, automate;
    };

    // Steady, moved by hand, then automated; the two kinds of movement are not combined. All
    // phases use the same effect, so each starts from the state the last one left.
    for (const auto& phase : { Phase { false, false }, Phase { true, false }, Phase { false, true } })
    {
        // Set before both rounds, so creating the automator and its first active block stay out of
        // the round that is judged.
        time->getOrCreateAutomator()->setActive (phase.automate);

        // the first round may grow the message queue the parameter notices wait in; the second repeats it
        for (int round = 0; round < 2; ++round)
        {
            long allocations = 0;

            for (int b = 0; b < blocks; ++b)
            {
                // Steps through seven evenly spaced values from one end of the range to the other;
                // remainder 3 is the midpoint.
                if (phase.moveTime)
                    time->getValueObject()->setValue (range.start + (range.end - range.start) * (float) (b % 7) / 6.0f);

                // Opened after the move, so setting the value is not counted. It covers the rig's
                // whole runBlock, so generating the input must not allocate either.
                const AllocationCounter::ScopedCount counter;
                rig.runBlock (sine);
                allocations += counter.count();
            }

            if (round == 1)
                EXPECT_EQ (allocations, 0) << "moving " << phase.moveTime << ", automated " << phase.automate;
        }
    }

    time->getOrCreateAutomator()->setActive (false);
}

INSTANTIATE_TEST_SUITE_P (TimeEffects, TimeEffectsRobustness, testing::ValuesIn (everyCase()), caseName);
