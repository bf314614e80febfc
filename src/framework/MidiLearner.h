#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "AtomicText.h"
#include "framework/DeferredUpdater.h"
#include "framework/MidiMapEntry.h"

// The value a MIDI message sets a parameter to: controller value / 127, note-on velocity / 127,
// the program number unscaled, the pitch wheel over 127 x 127; anything else 0.
float getMidiMessageValue (const juce::MidiMessage& message);

// The highlight a control wears while its parameter waits for MIDI.
class MidiGlowEffect : public juce::GlowEffect
{
public:
    static constexpr juce::uint32 learnHighlightColour = 0xff33ccff;

    MidiGlowEffect() { setGlowProperties (2.0f, juce::Colour (learnHighlightColour)); }
};

//==============================================================================
// The MIDI-learn half of a parameter: its identifier and display name, the messages it has learned
// and where they are written as a "midiMap". The audio thread hands it each block's MIDI; the menu
// operations run on the message thread.
class MidiLearner : public juce::ChangeBroadcaster
{
public:
    MidiLearner();
    ~MidiLearner() override;

    virtual void midiValueReceived (float value, double timestamp);
    virtual int getMidiValue();

    // When the identifier is still "none", the name reduced to A-Z, a-z, 0-9 and "_" becomes it.
    void setDisplayName (const juce::String& name);
    juce::String getDisplayName() const;

    juce::Identifier getIdentifier() const { return identifier; }
    void setIdentifier (const juce::Identifier& id) { identifier = id; }

    bool isInverted() const noexcept { return inverted.load (std::memory_order_relaxed); }
    void setInverted (bool shouldInvert) noexcept { inverted = shouldInvert; }

    bool isLearning() const noexcept { return learning.load(); }
    bool hasMappings() const noexcept { return numEntries.load() > 0; }
    int getNumMappings() const noexcept { return numEntries.load(); }
    // A copy of one learned message; an empty entry outside the list.
    MidiMapEntry getMapping (int index) const;
    juce::StringArray getDeviceNames() const;

    // Waits for the next note or controller; shows " Waiting for Midi ".
    void startLearning();
    // Forgets every learned message and empties the "midiMap"; the device names stay.
    void clearMidiMap();
    // Appends a copy, ends learning and writes a "mapEntry" as the map's first child. Message thread.
    void addMapEntry (const MidiMapEntry& entry);
    // Takes the tree as the place for later writes and loads its map, leaving out duplicates.
    void loadMidiMap (juce::ValueTree settings);
    void setFineForMessage (const juce::MidiMessage& message, bool fine);
    bool matchMessage (const juce::MidiMessage& message, const juce::String& device, bool includeFine);

    // Audio thread, once per block. Learns the first note or controller while learning, otherwise
    // applies every matching message. When the message thread is editing the learned messages the
    // block is skipped rather than waited for. Always answers false; out is not written.
    bool processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, const juce::String& device, float currentValue);
    // What processMidi does with a block that holds no events.
    void processNoMidi (float currentValue) noexcept { setLastValue (currentValue); }

    juce::PopupMenu createLearnMenu();
    void handleLearnMenuResult (int id);
    // For learn buttons: restarts learning, or shows the learn menu on a right click. Answers whether
    // the click was taken.
    bool handleButtonLearnMenu (juce::Component* component);

    juce::ValueTree getSettingsTree() const { return settingsTree; }
    MidiGlowEffect& getGlowEffect() noexcept { return glowEffect; }
    double getLastEventTime() const noexcept { return lastEventTime.load(); }
    float getLastMidiValue() const noexcept { return lastValue.load(); }

    static constexpr int addTriggerItemId = 221;
    static constexpr int clearShortcutsItemId = 222;
    static constexpr int firstMappedItemId = 3;

protected:
    // True when a learned message last received exactly the given value.
    bool anyMappingLastReceived (float value) const;

private:
    juce::ValueTree getMidiMapTree();
    void appendEntry (const MidiMapEntry& entry);
    void writeMapEntry (const MidiMapEntry& entry);
    bool matchUnlocked (const juce::MidiMessage& message, const juce::String& device, bool includeFine);
    // Audio thread: keeps the message in the learnt slot; false when the slot is still taken.
    bool learnOnAudioThread (const juce::MidiMessageMetadata& metadata, const juce::String& device);
    void takeLearntMessage();
    juce::PopupMenu buildLearnMenu (bool mappedItemsAsNotes);

    // A message learnt on the audio thread waits here, in fixed storage, until the message thread
    // makes its map entry, writes the tree and tells the user.
    struct LearntSlot : private DeferredUpdater
    {
        explicit LearntSlot (MidiLearner& l) : learner (l) {}
        ~LearntSlot() override { cancelUpdate(); }
        using DeferredUpdater::requestUpdate;

        std::atomic<bool> waiting { false };
        juce::uint8 bytes[3] {};
        int size = 0;
        juce::String device;

    private:
        void handleUpdate() override { learner.takeLearntMessage(); }
        MidiLearner& learner;
    };

    std::atomic<bool> learning { false };
    MidiGlowEffect glowEffect;
    std::atomic<double> lastEventTime { 0.0 };

    // Guards the learned messages and device names. The audio thread only ever tries it.
    juce::CriticalSection entriesLock;
    juce::OwnedArray<MidiMapEntry> entries;
    juce::StringArray deviceNames;
    std::atomic<int> numEntries { 0 };

    std::atomic<float> lastValue { -1.0f };
    // Written every block: a store that changes nothing is left out, as it costs a full barrier.
    void setLastValue (float value) noexcept
    {
        if (lastValue.load (std::memory_order_relaxed) != value)
            lastValue = value;
    }
    juce::Identifier identifier { "none" };
    juce::ValueTree settingsTree { "settings" };
    AtomicText displayName { "none" };
    std::atomic<bool> inverted { false };
    LearntSlot learnt { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiLearner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearner)
};
