/*
 * Keeps pointers to an effect's inner effects and repeats the owner's prepare, play head, save and
 * load steps on each of them in turn. A bound list registers itself with the owner on construction
 * and takes itself out again on destruction. Saving turns a member into a tree of its switch and
 * mix, its parameters and its extra state, and that extra state can hold further members in the
 * same form. Loading finds the trees by type and position and sets only what it can match.
 */
#include "MemberEffects.h"

namespace
{
// These names are written into saved states, so a changed string no longer finds what earlier
// states hold.
const juce::Identifier paramType { "param" }, extraType { "extra" }, indexKey { "index" }, idKey { "id" },
    valueKey { "value" }, enabledKey { "enabled" }, mixKey { "mix" };

bool isNumber (const juce::var& v)
{
    // A missing property is void and fails here, which leaves the member's present value alone.
    return v.isInt() || v.isInt64() || v.isDouble();
}
} // namespace

MemberEffects::MemberEffects (InternalPlugin& ownerToServe, Binding binding) : owner (&ownerToServe)
{
    // The two bits are tested apart, so playHeadAndStates (3) takes both branches.
    if ((binding & playHeadOnly) != 0)
    {
        jassert (owner->playHeadMembers == nullptr);
        owner->playHeadMembers = this;
    }

    if ((binding & statesOnly) != 0)
    {
        jassert (owner->stateMembers == nullptr);
        owner->stateMembers = this;
    }
}

MemberEffects::~MemberEffects()
{
    // A list driven by hand has no owner. A bound one is a field of its owner, whose base part
    // outlives the fields, so the pointer is still valid here.
    if (owner == nullptr)
        return;

    // Unhooks only itself; another list registered since then stays in place.
    if (owner->playHeadMembers == this)
        owner->playHeadMembers = nullptr;

    if (owner->stateMembers == this)
        owner->stateMembers = nullptr;
}

void MemberEffects::add (InternalPlugin& member)
{
    member.loadDefaultPresetOnStart = false;
    member.isMemberEffect = true;
    // Only the address is kept, so the member must stay where it is and be declared before the
    // list in the owner.
    members.push_back (&member);
}

void MemberEffects::clearDefaultPresetFlags() noexcept
{
    for (auto* m : members)
        m->loadDefaultPresetOnStart = false;
}

void MemberEffects::prepare (double sampleRate, int blockSize, bool setPlayConfig)
{
    clearDefaultPresetFlags();

    for (auto* m : members)
    {
        // The layout has to be set first, so that prepareToPlay already meets the final channel
        // counts.
        if (setPlayConfig)
            m->setPlayConfigDetails (2, 2, sampleRate, blockSize);

        m->prepareToPlay (sampleRate, blockSize);
    }
}

void MemberEffects::setPlayHead (juce::AudioPlayHead* playHead)
{
    for (auto* m : members)
        m->setPlayHead (playHead);
}

juce::ValueTree MemberEffects::createMemberState (InternalPlugin& member)
{
    juce::ValueTree state (member.getStateName());

    // the frame runs a member by its own "Enabled" and "Mix", which its list need not hold
    state.setProperty (enabledKey, member.enabledParam.getValueInUnits(), nullptr);
    state.setProperty (mixKey, member.mixParam.getValueInUnits(), nullptr);

    // A null entry is skipped but still uses up its index, so the saved index is the real list
    // position.
    for (int i = 0; i < member.getNumParams(); ++i)
        if (auto* p = member.getParam (i))
            state.appendChild (juce::ValueTree (paramType,
                                                { { indexKey, i },
                                                  { idKey, p->getIdentifier().toString() },
                                                  { valueKey, p->getValueInUnits() } }),
                               nullptr);

    juce::ValueTree extra (extraType);
    // A ValueTree is a handle to shared data: what the member writes into its copy lands in this
    // child.
    member.saveExtraState (extra);
    state.appendChild (extra, nullptr);
    return state;
}

void MemberEffects::restoreMemberState (InternalPlugin& member, const juce::ValueTree& state)
{
    if (const auto enabled = state.getProperty (enabledKey); isNumber (enabled))
        member.enabledParam.setValueInUnits ((float) (double) enabled);

    if (const auto mix = state.getProperty (mixKey); isNumber (mix))
        member.mixParam.setValueInUnits ((float) (double) mix);

    for (const auto& child : state)
    {
        if (! child.hasType (paramType))
            continue;

        // Matched by index and identifier, so a state from another layout sets nothing wrong.
        auto* p = member.getParam ((int) child.getProperty (indexKey, -1));
        const auto value = child.getProperty (valueKey);

        // If index 2 was saved under one identifier and now belongs to a parameter with another,
        // the value is dropped.
        if (p != nullptr && p->getIdentifier().toString() == child.getProperty (idKey).toString() && ! value.isVoid())
            p->setValueInUnits ((float) (double) value);
    }

    // Extra state comes last, so code that loads it can already read the restored parameter
    // values.
    const auto extra = state.getChildWithName (extraType);
    if (extra.isValid())
        member.loadExtraState (extra);
}

void MemberEffects::saveStates (juce::ValueTree tree) const
{
    for (auto* m : members)
        tree.appendChild (createMemberState (*m), nullptr);
}

void MemberEffects::loadStates (const juce::ValueTree& tree)
{
    // Children are matched by position among those of the member's type, so several members of
    // one class each get their own state back.
    for (size_t m = 0; m < members.size(); ++m)
    {
        const auto type = members[m]->getStateName();
        // Counts the earlier members of the same type. With members A, B, A the third gets
        // occurrence 1 and so takes the second A child, wherever the B child stands.
        int occurrence = 0;
        for (size_t earlier = 0; earlier < m; ++earlier)
            if (members[earlier]->getStateName() == type)
                ++occurrence;

        int found = 0;
        for (const auto& child : tree)
        {
            // The type test comes first, so found advances only on children of this type.
            if (child.hasType (type) && found++ == occurrence)
            {
                restoreMemberState (*members[m], child);
                break;
            }
        }
    }
}
