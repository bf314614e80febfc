#pragma once

#include "framework/InternalPlugin.h"
#include "fxchain/EffectsReferencer.h"
#include "looper/AudioClip.h"
#include "looper/BPMShifter.h"
#include "platform/CooperativeStop.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class SamplePlayer;
class SamplePlayerBlockRoad;
class SamplePlayerEffectsHost;
class SamplePlayerMidiAdaptor;

// Finishes a recorded loop on its own thread: fades both ends, folds the overhang onto the head and cuts
// the take to whole bars. While the track records, it keeps room in the take ahead of the write head,
// looking every few milliseconds. The track asks whether a job runs before it plays or stacks.
class LoopRecordHelper : public rivetta::CooperativeThread, public juce::ChangeBroadcaster
{
public:
    explicit LoopRecordHelper (SamplePlayer& ownerToUse);
    ~LoopRecordHelper() override;

    // Starts a job; the helper counts as working from here until its work is done. From the audio
    // thread it only notes the job: the helper looks for it while the track records.
    void startJob();
    bool isWorking() const noexcept { return working.load(); }
    // A recording began: the helper watches its room from now on.
    void recordingStarted();

    static constexpr int pollIntervalMs = 5;

    void run() override;

    SamplePlayer& owner;
    int start = 0, end = 0, loopLength = 0;

private:
    std::atomic<bool> working { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRecordHelper)
};

//==============================================================================
// One clip track of the looper: a clip played once, looped, gated or as a long track, recorded in time
// with the bar, stacked onto, cued and kept on the master tempo.
//
// Threads: the commands run on the message thread. The block road reaches the message-thread-only
// commands through postCommand, which never allocates and never blocks; focus posts itself when called
// elsewhere. Flags shared with the audio thread are atomics.
class SamplePlayer : public InternalPlugin
{
public:
    // Indices of the parameter list; MIDI maps, automation, the adaptor and the screens use them.
    enum ParamIndex
    {
        launchIndex = 0,
        recordIndex = 1,
        playIndex = 2,
        stopIndex = 3,
        stackIndex = 4,
        clearIndex = 5,
        firstCueIndex = 6,
        firstClearCueIndex = 14,
        volumeIndex = 22,
        panIndex = 23,
        muteIndex = 24,
        soloIndex = 25,
        stackDecayIndex = 26,
        attackIndex = 27,
        decayIndex = 28,
        sustainIndex = 29,
        releaseIndex = 30,
        tempoIndex = 31,
        pitchIndex = 32,
        speedIndex = 33,
        freqIndex = 34,
        syncedLengthIndex = 35,
        sliceTriggerIndex = 36,
        sliceLengthIndex = 37,
        sliceOffsetIndex = 38,
        resyncIndex = 39,
        syncPositionIndex = 40,
        syncLockIndex = 41,
        numTrackParams = 42
    };

    static constexpr int numCues = 8;
    // Room a new recording's take starts with; the record helper doubles it as the take fills.
    static constexpr double recordingRoomSeconds = 8.0;
    static constexpr float referenceTempo = 120.0f;

    // Commands the block road hands to the message thread.
    enum class Command
    {
        stop = 1,
        clear,
        focus,
        startRecording,
        stopRecording,
        startStacking,
        endStacking,
        resyncTempo,
        entranceTempo
    };

    SamplePlayer();
    ~SamplePlayer() override;

    //==============================================================================
    const juce::String getName() const override { return "Sample Player"; }
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    bool isLoading() override;
    void prepare (double newRate, int newBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Starts playing from a position (-1: the first cue) with a velocity gain; nothing without a loaded clip.
    void launchAt (int position, float velocity);
    void setLooping (bool on);
    void setStacking (bool on);
    void startRecording();
    void stopRecording();
    // Releases the envelope from its current level; playing, want play and stacking off.
    void stop();
    // Empties the track: clip, track data, tempo and pitch, record and stack state.
    void clear();
    void toggleLoopPlay();
    void releaseIfGatedOrFinished();
    void setPlayMode (int mode);
    void cyclePlayMode();
    // Adapts looping, envelope and tempo to the play mode.
    void applyPlayMode();
    void setLoopLengthMeasures (float measures);
    // Power-of-two measures for a length in samples (0: the clip's), loop points reset to the whole clip.
    void fitLoopLengthToClip (double length);
    void computeSyncPosition();
    // The sync position at a given transport position in quarter notes.
    void computeSyncPosition (double ppq);
    // Jumps to the sync position.
    void resync();
    // Once the track has played a block, the jump is made by its next block, from that block's own
    // position, so it lands exactly on the transport's grid.
    // Resets rate, speed and pitch and derives the tempo again; nothing while "Resync" is already on.
    void resyncTempo();
    // A press of "Resync": as resyncTempo, unless the press is the echo of resyncTempo's own switch.
    void resyncTempoPressed();
    void applyKeyToPitch();
    // The tempo factor that fits the loop to the master bars.
    double computeTargetTempo();
    // Makes this track the selected loop; from another thread it posts itself.
    void focus();
    // Hands a command to the message thread; any thread, never allocates. Dropped when the track goes first.
    void postCommand (Command command);
    // Moves the play head as the waveform view drags it.
    void scrubTo (int position);
    // Ends a recording; a looped take hands its whole bars to the record helper.
    void finishRecording();
    // The record helper has folded a take: the loop starts in phase with the bar.
    void onRecordingFinished();
    // Adds the track's output to the looper's mix; nothing while its node reads silent.
    void addOutputTo (juce::AudioBuffer<float>& buffer);
    void releaseTempoHolds();
    void clearTrackData();

    //==============================================================================
    void setPlayerNumber (int number);
    int getPlayerNumber() const noexcept { return playerNumber; }
    bool isSelected() const;
    // Also ends a finished one-shot's playing state.
    bool isPlaying();
    bool isLoaded();
    bool isLongerThanMinute() const;
    int getClipLength() const;
    float getWaveformLevel (int position, int samplesPerPixel, int channel);
    juce::String getTitle() const;
    bool isLooping() const;
    float getCuePosition (int index) const;
    float getPlayPositionRatio() const;
    float guessClipTempo() const;
    juce::File getClipFile() const;
    // True while the clip holds samples and is not loading.
    bool holdsAudio() const;

    // The state code of the table and its store, which broadcasts a change when the code changes. The
    // block road computes it on the audio thread, so it never asks the disk: whether the clip's file
    // exists is noted on the message thread. The numbers are the codes the screens know.
    enum class TrackState
    {
        empty = 0,
        loaded = 1,
        playingOnce = 2,
        playingLooped = 3,
        playingLong = 4, // a clip longer than a minute
        recording = 5,
        stacking = 6,
        changing = 7,     // start or stop pending, or the envelope releasing
        recordingEnds = 8 // recording held or ending
    };

    int computeStateCode();
    // The track's change message from any thread: the block road announces through it without posting
    // a message from the audio thread.
    void announceChange() noexcept { trackChange.send(); }
    void setState (int code);
    void setState (TrackState state) { setState ((int) state); }
    int getState() const noexcept { return stateCode.load(); }
    bool isInState (TrackState state) const noexcept { return getState() == (int) state; }

    //==============================================================================
    void setCuePosition (int index, float fraction);
    // Unsets a cue (-1) and announces it.
    void clearCue (int index);
    void setSelectedLoopReferencer (EffectsReferencer::Ptr referencer) { selectedLoop = std::move (referencer); }
    EffectsReferencer* getSelectedLoopReferencer() const noexcept { return selectedLoop.get(); }
    void setScrubbing (bool shouldScrub) noexcept { scrubbing = shouldScrub; }
    bool isScrubbing() const noexcept { return scrubbing.load(); }
    bool isRecordHelperRunning() const;

    int getPlayMode() const noexcept { return playMode.load(); }
    int getEntranceType() const noexcept { return entranceType; }
    void setEntranceType (int type) noexcept { entranceType = type; }
    bool getSoloEntranceType() const noexcept { return soloEntranceType; }
    int getTempoEntranceType() const noexcept { return tempoEntranceType; }
    int getRecordStart() const noexcept { return recordStart.load(); }
    float getVelocityGain() const noexcept { return velocityGain.load(); }
    bool isRecording() const noexcept { return recording.load(); }
    // The engine's stacking flag, on from the stack command until the stack ends.
    bool isStacking() const noexcept { return stacking.load(); }
    // What the screens show as stacking: state code 6 while the clip plays.
    bool isStackingWhilePlaying();
    bool isStackRequested() const noexcept { return stackAfterRecording.load(); }
    bool getPlayingFlag() const noexcept { return playing.load(); }
    bool getWantPlay() const noexcept { return wantPlay.load(); }
    bool isFinishPending() const noexcept { return finishPending.load(); }
    bool nodeGainsNeedUpdate() noexcept { return nodeGainsChanged.exchange (false); }

    BPMShifter& getShifter() noexcept { return shifter; }
    AudioClip& getClip() noexcept { return *clip; }
    LoopRecordHelper& getRecordHelper() noexcept { return *recordHelper; }
    SamplePlayerEffectsHost& getSampleHost() noexcept { return *sampleHost; }
    ADSR_Generator& getEnvelope() noexcept { return shifter.getEnvelope(); }
    juce::ValueTree getTrackData() const { return trackData; }
    MidiParam& getLoopPoint (int index) const { return *loopPoints[juce::jlimit (0, 1, index)]; }

    //==============================================================================
    // Saved state: the child "samplePlayer" of the state tree. An unsaved recording gets its file path
    // at once and is written by the clip's own thread; nothing here touches the disk or the network.
    void saveExtraState (juce::ValueTree state) override;
    // Clears the clip, restores the child "samplePlayer" and starts loading the clip in the background.
    void loadExtraState (juce::ValueTree state) override;
    // The per-track MIDI tree "samplePlayer<player number>" inside the given tree.
    void saveMidiState (juce::ValueTree tree);
    void loadMidiState (juce::ValueTree tree);
    // After a load of the main processor's state: the values the load left are taken as handled, so
    // their reports, still on their way, start no command (a "Resync" the load switched included).
    void settleAfterLoad();
    // Fills the "meta" tree from the loaded clip's file: names, tags, duration, loop points, tempo.
    void readTrackData();
    // The file an unsaved recording is being written to, empty when none.
    juce::String getRecordingTarget() const;

    // Parameter values in display units.
    float valueOf (int index) const;
    void setValueOf (int index, float valueInUnits);

    //==============================================================================
    // Loading and store hooks (SamplePlayerLoading.cpp).
    juce::PopupMenu createLoadMenu();
    void handleLoadMenuResult (int id);
    // Opens "Load Audio"; the chosen file (none when cancelled) goes to loadMediaFile.
    void triggerLoadDialog();
    void loadMediaFile (const juce::String& path) override;
    // A library entry: its "audioFile", else "path", else its store file (downloaded first when missing).
    void loadEntry (const juce::ValueTree& entry);
    void handleDownloadedFile (const ApiReply& reply) override;
    void handleApiReply (const ApiReply& reply) override;
    // False while the clip is a store preview ("_p").
    bool canUseCurrentContent() override;
    void setContentOwned (bool owned) override;
    // Uploads a clip that has no store record yet, in the background: only a recording or a file the
    // user loaded in the program, never one a host chunk or a preset merely names.
    void uploadLinkedAudio (bool accountIsPrivileged) override;
    void requestClipInfo (bool synchronous);
    // Asks the store about the current clip again (by asset id, else by file name), as after a purchase.
    void purchaseAudio (bool synchronous);
    void fetchFullClipIfUsable();
    bool isDownloading();
    // The style sheet's icon index for the track's state; the pads resolve it to a path and colour it
    // themselves, so the shared icon set is never changed.
    int getStateIcon();
    juce::Colour getStateColour();
    void onClipLoaded();
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    // Announces the clip after a store purchase of it, so views look at its rights again.
    juce::ChangeBroadcaster clipChange;

    // Shows the file dialog (title, patterns, then the chosen file or none); empty: the native dialog.
    std::function<void (const juce::String&, const juce::String&, std::function<void (const juce::File&)>)>
        fileChooserLauncher;

private:
    friend class LoopRecordHelper;
    friend class SamplePlayerBlockRoad;

    // Marks the calling thread as inside this track's block while it lives: valueOf and isLooping
    // then keep what they read until the parameter change serial moves, so a block visits each of
    // its scattered parameter objects once at most. Other threads always read the objects.
    struct BlockValueScope
    {
        explicit BlockValueScope (const SamplePlayer& track) noexcept;
        ~BlockValueScope();
        const SamplePlayer& track;
        juce::Thread::ThreadID previous;
    };

    // The thread inside this track's block (a member, not a thread_local: in a plug-in loaded at run
    // time a thread's first touch of a thread_local may allocate, and that thread is the host's audio thread).
    mutable std::atomic<juce::Thread::ThreadID> blockThread { nullptr };
    bool isInOwnBlock() const noexcept { return blockThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId(); }
    // The slot after the track's parameters holds the head's looping switch.
    static constexpr int loopingSlot = numTrackParams;
    mutable std::array<float, numTrackParams + 1> blockValues {};
    mutable std::uint64_t blockValuesRead = 0;
    mutable std::uint32_t blockValuesSerial = 0;
    // Reads the slot's parameter, from blockValues when it has been read since the serial last moved.
    float blockValue (int slot) const;

    void createParameters();
    void runCommand (Command command);
    void runRecordHelperJob();
    void focusOnMessageThread();
    // moveHead: false after an entrance, which has put the head on the bar itself.
    void performResyncTempo (bool moveHead = true);
    void markNodeGainsChanged() noexcept { nodeGainsChanged = true; }
    void releaseEnvelope();
    bool clipIsReady() const { return holdsAudio(); }
    double getSharedSampleRate() const;
    double getTrackSampleRate() const;
    double getSharedSamplesPerBar() const;
    bool isTransportPlaying() const;
    // isLoaded without the disk, from the file check last made on the message thread.
    bool isLoadedForBlock() const;
    void noteClipFile();
    // The jumps that wait for the next block (see resync), done there from the block's start position.
    enum class PendingSync
    {
        none = 0,
        resync,
        barPhaseLaunch,
        lockToBar
    };
    void performPendingSync (double blockStartPpq);
    void resyncAt (double ppq);
    void lockToBarAt (double ppq);
    // Audio thread: a synced loop takes the tempo its bars ask for, at any change of the master's.
    void followMasterTempo();
    static constexpr double tempoFollowTolerance = 1.0e-6;
    // How far the head lies behind the transport's place in its bar, in clip samples (within half a bar).
    double barError (double ppq) const;
    // Moves the head by that error when it lies from the tolerance to the largest.
    void seekOntoTheBar (double ppq, double tolerance, double largest);
    // Each block: a loop in time that has come half a sample off its bar is put back on it.
    void keepOnTheBar (double ppq);
    // Gives the clip file's library entry the saved cue points, loop points and play settings.
    void noteInLibrary (const juce::ValueTree& record);
    void handleLoadingChange (juce::ChangeBroadcaster* source);
    std::unique_ptr<juce::FileChooser> fileChooser;

    BPMShifter shifter;
    std::unique_ptr<AudioClip> clip;
    std::unique_ptr<LoopRecordHelper> recordHelper;
    std::unique_ptr<SamplePlayerMidiAdaptor> adaptor;
    SamplePlayerEffectsHost* sampleHost = nullptr; // owned through the base's effects-host slot
    EffectsReferencer::Ptr selectedLoop;
    juce::ValueTree trackData { "trackData" };
    juce::OwnedArray<MidiParam> loopPoints;
    float cues[numCues] { 0.0f, 0.25f, 0.5f, 0.75f, -1.0f, -1.0f, -1.0f, -1.0f };

public:
    // The block road's rate ramp and its ends.
    juce::Array<float> rateRamp;
    float previousRate = 1.0f;
    std::atomic<float> currentRate { 1.0f }; // written by the block road, read by the screens
    float stackFade = 0.0f;

private:
    std::atomic<int> recordStart { 0 };
    std::atomic<float> velocityGain { 1.0f };
    juce::uint32 lastLaunchTime = 0;
    int playerNumber = 0;
    std::atomic<bool> recording { false }, stacking { false }, stackAfterRecording { false };
    std::atomic<bool> playing { false }, wantPlay { false };
    std::atomic<bool> finishPending { false };
    std::atomic<bool> scrubbing { false };
    std::atomic<bool> nodeGainsChanged { false };
    std::atomic<bool> resyncEchoPending { false };
    std::atomic<bool> clipFileExists { false };
    std::atomic<int> pendingSync { 0 };
    int handledLoads = 0;
    float sliceStart = -1.0f;
    std::atomic<int> stateCode { 0 };
    std::atomic<int> playMode { 1 };
    int entranceType = 1;
    bool soloEntranceType = false;
    int tempoEntranceType = 1;

    std::unique_ptr<SamplePlayerBlockRoad> road;
    DeferredChangeMessage trackChange { *this };

    juce::String recordingTarget; // guarded by recordingTargetLock
    juce::String userLoadedPath;  // the file loadMediaFile loaded last; guarded by recordingTargetLock
    juce::CriticalSection recordingTargetLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayer)
};

// Tempo in BPM that a clip of this length would have as whole bars: 240 / seconds, doubled below 80 and
// halved above 200 (at most 20 steps), 120 when still outside 80..200; 0 when either is 0.
float guessTempoFromLength (double numSamples, double sampleRate);
