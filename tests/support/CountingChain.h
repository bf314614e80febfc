#pragma once

#include "framework/EffectChain.h"

namespace rivetta::test
{
// A chain of another kind than the effects host: it holds no slots, counts the plug-ins offered to it and names
// "Counted" as exposing every parameter.
class CountingChain : public EffectChain
{
public:
    void setName (const juce::String&) override {}
    void setTitle (const juce::String&) override {}
    int getNumSlots() const override { return 0; }
    bool addSlot() override { return false; }
    void addPlugin (std::unique_ptr<juce::PluginDescription>) override { ++pluginsOffered; }
    void setPlayHead (juce::AudioPlayHead*) override {}
    juce::StringArray getProcessorNamesExposing (const MidiParam&) const override { return { "Counted" }; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processMidiLearn (juce::MidiBuffer&, juce::MidiBuffer&) override {}

    int pluginsOffered = 0;
};
} // namespace rivetta::test
