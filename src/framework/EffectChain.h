#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MidiParam;

// What a processor asks of the chain of effect slots it owns. The chain itself, EffectsHost, lives a
// layer above; it defines createEffectChain, so the processor base never includes it.
class EffectChain : public juce::ChangeBroadcaster
{
public:
    ~EffectChain() override = default;

    virtual void setName (const juce::String& newName) = 0;
    virtual void setTitle (const juce::String& newTitle) = 0;
    virtual int getNumSlots() const = 0;
    // Appends an empty slot; false when none could be added.
    virtual bool addSlot() = 0;
    // Gives the description to the first free slot, adding one when all are taken.
    virtual void addPlugin (std::unique_ptr<juce::PluginDescription> description) = 0;
    virtual void setPlayHead (juce::AudioPlayHead* playHead) = 0;
    // The names of the processors in the first four slots that expose the parameter, in slot order.
    virtual juce::StringArray getProcessorNamesExposing (const MidiParam& param) const = 0;

    // Audio thread, once per block: the chain in place over the buffer.
    virtual void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    // Audio thread: the next processBlock would leave the samples as they are, so levels measured before
    // it hold after it.
    virtual bool leavesBlockUnchanged() noexcept { return false; }
    // Audio thread, once per block: MIDI learn of the chain's own parameters and of its slots'.
    virtual void processMidiLearn (juce::MidiBuffer& midi, juce::MidiBuffer& out) = 0;
};

// A new, empty chain of one slot (defined with EffectsHost).
std::unique_ptr<EffectChain> createEffectChain();
