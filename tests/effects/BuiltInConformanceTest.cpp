// Every built-in effect that can stand in a slot, at three rates and four block sizes, through the real
// slot path of the wired program: the checks of support/EffectConformance.h, and its editor.
#include "support/EffectConformance.h"
#include "support/ProcessorTestSupport.h"

#include <vector>

using namespace rivetta::test;

namespace
{
struct ConformanceCase
{
    int effectId;
    double rate;
    int block;
};

void PrintTo (const ConformanceCase& c, std::ostream* os)
{
    *os << getEffectProcessorName (c.effectId) << " at " << c.rate << " Hz, blocks of " << c.block;
}

std::vector<ConformanceCase> everySlotEffect()
{
    std::vector<ConformanceCase> cases;

    for (const auto& row : BuiltInCatalogue::getRows())
        if (row.slotEffect && row.create != nullptr)
            for (const double rate : { 44100.0, 48000.0, 96000.0 })
                for (const int block : { 1, 17, 512, 4096 })
                    cases.push_back ({ row.id, rate, block });

    return cases;
}

std::string caseName (const testing::TestParamInfo<ConformanceCase>& info)
{
    const auto name = makeIdentifierText (getEffectProcessorName (info.param.effectId));
    return (name + "_" + juce::String ((int) info.param.rate) + "_" + juce::String (info.param.block)).toStdString();
}

// A factory effect other than this one, for the foreign-state check.
int anotherEffectId (int id) { return id == 40 ? 37 : 40; }

testing::AssertionResult checkEditor (InternalPlugin& effect)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (effect.createEditor());

    if (editor == nullptr)
        return testing::AssertionFailure() << "no editor";
    if (editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return testing::AssertionFailure() << "an editor of " << editor->getWidth() << " x " << editor->getHeight();

    return testing::AssertionSuccess();
}

// Effects that each break one rule; the suite's checks must notice.
class AllocatingEffect : public TestProcessor
{
public:
    AllocatingEffect() : TestProcessor (1, "Allocating") { effectId = 1; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { history.push_back (std::make_unique<float> (0.0f)); }
    std::vector<std::unique_ptr<float>> history;
};

class NaNKeepingEffect : public TestProcessor
{
public:
    NaNKeepingEffect() : TestProcessor (1, "NaN Keeping") { effectId = 3; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                memory = 0.5f * memory + buffer.getSample (c, i);
                buffer.setSample (c, i, 0.1f * memory);
            }
    }
    float memory = 0.0f;
};

// Saves a value of its own that it never reads back.
class StateLosingEffect : public TestProcessor
{
public:
    StateLosingEffect() : TestProcessor (1, "State Losing") { effectId = 6; }
    void saveExtraState (juce::ValueTree tree) override { tree.setProperty ("serial", serial, nullptr); }

    static inline int made = 0;
    const int serial = ++made;
};
} // namespace

class BuiltInConformance : public DataRootTest, public testing::WithParamInterface<ConformanceCase>
{
};

TEST_P (BuiltInConformance, BehavesInASlot)
{
    const auto& c = GetParam();
    const auto* row = BuiltInCatalogue::find (c.effectId);
    ASSERT_NE (row, nullptr);

    EffectSlotRig rig (c.effectId, c.rate, c.block, true);
    ASSERT_NE (rig.getEffect(), nullptr);
    ASSERT_TRUE (rig.workingSettingsApplied);

    EXPECT_TRUE (checkFactoryAndSlotAgree (rig));
    EXPECT_TRUE (checkLoudSineStaysBounded (rig));
    // at its working settings an effect may say of a longer tail than the catalogue's own
    EXPECT_TRUE (checkSilenceStaysSilent (rig, juce::jmax (row->tailSeconds, rig.getEffect()->getTailLengthSeconds())));
    EXPECT_TRUE (checkRecoversFromNonFiniteInput (rig));
    EXPECT_TRUE (checkNoAllocationWhileRunning (rig));
    EXPECT_TRUE (checkStateRoundTrips (c.effectId, anotherEffectId (c.effectId)));
    EXPECT_TRUE (checkEditor (*rig.getEffect()));
}

INSTANTIATE_TEST_SUITE_P (Catalogue, BuiltInConformance, testing::ValuesIn (everySlotEffect()), caseName);

namespace
{
// One second of noise through a row at its working settings: how far the output lies from the input, in dB
// of the input's energy.
double differenceFromInput (int effectId)
{
    EffectSlotRig rig (effectId, 44100.0, 512, true);

    if (rig.getEffect() == nullptr || ! rig.workingSettingsApplied)
        return 0.0;

    juce::Random random (effectId);
    const auto length = (int) rig.rate;
    juce::AudioBuffer<float> noise (2, length + rig.block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    double difference = 0.0, energy = 0.0;

    for (int start = 0; start < length; start += rig.block)
    {
        const auto& out = rig.run ([&noise] (int c, juce::int64 i) { return noise.getSample (c, (int) i); });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rig.block; ++i)
            {
                const auto x = (double) noise.getSample (c, start + i), d = (double) out.getSample (c, i) - x;
                difference += d * d;
                energy += x * x;
            }
    }

    return 10.0 * std::log10 (juce::jmax (1.0e-30, difference) / energy);
}
} // namespace

class BuiltInWorkingSettings : public DataRootTest
{
};

// No row runs at settings where it does nothing; the rows whose work is an analysis or a modulation for
// others pass their audio through untouched.
TEST_F (BuiltInWorkingSettings, EveryRowChangesWhatItIsGiven)
{
    for (const auto& row : BuiltInCatalogue::getRows())
    {
        if (! row.slotEffect || row.create == nullptr)
            continue;

        const auto* settings = findWorkingSettings (row.id);
        const auto dB = differenceFromInput (row.id);

        if (settings != nullptr && settings->passesAudioUnchanged)
            EXPECT_LT (dB, -100.0) << row.processorName << " is meant to pass its audio through";
        else
            EXPECT_GT (dB, -60.0) << row.processorName << " does (almost) nothing at its working settings";
    }
}

class BuiltInConformanceChecks : public DataRootTest
{
protected:
    void TearDown() override
    {
        for (const int id : { 1, 3, 6 })
            unregisterInternalPluginType (id);
    }
};

TEST_F (BuiltInConformanceChecks, EachBrokenEffectFailsTheCheckItBreaks)
{
    ASSERT_TRUE (registerInternalPluginType (1, [] { return std::make_unique<AllocatingEffect>(); }));
    ASSERT_TRUE (registerInternalPluginType (3, [] { return std::make_unique<NaNKeepingEffect>(); }));
    ASSERT_TRUE (registerInternalPluginType (6, [] { return std::make_unique<StateLosingEffect>(); }));

    {
        EffectSlotRig rig (1, 44100.0, 512);
        ASSERT_NE (dynamic_cast<AllocatingEffect*> (rig.getEffect()), nullptr);
        EXPECT_TRUE (checkLoudSineStaysBounded (rig));
        EXPECT_FALSE (checkNoAllocationWhileRunning (rig));
    }
    {
        EffectSlotRig rig (3, 44100.0, 512);
        ASSERT_NE (dynamic_cast<NaNKeepingEffect*> (rig.getEffect()), nullptr);
        EXPECT_TRUE (checkLoudSineStaysBounded (rig));
        EXPECT_TRUE (checkNoAllocationWhileRunning (rig));
        EXPECT_FALSE (checkRecoversFromNonFiniteInput (rig));
    }

    EXPECT_FALSE (checkStateRoundTrips (6, 40));
    EXPECT_TRUE (checkStateRoundTrips (40, 6));
}
