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

    EffectSlotRig rig (c.effectId, c.rate, c.block);
    ASSERT_NE (rig.getEffect(), nullptr);

    EXPECT_TRUE (checkFactoryAndSlotAgree (rig));
    EXPECT_TRUE (checkLoudSineStaysBounded (rig));
    EXPECT_TRUE (checkSilenceStaysSilent (rig, row->tailSeconds));
    EXPECT_TRUE (checkRecoversFromNonFiniteInput (rig));
    EXPECT_TRUE (checkNoAllocationWhileRunning (rig));
    EXPECT_TRUE (checkStateRoundTrips (c.effectId, anotherEffectId (c.effectId)));
    EXPECT_TRUE (checkEditor (*rig.getEffect()));
}

INSTANTIATE_TEST_SUITE_P (Catalogue, BuiltInConformance, testing::ValuesIn (everySlotEffect()), caseName);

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
