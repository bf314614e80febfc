#pragma once

#include "framework/InternalPlugin.h"

#include <vector>

// The member effects of an owner effect, in member order: the owner prepares them, passes its play
// head on and saves and restores their states through this list, always in that order. Members are
// held by the owner by value; the list only refers to them.
class MemberEffects
{
public:
    MemberEffects() = default;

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
    void setPlayHead (juce::AudioPlayHead* playHead);

    // One child per member, in member order, each holding that member's parameter values and its
    // own extra state.
    void saveStates (juce::ValueTree tree) const;
    // Restores each member from its child; a missing child leaves that member as it is.
    void loadStates (const juce::ValueTree& tree);

    // The state child of one member (type = its state name).
    static juce::ValueTree createMemberState (InternalPlugin& member);
    static void restoreMemberState (InternalPlugin& member, const juce::ValueTree& state);

private:
    std::vector<InternalPlugin*> members;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemberEffects)
};
