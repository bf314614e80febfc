/*
 * Two small effects, one nested in the other, show how an owner exposes and drives a member. The
 * inner one halves the audio, remembers what it was prepared with and keeps a text in its saved
 * state. The outer one wraps both inner parameters beside one of its own and passes preparation,
 * audio, play head and state inward. Both declare their parameters in the constructor before
 * finishing construction.
 */
#pragma once

#include "effects/tone/EffectSkeleton.h"
#include "effects/tone/MemberEffects.h"

namespace rivetta::test
{
// A member effect that finishes its own construction, as every member does.
class FixtureMember : public InternalPlugin
{
public:
    FixtureMember() : InternalPlugin (EffectSkeleton::stereoBuses())
    {
        effectId = 901;
        EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow ("Depth").units ("%").range (0.0f, 100.0f).initial (25.0f));
        EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow ("Offset").range (5.0f, 10.0f));
        finishConstruction();
    }
    // Called here because the overrides and fields of this class are gone once the base destructor
    // runs.
    ~FixtureMember() override { stopThreads(); }

    const juce::String getName() const override { return "Fixture Member"; }
    void prepare (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
    }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (0.5f); }
    void saveExtraState (juce::ValueTree tree) override { tree.setProperty ("note", note, nullptr); }
    // A tree without the property gives an empty string, so loading it clears an earlier note.
    void loadExtraState (juce::ValueTree tree) override { note = tree.getProperty ("note").toString(); }

    double preparedRate = 0.0;
    int preparedBlock = 0;
    juce::String note;
};

// An owner holding one member: it wraps the member's "Depth" and saves the member's state.
class FixtureOwner : public InternalPlugin
{
public:
    FixtureOwner() : InternalPlugin (EffectSkeleton::stereoBuses())
    {
        members.add (member);
        effectId = 902;
        EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow ("Drive").units ("dB").range (-24.0f, 24.0f).initial (3.0f));
        EffectSkeleton::wrapParam (*this, *member.getParam (0), "Member Depth");
        EffectSkeleton::wrapParamAs (*this, "Own Offset", *member.getParam (1));
        finishConstruction();
    }
    ~FixtureOwner() override { stopThreads(); }

    const juce::String getName() const override { return "Fixture Owner"; }
    void prepare (double rate, int block) override { members.prepare (rate, block); }
    // Enters through the member's processBlock rather than its process; a sample of 0.8 reaches
    // process as 0.4 only if halved before.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { member.processBlock (buffer, midi); }
    void setPlayHead (juce::AudioPlayHead* head) override
    {
        InternalPlugin::setPlayHead (head);
        members.setPlayHead (head);
    }
    void saveExtraState (juce::ValueTree tree) override { members.saveStates (tree); }
    void loadExtraState (juce::ValueTree tree) override { members.loadStates (tree); }

    // Declared before members, so it is constructed first and outlives the collection it is added
    // to.
    FixtureMember member;
    MemberEffects members;
};
} // namespace rivetta::test
