#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/AudioNode.h"
#include "framework/MidiParam.h"
#include "framework/ObjectWithParamArray.h"

#include <atomic>
#include <memory>
#include <utility>

class EffectsHost;
class InternalPlugin;
class EngineContext;

// The effect node inside a slot: owns the slot's processor (a built-in effect or an external plug-in)
// and adds the slot's "enabled", "Mix" and "Live", ten mirror parameters that stand for the
// processor's parameters, a level meter and the lock under which the processor runs and is exchanged.
//
// The audio thread holds the node lock for the node's whole block, but only tries it: while the message
// thread attaches, releases or loads the processor, that block passes the node dry instead of waiting.
class PluginEffect : public juce::AudioProcessorListener, public juce::ReferenceCountedObject, public AudioNode, public juce::ChangeBroadcaster, public ObjectWithParamArray, public juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginEffect>;

    static constexpr int numMirrorParams = 10;
    static constexpr int mixRampLength = 1000;
    static constexpr juce::uint32 enabledColour = 0x80ffd700, liveColour = 0xffadd8e6;

    explicit PluginEffect (EffectsHost* host);
    ~PluginEffect() override;

    // Reserves the work buffer so that blocks up to this size allocate nothing.
    void reserve (int numChannels, int blockSize);
    // Audio thread: runs the processor on a copy of the block and mixes it into the block by "Mix".
    // In: the block's MIDI; out: the node's MIDI output.
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);

    // Makes the node hold the built-in effect (ownership passed), releasing what it held.
    void attachNativePlugin (InternalPlugin* effect);
    // Makes the node hold an already prepared processor of any kind (ownership passed); the previous one
    // is deleted after the lock is released. External hosting builds on this.
    void takeProcessor (std::unique_ptr<juce::AudioPluginInstance> instance);
    // Closes the processor's windows, lets rows drop its editor, and deletes it.
    void releasePlugin();

    // Loads the external plug-in the identifier names, through the current ExternalPluginLoader.
    // Answers false when it is not known or cannot be made; the node then keeps what it held (a failure
    // on the message thread is shown to the user).
    bool loadExternalPlugin();
    // Loads the description's plug-in unless the node already names it; a failure restores the identifier.
    void setExternalPlugin (const juce::PluginDescription& description);

    void rebuildMirrorParams();
    // Rebuilds the mirrors and applies the pending state (or the effect's preset) when the node lock
    // can be taken at once; answers false, doing nothing, when it is busy.
    bool refresh();
    void clearPendingState() { pendingState = juce::ValueTree(); }
    void setPendingState (const juce::ValueTree& state) { pendingState = state; }
    juce::ValueTree getPendingState() const { return pendingState; }

    void saveState (juce::ValueTree tree);
    void loadState (juce::ValueTree tree);
    void saveMidiSettings (juce::ValueTree tree);
    void loadMidiSettings (juce::ValueTree tree);

    void setLive (bool live);

    bool hasProcessor() const noexcept { return occupied.load(); }
    juce::AudioPluginInstance* getProcessor() const noexcept { return processor.get(); }
    InternalPlugin* getNativeEffect() const noexcept { return native; }
    bool isNative() const;
    juce::PluginDescription getCurrentDescription() const;
    int getSlotIndex() const;
    juce::String getEffectName() const;
    juce::String getIdentifier() const { return identifier; }
    void setIdentifier (const juce::String& id) { identifier = id; }

    // Wet share of the mix ramp, for meters and tests.
    float getCurrentWetShare() const noexcept { return mixRamp.getCurrentValue(); }

    juce::CriticalSection& getLock() noexcept { return lock; }
    // While the lock is busy: the wet share ramps out over the node's crossfade instead of stopping.
    void fadeOutWhileBusy (juce::AudioBuffer<float>& block, int numSamples);
    EffectsHost* getHost() const;

    ParameterValueObject* getParamValueObject (int i) const override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    MidiParam enabled, mix, live;

private:
    void closeWindowsOfProcessor();
    // Whether a saved slot state names the external plug-in the node holds.
    bool namesCurrentPlugin (const juce::ValueTree& state) const;

    juce::WeakReference<EffectsHost> host;
    std::shared_ptr<EngineContext> context;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixRamp;
    juce::ValueTree pendingState { "plugEffectNode" };
    juce::CriticalSection lock;
    std::unique_ptr<juce::AudioPluginInstance> processor;
    InternalPlugin* native = nullptr;
    std::atomic<bool> occupied { false };
    juce::String identifier;
    juce::MidiBuffer nodeMidi;
    // The hosted plug-in's state as last saved or loaded, with the identifier it belongs to: what a save
    // that had to give up its state call writes instead.
    juce::CriticalSection stateLock;
    std::pair<juce::String, juce::MemoryBlock> lastKnownState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginEffect)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEffect)
};
