#pragma once

#include "framework/InternalPlugin.h"

#include <vector>

// The member effects of an owner effect, in member order: the owner prepares them, passes its play
// head on and saves and restores their states through this list, always in that order. Members are
// held by the owner by value; the list only refers to them.
//
// A list bound to its owner is served by the owner's frame: every play head the owner is given goes on
// to the members, and the owner's base extra state holds one child per member (see saveStates). An
// owner that keeps its members' states its own way binds the list for the play head only.
class MemberEffects : public InternalPlugin::MemberList
{
public:
    enum Binding
    {
        playHeadOnly = 1,
        statesOnly = 2,
        playHeadAndStates = playHeadOnly | statesOnly
    };

    // A list the owner drives by hand.
    MemberEffects() = default;
    // A list the owner's frame serves; an owner binds one list at most for the play head and one for
    // the states.
    explicit MemberEffects (InternalPlugin& owner, Binding binding = playHeadAndStates);
    ~MemberEffects() override;

    // Appends a member; members never load default presets of their own, and the frame mixes a member
    // by its own "Mix" and "Enabled" without node gains.
    void add (InternalPlugin& member);

    int size() const noexcept { return (int) members.size(); }
    InternalPlugin& operator[] (int index) const noexcept { return *members[(size_t) index]; }

    // Clears every member's default-preset flag (owners do this again before preparing).
    void clearDefaultPresetFlags() noexcept;

    // prepareToPlay on each member with the owner's rate and block size; with setPlayConfig the
    // member is first set to 2 inputs and 2 outputs at that rate and size.
    void prepare (double sampleRate, int blockSize, bool setPlayConfig = false);

    // Passes the owner's play head on; each member handles a null one by its own rule.
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    // One child per member, in member order, each holding that member's "Enabled" and "Mix", its
    // parameter values and its own extra state.
    void saveStates (juce::ValueTree tree) const override;
    // Restores each member from its child; a missing child leaves that member as it is.
    void loadStates (const juce::ValueTree& tree) override;

    // The state child of one member (type = its state name).
    static juce::ValueTree createMemberState (InternalPlugin& member);
    static void restoreMemberState (InternalPlugin& member, const juce::ValueTree& state);

private:
    std::vector<InternalPlugin*> members;
    InternalPlugin* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemberEffects)
};
