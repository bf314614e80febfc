#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/ObjectWithParamArray.h"

class MidiParam;

// One slot of an effects host: the processor it holds and the parameters it exposes. The slot lock is
// held while the processor runs a block and while it is swapped; the audio thread only tries it.
class PluginReferencer : public juce::ReferenceCountedObject,
                         public juce::ChangeBroadcaster,
                         public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginReferencer>;

    PluginReferencer();
    ~PluginReferencer() override;

    // Creates the processor a description names: built-in ("custom") ones through the factory. Answers
    // false, leaving the slot empty, when nothing could be made.
    bool setDescription (std::unique_ptr<juce::PluginDescription> description);
    // Puts a processor into the slot (or empties it with null); the old one is deleted.
    void setProcessor (std::unique_ptr<juce::AudioPluginInstance> newProcessor);

    juce::AudioPluginInstance* getProcessor() const noexcept { return processor.get(); }
    bool isEmpty() const noexcept { return processor == nullptr; }
    const juce::PluginDescription* getDescription() const noexcept { return description.get(); }

    // Empties the slot: no processor, no description.
    void clearSlot();

    // The slot's record: its description ("PLUGIN") and the processor's state chunk (base64 "state").
    void saveState (juce::ValueTree slotTree) const;
    // Creates the described processor and gives it the saved chunk; a record without one empties the slot.
    void loadState (const juce::ValueTree& slotTree);
    // The per-user settings of a built-in processor's "enabled" switch, under "plugRefNode"/"plugEffectNode".
    void saveMidiSettings (juce::ValueTree refTree) const;
    void loadMidiSettings (juce::ValueTree refTree);

    // True when the slot's parameter list holds this parameter or a view of its value.
    bool exposesParameter (const MidiParam& param) const;

    juce::CriticalSection& getSlotLock() noexcept { return slotLock; }

private:
    juce::CriticalSection slotLock;
    std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<juce::AudioPluginInstance> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginReferencer)
};
