#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/ObjectWithParamArray.h"
#include "fxchain/PluginEffect.h"

#include <atomic>

class EffectsHost;
class MidiParam;
class EngineContext;

// One slot of an effects host. It owns the slot's effect node, remembers which effect the slot should
// hold, and exposes the slot's parameters. A change is a request: the wanted description is set and a
// change message posted to the slot itself; the message thread then applies the last one.
class PluginReferencer : public juce::ChangeBroadcaster, public juce::ReferenceCountedObject, public juce::Value::Listener, public juce::ChangeListener, public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginReferencer>;

    static constexpr int numSlotParams = 10;
    static constexpr int menuIdBase = 843383796;

    PluginReferencer (EffectsHost* host, int slotNumber);
    ~PluginReferencer() override;

    // Asks for the effect the description names; an empty name is ignored. resetNode drops the node's
    // pending state and switches it on.
    void setEffect (const juce::PluginDescription& description, bool resetNode);
    // Picks the effect type at (result - menuIdBase) of the shared effect types.
    void loadFromMenuResult (int menuResult);
    // Asks for an empty slot; does nothing on an empty one.
    void clearSlot();

    // Message thread: performs the last posted request.
    void applyEffectChange();
    void removeEffect();

    bool isOccupied() const noexcept { return node->hasProcessor(); }
    bool isEmpty() const noexcept { return ! isOccupied(); }
    // A change was asked for that has not been applied yet.
    bool isRequestPending() const noexcept { return requestPending.load(); }
    bool isClearPending() const noexcept { return clearPending.load(); }
    // Neither holding a processor nor waiting to be given one.
    bool isFree() const;

    void showEditorWindow();

    void saveState (juce::ValueTree tree);
    void loadState (juce::ValueTree tree);
    void saveMidiSettings (juce::ValueTree tree);
    void loadMidiSettings (juce::ValueTree tree);

    static int getSortMethod();
    static void setSortMethod (int method);

    // Message thread: puts a processor into the slot at once (null empties it), without a request.
    void setProcessor (std::unique_ptr<juce::AudioPluginInstance> newProcessor);
    juce::AudioPluginInstance* getProcessor() const noexcept { return node->getProcessor(); }
    juce::PluginDescription getWantedDescription() const;

    // True when the slot's parameter list holds this parameter or a view of its value.
    bool exposesParameter (const MidiParam& param) const;

    PluginEffect* getNode() const noexcept { return node.get(); }
    int getSlotNumber() const noexcept { return slotNumber; }
    juce::CriticalSection& getSlotLock() noexcept { return node->getLock(); }
    // Held while the slot's parameter list changes; the audio thread's MIDI learn only tries it.
    juce::CriticalSection& getParamListLock() noexcept { return paramListLock; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueChanged (juce::Value&) override {}

private:
    class RefreshRetry;

    void postRequest();
    // Refresh, mirror and announce: the end of every applied change.
    void finishChange();
    void mirrorNode();

    PluginEffect::Ptr node;
    std::shared_ptr<EngineContext> context;
    juce::ChangeBroadcaster requestBroadcaster;
    juce::PluginDescription wanted;
    juce::CriticalSection wantedLock, paramListLock;
    std::atomic<bool> clearPending { false }, requestPending { false };
    juce::WeakReference<EffectsHost> host;
    const int slotNumber;
    std::unique_ptr<RefreshRetry> refreshRetry;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginReferencer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginReferencer)
};
