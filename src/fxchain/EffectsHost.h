#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/EffectChain.h"
#include "framework/MidiParam.h"
#include "framework/ObjectWithParamArray.h"
#include "fxchain/PluginReferencer.h"

#include <atomic>
#include <memory>

class EngineContext;

// A panel that shows one control of its host chosen by name; the host saves and restores which one.
class NamedControlPanel
{
public:
    virtual ~NamedControlPanel() = default;
    // The name of the control it shows.
    virtual juce::String getShownControlName() const = 0;
    virtual void showControlByName (const juce::String& controlName) = 0;
};

// An ordered chain of effect slots with its own "FX Mix" and "FX Enable". Those two are members, not
// entries of the parameter list, so an owner that appends its own parameters keeps their indices and
// neither MIDI learn nor automation reaches them.
//
// Slots are appended (under the message-manager lock) and swapped while the audio thread may be inside
// a block: the audio thread reads an immutable copy of the slot order, published atomically, and old
// copies are freed by the message thread once the audio thread no longer reads them.
class EffectsHost : public EffectChain, public juce::ChangeListener, public ObjectWithParamArray
{
public:
    static constexpr int firstSlotParamId = 2000, idsPerSlot = 50, maxSavedSlots = 12;

    // One empty slot, named "Effect Host " and a process-wide running count from 1.
    EffectsHost();
    ~EffectsHost() override;

    // The track's control panels (overridden by a clip track's host).
    virtual juce::StringArray getControlNames() { return {}; }
    // A new panel for an index of getControlNames (the caller owns it); null for others.
    virtual juce::Component* createControl (int) { return nullptr; }
    virtual void focusOwner() {}
    // The default panel set (the caller owns the panels).
    virtual juce::Array<juce::Component*> createControls() { return {}; }

    void setName (const juce::String& newName) override;
    juce::String getName() const { return name.toString(); }
    juce::Value& getNameValue() noexcept { return name; }
    void setTitle (const juce::String& newTitle) override;
    juce::String getTitle() const;
    juce::ValueTree getUIState() const { return uiState; }

    int getNumSlots() const override;
    // Appends an empty slot and announces the change; answers false, adding nothing, when the message
    // loop is stopping or the calling thread is asked to exit before it gets the message-manager lock.
    bool addSlot() override;
    // The slot at index, adding slots until it exists; null for a negative index or when no slot can
    // be added. Slots live as long as the host.
    PluginReferencer* getSlot (int index);
    // The slot at index when it exists; never adds one.
    PluginReferencer* getExistingSlot (int index) const;
    juce::AudioProcessor* getPluginInSlot (int index) const;
    int indexOfNode (const PluginEffect* node) const;

    // Gives the description to the first free slot (a slot waiting for an effect is not free), adding
    // a slot when all are taken.
    void addPlugin (std::unique_ptr<juce::PluginDescription> description) override;
    // Exchanges two slot positions; nothing when either is out of range.
    void swapSlots (int a, int b);

    void setPlayHead (juce::AudioPlayHead* playHead) override;
    juce::StringArray getProcessorNamesExposing (const MidiParam& param) const override;
    void prepareToPlay (double sampleRate, int blockSize);
    // Audio thread: the chain in place, crossfaded with its dry input by "FX Mix", bypassed once "FX
    // Enable" is off and faded out.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // No effect loaded at full mix, or bypassed and faded out.
    bool leavesBlockUnchanged() noexcept override;
    // Audio thread: MIDI learn of the host's own parameters, then of every existing slot's.
    void processMidiLearn (juce::MidiBuffer& midi, juce::MidiBuffer& out) override;

    // Id 2000 + 50 x slot + index names entry index of that slot's node; others give none.
    MidiParam* getParam (int id) const override;
    // At most 10 characters; "hmmm" for an empty or missing slot.
    juce::String getParamName (int id) const override;

    // The chain as the owner's child "effectsChain"; loaders may run on any thread.
    void saveState (juce::ValueTree ownerState);
    void loadState (juce::ValueTree ownerState);
    // The slots' "enabled" MIDI settings as "plugRef<i>" children.
    void saveMidiSettings (juce::ValueTree settings);
    void loadMidiSettings (juce::ValueTree settings);
    void saveSlotReferences (juce::ValueTree settings) { saveMidiSettings (settings); }
    void loadSlotReferencesUnlocked (juce::ValueTree settings) { loadMidiSettings (settings); }

    // createControls with the saved layout applied (the caller owns the boxes); stores nothing.
    juce::Array<juce::Component*> createControlsWithLayout();
    // Panel widths and shown control names in "UIState"; both empty the array.
    void saveControlLayout (juce::Array<juce::Component*>& panels);
    void restoreControlLayout (juce::Array<juce::Component*>& panels);

    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }

    MidiParam mixParam, enableParam;

private:
    struct SlotOrder
    {
        juce::Array<PluginReferencer*> slots;
    };

    // Under slotsLock: publishes the current order for the audio thread and frees unread old ones.
    void publishOrder();
    SlotOrder* acquireOrder() noexcept;
    void releaseOrder() noexcept { audioReading.store (nullptr); }

    std::shared_ptr<EngineContext> context;
    juce::Value name;
    juce::ValueTree uiState { "UIState" };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixRamp { 1.0f };
    juce::AudioBuffer<float> dryBuffer;
    juce::String title;
    juce::SpinLock titleLock;

    mutable juce::CriticalSection slotsLock; // never taken by the audio thread
    juce::ReferenceCountedArray<PluginReferencer> slots;
    std::atomic<SlotOrder*> published { nullptr };
    std::atomic<SlotOrder*> audioReading { nullptr };
    juce::Array<SlotOrder*> retired;

    juce::MidiBuffer slotMidi, collectedMidi;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsHost)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsHost)
};
