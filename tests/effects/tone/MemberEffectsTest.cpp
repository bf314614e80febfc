/*
 * Checks that a list of member effects bound to its owner passes on play heads and saves and
 * restores member states without code in the owner. One test owner relies on the binding and a
 * twin forwards by hand, so their saved bytes can be compared; others nest owners or split the
 * work between two lists. Members are added to the list before the owner finishes construction.
 * Two helpers set the members to known values and later check them, so a restored owner is judged
 * by the same numbers the source was given.
 */
#include "effects/tone/EffectSkeleton.h"
#include "effects/tone/MemberEffects.h"

#include "support/EffectConformance.h"
#include "support/FakePlayHead.h"
#include "support/MemberEffectFixtures.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
// A member that remembers every play head it is given, null too, before its own rule applies.
class HeadRecordingMember : public FixtureMember
{
public:
    void setPlayHead (juce::AudioPlayHead* head) override
    {
        // Recorded before the inherited rule runs, because that rule keeps the old head when null
        // arrives and getPlayHead would not reveal that a null was passed.
        ++headsGiven;
        lastGiven = head;
        FixtureMember::setPlayHead (head);
    }

    int headsGiven = 0;
    juce::AudioPlayHead* lastGiven = nullptr;
};

// Two members of one class, and no play-head or state code of its own: the bound list does it all.
class PairOwner : public InternalPlugin
{
public:
    // The binding is a parameter so that one class can be tested with each kind of service; the
    // default covers both.
    explicit PairOwner (MemberEffects::Binding binding = MemberEffects::playHeadAndStates)
        : InternalPlugin (EffectSkeleton::stereoBuses()), members (*this, binding)
    {
        // The order of adding is the same in both pair owners, as the comparison of their saved
        // bytes requires.
        members.add (first);
        members.add (second);
        effectId = 903;
        finishConstruction();
    }
    // Runs while both members and the list still exist, since a destructor's body comes before the
    // destruction of the fields.
    ~PairOwner() override { stopThreads(); }

    const juce::String getName() const override { return "Pair Owner"; }
    void prepare (double rate, int block) override { members.prepare (rate, block); }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        first.processBlock (buffer, midi);
        second.processBlock (buffer, midi);
    }

    // Both members are declared before the list that refers to them, so they are built first and
    // destroyed last.
    FixtureMember first;
    HeadRecordingMember second;
    MemberEffects members;
};

// The same owner forwarding by hand, the way effects did before the frame served their lists.
class HandPairOwner : public InternalPlugin
{
public:
    HandPairOwner() : InternalPlugin (EffectSkeleton::stereoBuses())
    {
        members.add (first);
        members.add (second);
        // Same id and same name as the bound owner, so neither can cause a difference between
        // their saved bytes.
        effectId = 903;
        finishConstruction();
    }
    ~HandPairOwner() override { stopThreads(); }

    const juce::String getName() const override { return "Pair Owner"; }
    void prepare (double rate, int block) override { members.prepare (rate, block); }
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    // The base call keeps the owner's own head; the list has no binding here and so has to be told
    // separately.
    void setPlayHead (juce::AudioPlayHead* head) override
    {
        InternalPlugin::setPlayHead (head);
        members.setPlayHead (head);
    }
    // Saving and loading go straight to the list, the work that the bound owner leaves to its
    // binding.
    void saveExtraState (juce::ValueTree tree) override { members.saveStates (tree); }
    void loadExtraState (juce::ValueTree tree) override { members.loadStates (tree); }

    FixtureMember first;
    HeadRecordingMember second;
    MemberEffects members;
};

// An owner whose one member owns members of its own.
class NestingOwner : public InternalPlugin
{
public:
    NestingOwner() : InternalPlugin (EffectSkeleton::stereoBuses())
    {
        // The inner owner is added like any other member, and its own two members are not listed
        // here. They have to be reached through it.
        members.add (inner);
        effectId = 904;
        finishConstruction();
    }
    ~NestingOwner() override { stopThreads(); }

    const juce::String getName() const override { return "Nesting Owner"; }
    void prepare (double rate, int block) override { members.prepare (rate, block); }
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    PairOwner inner;
    // Given the owner without a binding argument, the list still serves both head and states, as
    // the nesting test relies on.
    MemberEffects members { *this };
};

template <typename Owner>
void moveAwayFromDefaults (Owner& owner)
{
    // The two members get different values for the same parameters, so states restored to the
    // wrong one of these same-class members would be noticed. Notes, mix and enable add values
    // from outside the indexed parameters.
    owner.first.getParam (0)->setValueInUnits (66.0f);
    owner.first.getParam (1)->setValueInUnits (7.5f);
    owner.first.note = "first";
    owner.first.mixParam.setValueInUnits (40.0f);
    owner.second.getParam (0)->setValueInUnits (12.0f);
    owner.second.getParam (1)->setValueInUnits (9.0f);
    owner.second.note = "second";
    owner.second.enabledParam.setValueInUnits (0.0f);
    // Done last, since the changes above could mark the owner as edited, and the owners whose
    // bytes are compared should start from the same flag.
    owner.setDirty (false);
}

// The numbers mirror those set by the helper above; a change in one must be made in the other.
template <typename Owner>
void expectMovedValues (Owner& owner)
{
    EXPECT_FLOAT_EQ (owner.first.getParam (0)->getValueInUnits(), 66.0f);
    EXPECT_FLOAT_EQ (owner.first.getParam (1)->getValueInUnits(), 7.5f);
    EXPECT_EQ (owner.first.note, "first");
    EXPECT_FLOAT_EQ (owner.first.mixParam.getValueInUnits(), 40.0f);
    EXPECT_FLOAT_EQ (owner.second.getParam (0)->getValueInUnits(), 12.0f);
    EXPECT_FLOAT_EQ (owner.second.getParam (1)->getValueInUnits(), 9.0f);
    EXPECT_EQ (owner.second.note, "second");
    EXPECT_FLOAT_EQ (owner.second.enabledParam.getValueInUnits(), 0.0f);
}
} // namespace

class MemberEffectsTest : public DataRootTest
{
};

TEST_F (MemberEffectsTest, EveryPlayHeadTheOwnerIsGivenReachesEveryMember)
{
    PairOwner owner;
    FakePlayHead head (120.0, 0.0), other (90.0, 4.0);

    owner.setPlayHead (&head);
    EXPECT_EQ (owner.getPlayHead(), &head);
    EXPECT_EQ (owner.first.getPlayHead(), &head);
    EXPECT_EQ (owner.second.getPlayHead(), &head);

    owner.setPlayHead (&other);
    EXPECT_EQ (owner.first.getPlayHead(), &other);
    EXPECT_EQ (owner.second.getPlayHead(), &other);

    // the owner's unchanged head is passed on again, and a null one reaches each member's own rule
    const auto given = owner.second.headsGiven;
    // The repeated head and the null one each count as a delivery, hence two more than before,
    // although neither changes the head that is held.
    owner.setPlayHead (&other);
    owner.setPlayHead (nullptr);
    EXPECT_EQ (owner.second.headsGiven, given + 2);
    EXPECT_EQ (owner.second.lastGiven, nullptr);
    EXPECT_EQ (owner.getPlayHead(), &other);
    EXPECT_EQ (owner.first.getPlayHead(), &other);
    EXPECT_EQ (owner.second.getPlayHead(), &other);
}

TEST_F (MemberEffectsTest, EachMembersStateRoundTripsThroughTheHostChunk)
{
    PairOwner source;
    moveAwayFromDefaults (source);
    const auto saved = stateOf (source);

    PairOwner target;
    ASSERT_TRUE (loadStateInto (target, saved));
    expectMovedValues (target);
    // Saving the restored owner must reproduce the same bytes, which also catches differences in
    // values that the helper does not look at.
    EXPECT_EQ (stateOf (target), saved);

    // a chunk without the members' children leaves the members as they are
    PairOwner bare;
    juce::MemoryBlock empty;
    {
        // The stream is closed by the end of this scope, which trims the block to the bytes
        // written before it is loaded.
        juce::MemoryOutputStream out (empty, false);
        // The root has the owner's own state name, so the chunk is accepted as its state while its
        // single child matches no member.
        juce::ValueTree tree (bare.getStateName());
        tree.appendChild (juce::ValueTree ("unrelated"), nullptr);
        tree.writeToStream (out);
    }
    // One member is moved to 33 and the other left at its initial 25, so a load that reset the
    // members to their defaults would show in the first.
    bare.first.getParam (0)->setValueInUnits (33.0f);
    ASSERT_TRUE (loadStateInto (bare, empty));
    EXPECT_FLOAT_EQ (bare.first.getParam (0)->getValueInUnits(), 33.0f);
    EXPECT_FLOAT_EQ (bare.second.getParam (0)->getValueInUnits(), 25.0f);
}

TEST_F (MemberEffectsTest, TheFrameWritesTheSameBytesAsForwardingByHand)
{
    PairOwner bound;
    HandPairOwner byHand;
    moveAwayFromDefaults (bound);
    moveAwayFromDefaults (byHand);

    const auto saved = stateOf (bound);
    EXPECT_EQ (saved, stateOf (byHand));

    // and each reads the other's
    PairOwner boundTarget;
    // Equal bytes alone do not prove that reading works, so each kind of owner also loads what the
    // other saved and has its member values checked.
    ASSERT_TRUE (loadStateInto (boundTarget, stateOf (byHand)));
    expectMovedValues (boundTarget);

    HandPairOwner handTarget;
    ASSERT_TRUE (loadStateInto (handTarget, saved));
    expectMovedValues (handTarget);
}

TEST_F (MemberEffectsTest, AMemberThatOwnsMembersKeepsTheirStatesInsideItsOwn)
{
    NestingOwner source;
    moveAwayFromDefaults (source.inner);
    const auto saved = stateOf (source);

    NestingOwner target;
    ASSERT_TRUE (loadStateInto (target, saved));
    // The outer owner's chunk must carry the inner owner's state with both of its members' states
    // inside it.
    expectMovedValues (target.inner);

    FakePlayHead head;
    target.setPlayHead (&head);
    // The head passes two levels here, from the outer owner to the inner one and from there to its
    // members.
    EXPECT_EQ (target.inner.first.getPlayHead(), &head);
    EXPECT_EQ (target.inner.second.getPlayHead(), &head);
}

TEST_F (MemberEffectsTest, ABindingServesOnlyWhatItNames)
{
    struct Case
    {
        MemberEffects::Binding binding;
        bool passesPlayHead, savesStates;
    };

    for (const auto& c : { Case { MemberEffects::playHeadOnly, true, false },
                           Case { MemberEffects::statesOnly, false, true },
                           Case { MemberEffects::playHeadAndStates, true, true } })
    {
        // Names the binding in a failure message, since the loop runs the same checks three times.
        SCOPED_TRACE (c.binding);
        PairOwner owner (c.binding);
        FakePlayHead head;
        owner.setPlayHead (&head);
        // Comparing the equality with the expected flag covers both directions: the head must
        // arrive when bound and must not when the list serves states alone.
        EXPECT_EQ (owner.first.getPlayHead() == &head, c.passesPlayHead);
        EXPECT_EQ (owner.second.getPlayHead() == &head, c.passesPlayHead);

        juce::ValueTree extra ("extra");
        owner.saveExtraState (extra);
        // Two children mean one per member; a list that serves the play head alone adds none.
        EXPECT_EQ (extra.getNumChildren(), c.savesStates ? 2 : 0);
    }

    // an unbound list leaves its owner's frame alone
    FixtureOwner byHand;
    // Both pointers stay null because binding is what would attach a list to its owner.
    EXPECT_EQ (byHand.playHeadMembers, nullptr);
    EXPECT_EQ (byHand.stateMembers, nullptr);
}

TEST_F (MemberEffectsTest, TwoListsOfOneOwnerShareThePlayHeadAndTheStatesBetweenThem)
{
    // the play head to every member, the states of the second only
    struct SplitOwner : public InternalPlugin
    {
        SplitOwner() : InternalPlugin (EffectSkeleton::stereoBuses())
        {
            // The second member is in both lists and the first in one, so the lists overlap
            // without being equal.
            all.add (first);
            all.add (second);
            saved.add (second);
            effectId = 905;
            finishConstruction();
        }
        ~SplitOwner() override { stopThreads(); }

        const juce::String getName() const override { return "Split Owner"; }
        void prepare (double, int) override {}
        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        FixtureMember first, second;
        // Declared after the members they refer to. Each list takes one service, so the two do not
        // compete for the same one.
        MemberEffects all { *this, MemberEffects::playHeadOnly }, saved { *this, MemberEffects::statesOnly };
    };

    SplitOwner source;
    source.first.getParam (0)->setValueInUnits (70.0f);
    source.second.getParam (0)->setValueInUnits (80.0f);
    FakePlayHead head;
    source.setPlayHead (&head);
    EXPECT_EQ (source.first.getPlayHead(), &head);
    EXPECT_EQ (source.second.getPlayHead(), &head);

    SplitOwner target;
    ASSERT_TRUE (loadStateInto (target, stateOf (source)));
    // The source had 70 here, but this member is not in the list that saves, so the target keeps
    // its initial 25 while the second member takes over 80.
    EXPECT_FLOAT_EQ (target.first.getParam (0)->getValueInUnits(), 25.0f);
    EXPECT_FLOAT_EQ (target.second.getParam (0)->getValueInUnits(), 80.0f);
}
