#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/MidiParam.h"
#include "framework/ObjectWithParamArray.h"
#include "fxchain/PluginReferencer.h"

// An ordered chain of effect slots with its own "FX Mix" and "FX Enable". Those two are members, not
// entries of the parameter list, so an owner that appends its own parameters keeps their indices.
class EffectsHost : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public ObjectWithParamArray
{
public:
    // One empty slot, named "Effect Host " and a process-wide running count.
    EffectsHost();
    ~EffectsHost() override;

    virtual juce::StringArray getControlPanelNames() { return {}; }
    virtual juce::Component* createControlPanel (int) { return nullptr; }
    virtual void ownerFocusChanged() {}
    virtual juce::StringArray getDefaultPanels() { return {}; }

    void setName (const juce::String& newName);
    juce::String getName() const { return name.toString(); }
    juce::Value& getNameValue() noexcept { return name; }
    void setTitle (const juce::String& newTitle);
    juce::String getTitle() const;

    int getNumSlots() const noexcept { return slots.size(); }
    PluginReferencer* getSlot (int index) const noexcept { return slots[index].get(); }
    // Appends an empty slot (under the message-manager lock) and announces the change; a calling
    // thread that is asked to stop before it gets the lock adds nothing.
    void addSlot();
    // Puts the description into the first empty slot, adding one when all are taken.
    void addPlugin (std::unique_ptr<juce::PluginDescription> description);
    juce::AudioProcessor* getPluginInSlot (int slot) const;

    void setPlayHead (juce::AudioPlayHead* playHead);
    void prepareToPlay (double sampleRate, int blockSize);
    // Runs the occupied slots in order on the buffer and crossfades with the dry input by FX Mix.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // MIDI learn for the host's own parameters and every slot's parameters.
    void processMidiLearn (juce::MidiBuffer& midi, juce::MidiBuffer& out);

    // The chain as the tree's child "effectsChain" ("numOfEffects", one "effect<i>" per slot), and back:
    // 1 to 12 slots, surplus slots emptied, loaded last first.
    void saveState (juce::ValueTree tree);
    void loadState (juce::ValueTree tree);
    // The slots' per-user MIDI settings as "numOfEffects" and "plugRef<i>" children of the tree.
    void saveSlotReferences (juce::ValueTree tree);
    void loadSlotReferencesUnlocked (juce::ValueTree tree);

    static constexpr int maxSlots = 12;

    // Composite ids 2000 + 50 x slot + index name parameters of the effect in that slot; smaller ids
    // are entries of the host's own list.
    MidiParam* getParam (int id) const override;
    juce::String getParamName (int id) const override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }

    MidiParam mixParam, enableParam;

private:
    static constexpr int compositeBase = 2000, idsPerSlot = 50;

    juce::ReferenceCountedArray<PluginReferencer> slots;
    juce::Value name;
    juce::String title;
    juce::SpinLock titleLock;
    juce::AudioBuffer<float> dryBuffer;
    juce::MidiBuffer slotMidi, collectedMidi;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixRamp;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsHost)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsHost)
};
