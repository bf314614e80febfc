#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/AudioNode.h"
#include "framework/EffectChain.h"
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "framework/ObjectWithParamArray.h"
#include "framework/StoreLink.h"
#include "platform/CooperativeStop.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class EffectsHost;

// The base of every processor: a hostable plug-in instance with an ordered parameter list, the four
// stage parameters (Enabled, Gain, Mix, Live), a dry/wet stage, a mixer node and the block frame around
// the subclass's own DSP.
//
// A subclass passes stereo "In"/"Out" buses, declares its parameters into the list, sets effectId and
// overrides prepare, process and createUI. Whoever creates it then runs createEffectsHost (main
// processor only) and finishConstruction. A subclass whose load-save work or DSP uses its own members
// calls stopThreads() first thing in its destructor.
class InternalPlugin : public juce::AudioPluginInstance, public juce::Value::Listener, public juce::ChangeBroadcaster, public ObjectWithParamArray, public juce::ChangeListener, public juce::ValueTree::Listener, public juce::AudioProcessorParameter::Listener
{
public:
    // Bytes of MIDI each of the frame's own buffers holds without growing.
    static constexpr int midiReserveBytes = 4096;

    explicit InternalPlugin (const BusesProperties& buses);
    ~InternalPlugin() override;

    //==============================================================================
    // Registers the parameters added since the last call with the host, in list order, so host indices
    // equal list indices; the first call in a signed-in process also asks for the account's details.
    void finishConstruction();
    // Makes this the main instance with an effects host "FXHost" of at least 4 slots.
    void createEffectsHost();
    // The effects chain, created empty on first use.
    EffectChain* getEffectChain();
    // The same chain as the effects host it is, null for a chain of another kind (defined with
    // EffectsHost, in fxchain/).
    EffectsHost* getEffectsHost();
    bool hasEffectsHost() const noexcept { return effectsHost != nullptr; }
    // Takes the chain a subclass made for itself.
    void setEffectChain (std::unique_ptr<EffectChain> chain);

    // Stops the preset searcher and the load-save thread cooperatively; safe to call more than once.
    void stopThreads();
    bool threadsAreStopped() const noexcept { return threadsStopped; }

    //==============================================================================
    // The processor's own operations, in the order subclasses know them.
    virtual bool addEffectFromDescription (std::unique_ptr<juce::PluginDescription> description);
    virtual bool isLoading();
    virtual bool isSaving();
    virtual void prepare (double sampleRate, int blockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual bool canUseCurrentContent();
    virtual void setContentOwned (bool owned);
    virtual bool refreshOwnership();
    virtual void setAssetOwned (bool owned);
    virtual void uploadLinkedAudio (bool accountIsPrivileged);
    // The component the editor shows: the one the screens register for this processor, else the generic
    // one; none while no screens are installed.
    virtual juce::Component* createUI();
    // The component the editor frame shows in its "DEBUG" window; the base answers none.
    virtual juce::Component* markSharedFlag();
    virtual void loadMediaFile (const juce::String& path);
    virtual void loadExtraSettings (juce::ValueTree settings);
    virtual void handleApiReply (const ApiReply& reply);
    virtual void handleDownloadedFile (const ApiReply& reply);
    virtual void loadSettings();
    virtual void saveSettings();
    // The base versions restore and save the states of the state members; an override that keeps them
    // calls them first.
    virtual void loadExtraState (juce::ValueTree state);
    virtual void saveExtraState (juce::ValueTree state);
    virtual void loadSession (juce::ValueTree session);
    virtual void saveSession (juce::ValueTree session);

    // Preset and web hooks that later layers fill in; the base versions only count their calls.
    virtual juce::String getCurrentPresetName();
    virtual void loadPresetFile (const juce::String& presetName);
    virtual void selectNextPreset();
    virtual void selectPreviousPreset();
    virtual void handleWebReply();

    bool isBusy() { return isLoading() || isSaving(); }
    // True while "Preset Searching" rebuilds the preset index; its edits arrive on the message thread after.
    bool isSearchingPresets() const;
    bool belongsToProcessor() const override { return true; }

    //==============================================================================
    const juce::String getName() const override { return "Plugin"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    // Audio thread, for the next block only: its input holds only finite samples and was measured as
    // these levels (one per channel, kept by the caller until the block returns), as by a caller that
    // hands one input to many processors.
    void takeMeasuredInput (const BlockLevels* levels, int numChannels) noexcept
    {
        measuredInput = levels;
        measuredInputChannels = numChannels;
    }
    // Audio thread, for the next block only: the caller measures the block's output itself, in the pass
    // that mixes it, and hands the levels to the node with followOutputLevels. The block answers through
    // takeOwedOutputMeasure whether it left that measurement to the caller.
    void leaveOutputMeasureToCaller() noexcept { outputMeasureLeft = true; }
    bool takeOwedOutputMeasure() noexcept { return std::exchange (outputMeasureOwed, false); }
    using juce::AudioPluginInstance::processBlock;
    using juce::AudioPluginInstance::processBlockBypassed;
    // A null play head is ignored; the play-head members are passed it all the same.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The state tree built with session, as a binary value-tree stream.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Decodes a chunk strictly (binary value tree or XML-in-binary, the tree named getStateName) and
    // starts its load; a refused chunk changes nothing and answers false with one log line.
    bool setStateFromData (const void* data, int sizeInBytes, bool withSession);
    juce::ValueTree createStateTree (bool withSession);
    // Adopts the tree as the "state" tree and asks the worker to apply it; never waits for a run in
    // progress, which the new load generation supersedes.
    bool loadStateTree (juce::ValueTree tree, bool withSession);
    bool loadStateXml (const juce::XmlElement* xml, bool withSession);
    // For an embedded processor: its tree (no session) as the outer tree's first child, and back.
    void appendStateTo (juce::ValueTree& outerTree);
    void restoreStateFrom (const juce::ValueTree& outerTree);
    // Asks the service for the current preset's store record by name.
    virtual void requestPresetRecord (bool synchronous);

    // Counts adopted states; a run started for an older count applies nothing more.
    int getLoadGeneration() const noexcept { return loadGeneration.load(); }
    // True once the worker is told to stop or a newer state has been adopted.
    bool isLoadSuperseded (int generation) const;
    // From the worker: runs fn on the message thread and waits for it while the load stays current.
    // Answers whether fn ran; the message thread itself runs fn at once.
    bool callOnMessageThreadAndWait (std::function<void()> fn, int generation);
    // The same for work that no newer load supersedes (settings, preset saves): only a stop gives up.
    bool callOnMessageThreadUntilStopped (std::function<void()> fn);

    // How the last settings load went (ProcessorSettingsFile::Status) and whether the last save worked.
    std::atomic<int> settingsLoadStatus { -1 };
    std::atomic<bool> lastSettingsSaveOk { true };

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // The parameter's name, prefixed "(<processor>) " for every effect slot that exposes it.
    const juce::String getParameterName (int index) override;
    using juce::AudioPluginInstance::getParameterName;
    const juce::String getInputChannelName (int index) const override { return juce::String (index + 1); }
    const juce::String getOutputChannelName (int index) const override { return juce::String (index + 1); }
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    //==============================================================================
    // The MIDI and automation step: program changes, the MIDI ring and meter (main instance), MIDI
    // learn, automation ticks and smoothing. It runs at most once per block: processBlock opens the
    // block; an owner that runs the processor directly may bracket it with beginBlock/endBlock, and
    // every call outside an open block counts as a block of its own.
    void processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi);
    void beginBlock() noexcept;
    void endBlock() noexcept { blockOpen = false; }

    // The dry/wet, enable and node stage.
    void mixDryWet (juce::AudioBuffer<float>& buffer);
    // The wet share the frame or the slot gives this processor's output now: 0 while "Enabled" is off
    // or a load runs, else "Mix" (or 1 for a processor that applies its own "Mix" in process).
    float getFrameWetLevel();

    //==============================================================================
    bool isPresetDirty() const;
    void setDirty (bool shouldBeDirty);
    void createMetaAndStateTrees();
    juce::ValueTree getAssetTree();
    juce::ValueTree getOrCreatePresetTree (const juce::String& name);
    juce::ValueTree getPresetAssetTree (const juce::String& name);
    juce::Identifier getStateName() const;
    juce::StringArray getPresetNames();

    void setLive (bool shouldBeLive);

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void valueChanged (juce::Value&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;

    // Asks the web service for the account's details on a background thread, once per process, when
    // signed in without a cached "userId". The reply reaches handleWebReply on the message thread.
    void requestUserInfo();

    //==============================================================================
    // The background worker for settings and session loads and preset saves.
    class PlugLoadSave : public rivetta::CooperativeThread
    {
    public:
        enum Mode
        {
            loadSettingsMode = 0,
            noWorkMode = 1,
            loadTreeMode = 2,
            savePresetMode = 3
        };

        explicit PlugLoadSave (InternalPlugin& ownerToUse);
        ~PlugLoadSave() override;

        // Starts a run in the given mode. While a run is in progress the request is kept (the latest
        // one wins) and runs right after it, so no request is lost to a run that is just ending.
        void start (int newMode, juce::ValueTree tree = {}, int generation = 0);
        // The mode of the run in progress, -1 when idle.
        int getActiveMode() const noexcept { return activeMode.load(); }
        // The load generation the run in progress was started for.
        int getRunGeneration() const noexcept { return runGeneration.load(); }

        void run() override;

        InternalPlugin& owner;
        juce::ValueTree workTree;
        std::atomic<int> mode { noWorkMode };

    private:
        std::atomic<int> activeMode { -1 }, runGeneration { 0 };
        // Guards the requests below and workTree.
        juce::CriticalSection requestLock;
        bool working = false;
        // A settings load asked for during a run is kept apart, so a later state load cannot replace it.
        bool settingsPending = false, jobPending = false;
        int pendingMode = noWorkMode, pendingGeneration = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugLoadSave)
    };

    // "Preset Searching": rebuilds the preset index from the files at background priority. It works on
    // a copy of the index taken when it starts and posts its edits to the message thread in one call,
    // which a processor that has gone (or is stopping) never receives.
    class PresetSearcher : public rivetta::CooperativeThread
    {
    public:
        explicit PresetSearcher (InternalPlugin& ownerToUse);
        ~PresetSearcher() override;

        // Starts one rebuild of the owner's current index; false while one runs or after a stop.
        bool startRebuild();
        void run() override;

        InternalPlugin& owner;
        // Called before each entry, file and attribute the rebuild visits (tests hold a run with it).
        std::function<void()> stepHook;

        struct Work;

    private:
        bool shouldStop();

        std::shared_ptr<Work> work;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearcher)
    };

    // The work of one load-save run, on the worker thread while it holds loadSaveLock.
    virtual void runLoadSaveJob (int mode, juce::ValueTree workTree);
    // Mode 2: restores parameters (unless the adoption already did), node, session and extra state
    // from the tree, stopping as soon as the run is superseded.
    void applyStateTree (juce::ValueTree tree, int generation);
    // The values a state gives, on the thread that adopts it: a host reads the parameters as soon as
    // its restore call returns (and may write back what it read). The processor's enable state (not
    // on the main processor), every saved parameter and the mixer node.
    virtual void restoreParameterValues (const juce::ValueTree& tree, bool withSession);
    // Writes the settings tree to its file; false when it could not be written.
    bool saveSettingsFile();
    // Message thread: adopts a settings tree read from the file and applies it.
    void applySettingsTree (juce::ValueTree settings);
    // Starts the worker's settings load once, on the main instance only.
    void startSettingsLoad();

    // How often the hooks that later layers fill were called; outlives the processor for tests.
    struct HookCalls
    {
        std::atomic<int> loadPresetFile { 0 }, selectNextPreset { 0 }, selectPreviousPreset { 0 },
            handleWebReply { 0 }, loadSettings { 0 }, saveSettings { 0 }, userInfoRequests { 0 },
            loadTree { 0 }, savePreset { 0 };
        juce::String lastPresetFileRequested;
    };

    //==============================================================================
    // Preset files, the preset index, packs and navigation (InternalPluginPresets.cpp).
    // Files live in <Presets>/<processor>/<pack>/<name>.fx; names and packs from outside become one legal
    // file-name component, and nothing is created, moved or deleted outside the processor's folder.

    // Writes the current state as a preset file named after the meta "name" (else "preset_name"),
    // through a temporary file; false when nothing was written (no name, loading, lock busy on the
    // message thread, write failure), in which case the old file stays and no change is sent.
    bool savePresetFile();
    // The same, naming the file written (left alone when nothing was).
    bool savePresetFile (juce::File& written);
    // The newest <name>.fx below the processor's folder (other copies are deleted), or empty.
    juce::String resolvePresetFile (const juce::String& name);
    void requestPresetDownload (const juce::String& name);
    // Clears the download marker, and a pending load of that name, once its download ended or failed.
    void presetDownloadEnded (const juce::String& name);
    // Merges a store record into its index entry. Only a record from the service's replies for the
    // signed-in account (fromServiceReply) may set "owned"; nothing happens while loadSaveLock is held.
    void readPresetMetadata (juce::ValueTree record, bool fromServiceReply);
    juce::ValueTree getMetaTree() const { return metaTree; }
    // The folder this processor's presets live in.
    juce::File getProcessorPresetsFolder() const;

    void rescanPresetFiles (bool withoutRebuild);
    void loadPresetAt (int index);
    juce::StringArray getPackNames();
    juce::StringArray getPresetFilesInPack (const juce::String& pack);
    juce::ValueTree getPacksTree();
    // Reads a preset file into its index entry and moves a file lying directly in the processor's
    // folder into its pack folder; false for a file that is no preset (it stays where it is).
    bool addPresetFileToIndex (const juce::String& path);
    void addPresetToIndexByName (const juce::String& name);
    void applyScannedPresetIndex (juce::ValueTree index);

    int getAssetId();
    juce::URL getAssetAudioUrl();
    juce::String getAssetLocalAudioPath();
    void requestAssetInfo (bool synchronous);
    void mergeAssetInfo (juce::ValueTree info);
    // True (and the id forgotten) when requestAssetInfo asked for that id and no reply merged it yet.
    bool takeAskedAssetId (int id);

    // The preset layer's own steps and state; not for callers outside it.
    void bindPresetIndex();
    bool loadPresetFromFile (const juce::String& name, const juce::File& file);
    bool writePresetFileLocked (juce::File* written = nullptr);
    // Message thread: the preset tree of the current state and where its file goes; none for no name.
    juce::ValueTree collectPresetFile (const juce::File& processorFolder, juce::File& packFolder, juce::File& target);
    void requestPresetRecordIfMain();
    void applyPresetRebuild (const PresetSearcher::Work& result);
    juce::Array<int> askedAssetIds;
    juce::CriticalSection askedAssetIdsLock;

    //==============================================================================
    // Store rights and web replies, through the store link (InternalPluginStore.cpp).
    // After a store record of the asset was merged: fetches its audio from the store's own hosts
    // into the library when the local file is missing.
    void fetchAssetAudioIfMissing();
    // Writes the asset's and the preset's "owned" from the signed-in account's ownership records.
    void applyOwnershipRecords();
    // Applies one stored reply of the web client (handleWebReply's step for each reply).
    void applyWebReply (const ApiReply& reply);
    void applyDownloadedFile (const ApiReply& reply);

    // Starts the Admin menu's job for item ids 7 to 11 on this processor's own content rescanner, for a
    // privileged account only and one job at a time; false when refused.
    bool startAdminJob (int menuId);
    bool isAdminJobRunning() const;
    // The wait between the rescanner's looks at this processor, for jobs started from now on.
    int adminPollIntervalMs = 100;

    // What this processor asks of the store (offline when the application installed none).
    StoreLink& getStore() const noexcept { return *store; }

    //==============================================================================
    AudioNode node;
    std::shared_ptr<EngineContext> context;
    // read by the audio thread, set on the message thread
    std::atomic<bool> followHost { true };
    float midiInLevel = 0.0f, midiOutLevel = 0.0f;
    juce::String pendingPresetName;
    juce::ChangeBroadcaster loadSessionRequest, savePresetRequest;
    std::unique_ptr<PresetSearcher> presetSearcher;
    bool presetListScanned = false;
    std::atomic<float> processLoad { 0.0f };
    bool isMainInstance = false;
    // A member of another effect (set by MemberEffects::add): the frame crossfades its output with its
    // dry input by its own "Mix" and "Enabled", without the node's gains.
    bool isMemberEffect = false;
    // The browser offers audio clips beside presets (the clip track only).
    bool browsesAudio = false;
    // The processor applies its own "Mix" inside process; the frame and the slot then take its output whole.
    bool mixesInProcess = false;

    // A list of member effects the frame serves for its owner (MemberEffects bound to the owner).
    class MemberList
    {
    public:
        virtual ~MemberList() = default;
        virtual void setPlayHead (juce::AudioPlayHead* playHead) = 0;
        virtual void saveStates (juce::ValueTree tree) const = 0;
        virtual void loadStates (const juce::ValueTree& tree) = 0;
    };

    // The members setPlayHead passes the play head on to, and those whose states the base extra state
    // holds; none unless a MemberEffects list is bound for it.
    MemberList* playHeadMembers = nullptr;
    MemberList* stateMembers = nullptr;

    juce::Array<int> activeGestures;
    bool armToRecord = false;
    int lastProgramNumber = -1;
    std::unique_ptr<PlugLoadSave> loadSave;
    juce::CriticalSection loadSaveLock;
    juce::ValueTree packsTree { "packs" }, presetsTree { "presets" }, metaTree { "meta" },
        stateTree { "state" }, settingsTree { "settings" };
    juce::StringArray presetIndexNames, presetNames, favouritePresets;
    bool loadDefaultPresetOnStart = true;
    juce::String defaultPresetName { "Default" };
    bool defaultPresetRequested = false;
    int effectId = -1;
    std::unique_ptr<EffectChain> effectsHost;
    MidiParam enabledParam, gainParam, mixParam;
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixRamp;
    MidiParam liveParam;

    std::shared_ptr<HookCalls> hookCalls = std::make_shared<HookCalls>();

    // How many parameters of the list are registered with the host.
    int getNumRegisteredParams() const noexcept { return numRegistered; }

private:
    class MessagePoster;

    enum PostedCommand
    {
        postLoadDefaultPreset = 1,
        postSelectNext,
        postSelectPrevious
    };

    bool callOnMessageThreadWhile (std::function<void()> fn, std::function<bool()> stillWanted);
    void setUpStageParameters();
    // One block of at most the prepared size; offsetInHostBlock is where it starts in the host's block.
    void processPart (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int offsetInHostBlock);
    const BlockLevels* measuredInput = nullptr;
    int measuredInputChannels = 0;
    bool outputMeasureLeft = false, outputMeasureOwed = false;
    static constexpr int loadTimingInterval = 4;
    int longBlocksUntilTimed = 0;
    void clearRunawayChannels (juce::AudioBuffer<float>& buffer, int numSamples) const;
    void mixMemberDryWet (juce::AudioBuffer<float>& buffer, float wet);
    void updateActivityLevel (float& level, const juce::MidiBuffer& midi) const;
    void handlePostedCommands();
    void postCommand (int command);
    bool isParamStateTree (const juce::ValueTree& tree, bool& isMeta);
    bool isLoggedIn() const;

    // Audio thread: the registered parameters with per-block work, rebuilt when a parameter gains some.
    void refreshParamsWithBlockWork() noexcept;

    int numRegistered = 0;
    // Indices of the parameters refreshParamsWithBlockWork found; a count of -1: more than fit, and
    // every parameter is stepped.
    static constexpr int maxParamsWithBlockWork = 32;
    std::array<int, maxParamsWithBlockWork> paramsWithBlockWork {};
    int numParamsWithBlockWork = 0;
    bool paramsWithBlockWorkKnown = false;
    std::uint32_t blockWorkSerialSeen = 0;
    int blockWorkScannedFor = 0;
    juce::MidiBuffer localMidi, learnDiscard, midiCopy, partMidi, partsOutMidi;
    std::uint64_t blockSerial = 0, stepSerial = ~(std::uint64_t) 0;
    bool blockOpen = false;

    std::unique_ptr<StoreLink> store;
    std::unique_ptr<MessagePoster> poster;
    bool threadsStopped = false;
    std::atomic<int> loadGeneration { 0 };
    // The last load generation whose parameter values were set when its tree was adopted, and the
    // last one whose run has ended: until the current one has, the processor counts as loading.
    std::atomic<int> valuesRestoredGeneration { -1 }, appliedGeneration { 0 };
    std::atomic<bool> settingsLoadStarted { false };
    // Loads whose parameter reports have not all reached the message thread yet.
    std::shared_ptr<std::atomic<int>> loadEchoesPending = std::make_shared<std::atomic<int>> (0);
    juce::AudioSource* previewPlayer = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
