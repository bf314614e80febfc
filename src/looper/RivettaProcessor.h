#pragma once

#include "framework/InternalPlugin.h"
#include "framework/PressCounter.h"
#include "fxchain/EffectsReferencer.h"

#include <atomic>
#include <memory>

class SamplePlayer;

// The looper's main processor: the ordered clip tracks, the live-input (Thru) and loop (Loops) nodes,
// and 19 parameters that are the looper's commands and master controls.
//
// Threads: process runs on the audio thread and holds the track list's lock only while it fetches one
// entry. Commands arrive as parameter notifications on the message thread. Removing a track takes the
// callback lock first, then the message-thread lock, so no block is running while a track goes.
// Loading a state rebuilds the track list on the message thread, in a call the load-save thread
// waits for; the processor counts as loading meanwhile, so no block processes a track.
class RivettaProcessor : public InternalPlugin
{
public:
    // The parameter indices: the command numbers, host indices and keys of MIDI maps.
    enum CommandIndex
    {
        recNewLoopIndex = 0,
        stackNewLoopIndex,
        addNewLoopIndex,
        recCurrentLoopIndex,
        playCurrentLoopIndex,
        stopCurrentLoopIndex,
        stackCurrentLoopIndex,
        clearCurrentLoopIndex,
        playSpeedIndex,
        tempoIndex,
        pitchIndex,
        resyncIndex,
        syncLoopIndex,
        masterSyncIndex,
        stackDecayIndex,
        thruVolumeIndex,
        loopsVolumeIndex,
        nextLoopIndex,
        previousLoopIndex,
        numCommands
    };

    static constexpr int rivettaEffectId = 27;

    RivettaProcessor();
    ~RivettaProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Rivetta"; }
    void releaseResources() override {}
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void parameterValueChanged (int index, float value) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The child "Rivetta": per track i its MIDI tree "playerMidi<i>" and its state "player<i>". Tracks
    // without a title are named after the preset ("untitled" without one) and their index first.
    void saveExtraState (juce::ValueTree state) override;
    // Rebuilds the track list from the child "Rivetta" (at most 100 tracks, up to the first gap);
    // without any stored track one track remains, the first, cleared and selected.
    void loadExtraState (juce::ValueTree state) override;
    // Also notes the selected track's values that the views are about to overwrite: a load that then
    // selects another track gives them back to it.
    void restoreParameterValues (const juce::ValueTree& tree, bool withSession) override;

    //==============================================================================
    int getNumTracks() const;
    // Null outside the list.
    SamplePlayer* getTrack (int index) const;
    // The index of the last track whose effects host the selection points at; -1 when none. Tracks
    // without an effects host get an empty one on the way.
    int findSelectedIndex();
    SamplePlayer* getSelectedTrack();
    EffectsReferencer* getSelectedLoop() const noexcept { return selectedLoop.get(); }

    // Inserts a track at the index (appended when past the end), under the list's lock; answers it.
    SamplePlayer* insertTrack (int index, std::unique_ptr<SamplePlayer> track);
    // Takes the track at the index out while no block runs (callback lock, then the message-thread
    // lock) and deletes it once the locks are released. Message thread only.
    void removeTrack (int index);

    // A new track wired to this processor: the selection referencer, the shared rate, block size and
    // play head, and the current "Stack Decay".
    std::unique_ptr<SamplePlayer> createTrack();

    static constexpr int maxLoadedTracks = 100;

    // "Stack Decay" in dB as the factor written into every track: 10^(dB/20), 0 at -100 dB and below.
    static float stackDecayFactor (float decibels) noexcept;

    float getInputLevel (int channel) const noexcept { return inputLevels[channel & 1].load(); }
    float getOutputLevel (int channel) const noexcept { return outputLevels[channel & 1].load(); }
    // Where the audio thread stores them, for meters that read them on their own timers.
    const std::atomic<float>* getInputLevelSource (int channel) const noexcept { return &inputLevels[channel & 1]; }
    const std::atomic<float>* getOutputLevelSource (int channel) const noexcept { return &outputLevels[channel & 1]; }

    AudioNode thruNode, loopsNode;

private:
    void createParameters();
    void addCommand (const juce::String& name, int learnMode, int icon, juce::uint32 colour);
    void bindViewsToSelection();
    void applyStackDecay();
    static void runPostedCommand (InternalPlugin& target, int index);
    // Message thread: acts on a command parameter's new value.
    void handleCommandValue (int index, float value);
    void runCommand (int index, float value, float previous);
    void clearCurrentLoop (int s, float value);
    void focusTrack (int index);
    // The track-list part of a load, on the message thread; nothing once the load is superseded.
    void rebuildTracks (const juce::ValueTree& state, int generation);
    std::unique_ptr<SamplePlayer> createLoadedTrack (int playerNumber);
    void resetToFreshTrack (SamplePlayer& track);

    static float channelRms (const juce::AudioBuffer<float>& buffer, int channel, int numSamples);

    // The order the audio thread walks: an immutable copy of the list, published per change; old copies
    // go once the audio thread reads a newer one.
    struct TrackOrder
    {
        juce::Array<SamplePlayer*> tracks;
    };

    // Under tracksLock.
    void publishTrackOrderLocked();
    TrackOrder* acquireTrackOrder() noexcept;

    juce::OwnedArray<SamplePlayer> tracks;
    // A preset save walks the tracks on the processor's worker: a track removed meanwhile waits here
    // (message thread only) until no walk is left that may still hold it.
    juce::OwnedArray<SamplePlayer> retiredTracks;
    std::atomic<int> trackWalks { 0 };
    void deleteRetiredTracks();
    std::atomic<TrackOrder*> publishedOrder { nullptr };
    std::atomic<TrackOrder*> audioOrder { nullptr };
    juce::Array<TrackOrder*> retiredOrders;
    // The first track's state as the constructor left it: what a cleared first track goes back to.
    juce::ValueTree freshTrackState;
    juce::CriticalSection tracksLock;
    EffectsReferencer::Ptr selectedLoop;

    std::atomic<float> inputLevels[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> outputLevels[2] { { 0.0f }, { 0.0f } };

    // The input as it came, and the block and MIDI each track gets a fresh copy of.
    juce::AudioBuffer<float> inputCopy, trackBlock;
    juce::MidiBuffer trackMidi;

    // The track the views showed when a state's values were set, and its values then, by view row.
    struct ViewsBeforeLoad
    {
        SamplePlayer* track = nullptr;
        float values[numCommands] {};
    } viewsBeforeLoad;

    // Value objects of the views while no track is selected.
    juce::ReferenceCountedArray<ParameterValueObject> detachedViews;

    // The last notified value of each parameter, so a repeated notification does nothing.
    float lastNotified[numCommands] {};
    // Values set on other threads, waiting for the message thread.
    std::atomic<float> postedValues[numCommands] {};
    // The presses of the commands that act on a press, however short.
    PressCounter pressCounters[numCommands];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RivettaProcessor)
};
