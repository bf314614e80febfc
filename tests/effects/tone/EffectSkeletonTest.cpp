/*
 * Checks what the shared effect skeleton provides to an owner effect that holds one member effect:
 * stereo buses, parameters declared from rows, wrapper entries for the member's parameters, and
 * the forwarding of preparation, play head, state and audio. The wrapper and the member's
 * parameter use one value object, which is why a change or a restored state on either side is
 * visible on the other. The fixtures finish their own construction, so the tests can use them
 * straight away.
 */
#include "effects/tone/EffectSkeleton.h"
#include "effects/tone/MemberEffects.h"

#include "support/FakePlayHead.h"
#include "support/MemberEffectFixtures.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;
using EffectSkeleton::ParamRow;

class EffectSkeletonTest : public rivetta::test::DataRootTest
{
};

TEST_F (EffectSkeletonTest, BusesAreStereoInAndOut)
{
    FixtureOwner owner;
    ASSERT_EQ (owner.getBusCount (true), 1);
    ASSERT_EQ (owner.getBusCount (false), 1);
    EXPECT_EQ (owner.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (owner.getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (owner.getTotalNumInputChannels(), 2);
    EXPECT_EQ (owner.getTotalNumOutputChannels(), 2);

    // The side chain is appended as a second input, so the main input keeps index 0.
    const auto withSideChain = EffectSkeleton::stereoBusesWithSideChain ("Sidechain");
    ASSERT_EQ (withSideChain.inputLayouts.size(), 2);
    EXPECT_EQ (withSideChain.inputLayouts[1].busName, "Sidechain");
}

TEST_F (EffectSkeletonTest, FinishingTwiceRegistersNothingTwice)
{
    FixtureOwner owner;
    const auto count = owner.getParameters().size();
    EXPECT_EQ (count, 3);
    EXPECT_EQ (owner.member.getParameters().size(), 2); // the member finished itself

    // Both were already finished by their constructors, so these calls must leave the lists at
    // three and two entries.
    owner.finishConstruction();
    owner.member.finishConstruction();
    EXPECT_EQ (owner.getParameters().size(), count);
    EXPECT_EQ (owner.member.getParameters().size(), 2);
    // The list of host parameters and the indexed entries must hold the same objects in the same
    // order, not just the same number.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (owner.getParameters()[i], owner.getParam (i));
}

TEST_F (EffectSkeletonTest, WrappedEntriesAndMemberParametersMoveTogether)
{
    FixtureOwner owner;
    auto* wrapper = owner.getParam (1);
    auto* memberDepth = owner.member.getParam (0);

    // Equal pointers mean there is no copying between the two entries; just the shown name belongs
    // to each one separately.
    EXPECT_EQ (wrapper->getValueObject(), memberDepth->getValueObject());
    EXPECT_EQ (wrapper->getName (100), "Member Depth");
    EXPECT_EQ (memberDepth->getName (100), "Depth");

    wrapper->setValueInUnits (80.0f);
    EXPECT_FLOAT_EQ (memberDepth->getValueInUnits(), 80.0f);
    memberDepth->setValueInUnits (10.0f);
    EXPECT_FLOAT_EQ (wrapper->getValueInUnits(), 10.0f);

    // The second wrapper shares its value in the same way but is shown under a name of its own.
    auto* renamed = owner.getParam (2);
    EXPECT_EQ (renamed->getValueObject(), owner.member.getParam (1)->getValueObject());
    EXPECT_EQ (renamed->getName (100), "Offset");
}

TEST_F (EffectSkeletonTest, RowsApplyRangeBeforeValuesAndStartRangesWithoutZeroAtTheirNearEnd)
{
    FixtureMember member;
    EXPECT_FLOAT_EQ (member.getParam (1)->getValueInUnits(), 5.0f);
    EXPECT_FLOAT_EQ (member.getParam (0)->getValueInUnits(), 25.0f);

    // A bare parameter list is enough to declare rows on; no processor is needed.
    ObjectWithParamArray list;
    auto* p = EffectSkeleton::declareParam (list,
                                            ParamRow ("Freq Hz!")
                                                .shownName ("Freq")
                                                .units ("Hz")
                                                .range (20.0f, 20000.0f)
                                                .skewCentre (1000.0f)
                                                .initialNormalised (0.5f)
                                                .defaultNormalised (0.25f)
                                                .colour (0xff00ff00)
                                                .wholeNumbers()
                                                .learnButtonMode (1));
    EXPECT_EQ (list.getNumParams(), 1);
    EXPECT_EQ (p->getName (100), "Freq");
    // The identifier is the row's name without the space and the exclamation mark, and the shown
    // name has no effect on it.
    EXPECT_EQ (p->getIdentifier().toString(), "FreqHz");
    EXPECT_EQ (p->getUnits(), "Hz");
    // On a linear scale half the travel would be 10010 Hz, so this also shows that range and skew
    // are in place before the normalised value is applied.
    EXPECT_NEAR (p->getValueInUnits(), 1000.0f, 1.0f); // the middle of the travel is the skew centre
    EXPECT_EQ (p->getValueObject()->getDisplayStyle(), (int) 0xff00ff00);
    EXPECT_TRUE (p->getValueObject()->hasIntegerValues());
    EXPECT_EQ (p->getLearnButtonMode(), 1);

    // Zero lies outside -10 to -2, so the start value is the end closest to zero, -2.
    auto* below = EffectSkeleton::declareParam (list, ParamRow ("Negative").range (-10.0f, -2.0f));
    EXPECT_FLOAT_EQ (below->getValueInUnits(), -2.0f);
}

TEST_F (EffectSkeletonTest, MembersArePreparedAndGivenThePlayHeadButANullHeadChangesNothing)
{
    FixtureOwner owner;
    owner.prepareToPlay (48000.0, 256);
    EXPECT_EQ (owner.member.preparedRate, 48000.0);
    EXPECT_EQ (owner.member.preparedBlock, 256);
    EXPECT_FALSE (owner.member.loadDefaultPresetOnStart);

    rivetta::test::FakePlayHead head;
    owner.setPlayHead (&head);
    EXPECT_EQ (owner.getPlayHead(), &head);
    EXPECT_EQ (owner.member.getPlayHead(), &head);

    // A null head must not wipe out the one already held, neither in the owner nor in the member.
    owner.setPlayHead (nullptr);
    EXPECT_EQ (owner.getPlayHead(), &head);
    EXPECT_EQ (owner.member.getPlayHead(), &head);
}

TEST_F (EffectSkeletonTest, SavedStateHoldsOneChildPerMemberAndRestoresIt)
{
    // The tree outlives the owner in the inner scope, so the restored values can come from the
    // tree alone.
    juce::ValueTree saved ("extra");
    {
        FixtureOwner owner;
        owner.member.getParam (0)->setValueInUnits (66.0f);
        owner.member.getParam (1)->setValueInUnits (7.5f);
        // The note is not a parameter, so its return shows that the member's own extra state
        // travels along with its parameter values.
        owner.member.note = "kept";
        owner.saveExtraState (saved);
    }

    ASSERT_EQ (saved.getNumChildren(), 1);
    // The child is typed by the member's state name, which is how a saved child can be matched to
    // its member.
    EXPECT_EQ (saved.getChild (0).getType().toString(), FixtureMember().getStateName().toString());

    FixtureOwner fresh;
    fresh.loadExtraState (saved);
    EXPECT_FLOAT_EQ (fresh.member.getParam (0)->getValueInUnits(), 66.0f);
    EXPECT_FLOAT_EQ (fresh.member.getParam (1)->getValueInUnits(), 7.5f);
    // This reads the owner's wrapper, which follows because it shares the member's value object.
    EXPECT_FLOAT_EQ (fresh.getParam (1)->getValueInUnits(), 66.0f);
    EXPECT_EQ (fresh.member.note, "kept");

    // A tree without the member's child leaves the member as it is.
    FixtureOwner untouched;
    // The value checked afterwards, 25, is the one the parameter starts with.
    untouched.loadExtraState (juce::ValueTree ("extra"));
    EXPECT_FLOAT_EQ (untouched.member.getParam (0)->getValueInUnits(), 25.0f);
}

TEST_F (EffectSkeletonTest, OwnerRunsItsMemberThroughTheMembersFullBlock)
{
    FixtureOwner owner;
    rivetta::test::FakePlayHead head;
    owner.setPlayHead (&head);
    owner.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.8f, 64);
    juce::MidiBuffer midi;

    // The owner's process is called directly, without its surrounding frame, so the fall from 0.8
    // to 0.4 comes from what the owner does with its member. The last sample is read, at the end
    // of the block.
    owner.process (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 63), 0.4f, 1.0e-6f);
}
