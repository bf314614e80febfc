/*
 * Checks how the frame around an effect's process call treats mix, enable, node volume and bad
 * input, using a processor that doubles its samples. Wet is then twice dry, so a single output
 * sample tells how much of each was used. Registering the processor in a member list marks it as a
 * member and changes the rule from no mixing to mixing by its own controls.
 */
#include "effects/tone/MemberEffects.h"

#include "support/FakePlayHead.h"
#include "support/ProcessorTestSupport.h"

#include <cmath>
#include <limits>

using namespace rivetta::test;

namespace
{
// Doubles every sample, so wet and dry are told apart by level.
struct Doubler : public TestProcessor
{
    Doubler()
    {
        onProcess = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.applyGain (2.0f); };
    }
};

// The input is refilled for each block, so the doubling does not build up. The last block is
// returned, and the callers read it after the earlier ones have let a changed parameter settle.
// With zero blocks the buffer comes back empty.
juce::AudioBuffer<float> runBlocks (InternalPlugin& p, float input, int blocks = 3)
{
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        buffer = constantBuffer (input, 256);
        p.processBlock (buffer, midi);
    }

    return buffer;
}
} // namespace

class EffectFrameRuleTest : public ProcessorTest
{
protected:
    // Construction is finished before the play head and the preparation. The first test adds its
    // processor to the list before calling this.
    void prepare (InternalPlugin& p)
    {
        p.finishConstruction();
        p.setPlayHead (&head);
        p.prepareToPlay (44100.0, 256);
    }

    FakePlayHead head { 120.0, 0.0 };
};

TEST_F (EffectFrameRuleTest, AMemberIsMixedByItsOwnMixAndEnabledWithoutNodeGains)
{
    Doubler member;
    MemberEffects members;
    members.add (member);
    EXPECT_TRUE (member.isMemberEffect);
    prepare (member);
    member.node.volume->setValueInUnits (-20.0f); // the node is the owner's business, not the member's

    EXPECT_FLOAT_EQ (runBlocks (member, 0.25f).getSample (0, 255), 0.5f);

    member.mixParam.setValueInUnits (50.0f);
    // Half dry and half wet: 0.5 * 0.25 + 0.5 * 0.5 = 0.375.
    EXPECT_FLOAT_EQ (runBlocks (member, 0.25f).getSample (1, 255), 0.375f);

    member.enabledParam.setValueInUnits (0.0f);
    EXPECT_FLOAT_EQ (runBlocks (member, 0.25f).getSample (0, 255), 0.25f);

    // one that mixes in process is taken whole while it is on, and dry while it is off
    member.mixesInProcess = true;
    // The mix is still at 50 here, yet 0.5 is expected rather than 0.375: the frame must not blend
    // a second time.
    member.enabledParam.setValueInUnits (1.0f);
    EXPECT_FLOAT_EQ (runBlocks (member, 0.25f).getSample (0, 255), 0.5f);
    member.enabledParam.setValueInUnits (0.0f);
    EXPECT_FLOAT_EQ (runBlocks (member, 0.25f).getSample (0, 255), 0.25f);
}

TEST_F (EffectFrameRuleTest, ABareProcessorIsNotMixedAndGetsNoNonFiniteInput)
{
    Doubler bare;
    prepare (bare);
    // A mix of zero would give the dry 0.25 if it were applied; the doubled 0.5 shows that it is
    // not.
    bare.mixParam.setValueInUnits (0.0f);
    EXPECT_FLOAT_EQ (runBlocks (bare, 0.25f).getSample (0, 255), 0.5f);

    juce::AudioBuffer<float> buffer (2, 8);
    const float in[] = { 0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -0.2f, 25.0f, 0.0f, 1.0e-20f };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            buffer.setSample (c, i, in[i]);

    juce::MidiBuffer midi;
    bare.processBlock (buffer, midi);

    // NaN and both infinities come out as zero, while finite values are doubled untouched,
    // including the large 25 and the tiny 1e-20, so there is neither clipping nor flushing.
    const float expected[] = { 0.2f, 0.0f, 0.0f, 0.0f, -0.4f, 50.0f, 0.0f, 2.0e-20f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), expected[i]) << i;
}
