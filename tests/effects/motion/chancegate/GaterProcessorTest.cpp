/*
 * Drives a sixteen-step chance gate with a sine and a simulated transport, and reads the result as
 * one gain figure per block. The fixture keeps a running sample position, so successive runBlocks
 * calls continue one timeline and a test can change chances or parameters between them. Chances of
 * 0 and 1 are used wherever a gate is expected to stay shut or to open, which keeps the outcomes
 * free of randomness.
 */
#include "effects/motion/chancegate/GaterProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
// At 120 bpm a sixteenth lasts 0.125 s, or 5512.5 samples: about 10.77 blocks, so step boundaries
// fall inside blocks.
constexpr double samplesPerSixteenth = rate * 0.125; // 120 bpm

class ChanceGateTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        DataRootTest::SetUp();
        prepareEffect (gate, head, rate, block);
    }

    void setAllChances (float chance)
    {
        for (int s = 0; s < 16; ++s)
            gate.chances.setChance (s, chance);
    }

    // Runs blocks of a 1 kHz sine (amplitude 0.5) with the shared transport at 120 bpm; answers the gain
    // of every block in dB.
    std::vector<double> runBlocks (int count, bool playing = true)
    {
        std::vector<double> gains;
        juce::AudioBuffer<float> b (2, block);
        juce::MidiBuffer midi;
        auto shared = EngineContext::getShared();

        // A stopped transport leaves the position where it is, so a later playing run resumes from
        // the same sample.
        for (int k = 0; k < count; ++k, position += playing ? block : 0)
        {
            // The play head takes quarter notes, and 120 bpm is two of them per second. The shared
            // copy has to be refreshed before each processBlock so that the gate sees the position
            // of the block it is about to process.
            transport.set (120.0, (double) position / rate * 2.0, playing);
            shared->playHead.copyPositionFrom (&transport);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (position + i) / rate));

            gate.processBlock (b, midi);
            // Subtracting the RMS of a sine of amplitude 0.5 makes 0 dB mean unity gain.
            gains.push_back (rmsDb (b.getReadPointer (0), block) - toDb (0.5 / std::sqrt (2.0)));
        }
        return gains;
    }

    FakePlayHead head { 120.0, 0.0 }, transport { 120.0, 0.0 };
    GaterProcessor gate;
    juce::int64 position = 0;
};
} // namespace

TEST_F (ChanceGateTest, ANewOneHasItsTwoEntriesAndTheVolumeMapping)
{
    auto made = createInternalPlugin (GaterProcessor::id);
    ASSERT_NE (dynamic_cast<GaterProcessor*> (made.get()), nullptr);
    EXPECT_EQ (made->getName(), "Chance Gate");
    ASSERT_EQ (made->getNumParams(), 2);
    EXPECT_EQ (made->getParam (0)->getName (100), "Attack");
    EXPECT_NEAR (made->getParam (0)->getValueInUnits(), 0.1f, 1.0e-4f);
    EXPECT_EQ (made->getParam (1)->getName (100), "Release");
    EXPECT_NEAR (made->getParam (1)->getValueInUnits(), 50.0f, 1.0e-3f);
    EXPECT_FALSE (dynamic_cast<GaterProcessor&> (*made).envelope.decayEnabled);

    auto& volume = *gate.node.volume;
    for (const auto& [level, db] : { std::pair { 1.0f, 6.0f }, { 0.5f, -7.68f }, { 0.0f, -80.0f } })
    {
        volume.setNormalisedValue (level, false, 0.0);
        EXPECT_NEAR (volume.getValueInUnits(), db, 0.01f) << level;
    }
}

TEST_F (ChanceGateTest, ClosedChancesKeepItClosedAndCertainOnesOpenEverySixteenth)
{
    auto closed = runBlocks (200);
    // The measured gain sits 3 dB under the volume parameter at both ends: -80 becomes -83 here,
    // and +6 becomes 3 below.
    for (size_t k = 4; k < closed.size(); ++k)
        EXPECT_NEAR (closed[k], -83.0, 0.5) << k;

    // from the next sixteenth on (the current one keeps its closed gate)
    setAllChances (1.0f);
    auto open = runBlocks (200);
    // The first 200 blocks end at sample 102400, and the next sixteenth starts at 104737.5, about
    // 4.6 blocks later. Eight blocks leave room for that wait and the short attack.
    for (size_t k = 8; k < open.size(); ++k)
        EXPECT_NEAR (open[k], 3.0, 0.1) << k;
}

TEST_F (ChanceGateTest, ASlowAttackRestartsFromSilenceInEveryFiredSixteenth)
{
    setAllChances (1.0f);
    // 100 ms is 4410 samples of the 5512.5 in a sixteenth, so the envelope nearly fills the step
    // and still reaches its top before the next one.
    gate.getParam (GaterProcessor::attackIndex)->setValueInUnits (100.0f);
    const auto gains = runBlocks (300);

    int checked = 0;
    for (int s = 1; (s + 1) * samplesPerSixteenth < 300 * block; ++s)
    {
        // Only blocks lying wholly inside the sixteenth count. For s = 1 it spans samples 5512.5
        // to 11025, which gives blocks 11 to 20.
        const auto first = (int) std::ceil (s * samplesPerSixteenth / block);
        const auto last = (int) std::floor ((s + 1) * samplesPerSixteenth / block) - 1;
        const auto peak = *std::max_element (gains.begin() + first, gains.begin() + last + 1);
        const auto dip = *std::min_element (gains.begin() + first, gains.begin() + first + 3);
        EXPECT_LT (dip, peak - 20.0) << "sixteenth " << s;
        EXPECT_GT (gains[(size_t) last], peak - 1.0) << "sixteenth " << s;
        ++checked;
    }
    // 300 blocks hold 26 complete sixteenths after the first; this guards against a loop that
    // checks nothing.
    EXPECT_GT (checked, 20);
}

TEST_F (ChanceGateTest, TheFirstBlockEvaluatesItsStepAndAStoppedTransportHoldsTheGate)
{
    gate.chances.setChance (0, 1.0f);
    runBlocks (1);
    EXPECT_EQ (gate.chances.getLastFiredStep(), 0);
    EXPECT_NEAR (gate.node.volume->getValueInUnits(), 6.0f, 1.0e-3f);

    // stopped: no step changes, even where the position says otherwise
    transport.set (120.0, 3.0, false);
    EngineContext::getShared()->playHead.copyPositionFrom (&transport);
    runBlocks (50, false);
    EXPECT_NEAR (gate.node.volume->getValueInUnits(), 6.0f, 1.0e-3f);
    EXPECT_EQ (gate.envelope.state, ADSR_Generator::sustain);

    // playing again into steps of chance 0 closes it
    runBlocks (30);
    EXPECT_LT (gate.node.volume->getValueInUnits(), -79.0f);
}

TEST_F (ChanceGateTest, ChancesSurviveSaveAndLoadAndTheMixStaysFull)
{
    for (int s = 0; s < 16; ++s)
        gate.chances.setChance (s, (float) s / 16.0f);

    gate.mixParam.setNormalisedValue (0.3f, false, 0.0);
    runBlocks (1);
    // One processed block is enough to put the mix back to full, whatever was set before.
    EXPECT_EQ (gate.mixParam.getNormalisedValue(), 1.0f);

    juce::ValueTree extra ("extra");
    gate.saveExtraState (extra);
    EXPECT_FLOAT_EQ ((float) extra.getProperty ("prob15"), 15.0f / 16.0f);

    GaterProcessor loaded;
    ASSERT_TRUE (loadStateInto (loaded, stateOf (gate)));
    // Multiples of 1/16 are exact in a float, so a difference here would come from saving or
    // loading, not from rounding.
    for (int s = 0; s < 16; ++s)
        EXPECT_FLOAT_EQ (loaded.chances.getChance (s), (float) s / 16.0f) << s;
}
