/*
 * Runs a processor's life outside its audio block: construction, teardown, background loads and
 * saves, dirty tracking and answers to the host. The constructor makes the store link, the worker
 * and the listeners, finishConstruction then registers the parameters, and the destructor ends
 * windows and threads before the members they use. Load and save requests go through PlugLoadSave,
 * whose thread calls back into runLoadSaveJob under loadSaveLock. Posted commands cross to the
 * message thread through a queue. Parameter and tree listeners mark the preset dirty but stay
 * quiet during loads and saves, so restoring a state does not count as an edit.
 */
#include "framework/InternalPlugin.h"

#include "framework/DeferredUpdater.h"

#include "framework/ThemeIds.h"
#include "framework/ViewLink.h"

namespace
{
constexpr juce::uint32 enabledColour = 0x80FFD700;
constexpr juce::uint32 liveOnColour = 0xFFADD8E6;
constexpr juce::uint32 liveOffColour = 0xFFFFD700;

std::atomic<bool> userInfoRequestedThisProcess { false };

const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
} // namespace

//==============================================================================
// Carries the frame's requests to the message thread without allocating on the audio thread: a small
// lock-free queue of command codes, drained by one async update. Destroying it with the processor
// cancels whatever is still queued.
class InternalPlugin::MessagePoster : public DeferredUpdater
{
public:
    explicit MessagePoster (InternalPlugin& o) : owner (o) {}
    ~MessagePoster() override { cancelUpdate(); }

    void post (int command)
    {
        // A single slot can land in either block of the ring, so both are looked at. With both
        // empty the queue is full, which an AbstractFifo of 64 reaches at 63 waiting commands.
        const auto scope = fifo.write (1);

        if (scope.blockSize1 > 0)
            commands[(size_t) scope.startIndex1] = command;
        else if (scope.blockSize2 > 0)
            commands[(size_t) scope.startIndex2] = command;
        else
            return; // queue full: the request is dropped rather than waiting

        requestUpdate();
    }

    void handleUpdate() override
    {
        // A command may end with the owner deleted, and this poster with it. The weak reference is
        // tested before the queue on each turn, so the loop then ends without touching either.
        const juce::WeakReference<InternalPlugin> alive (&owner);

        while (alive != nullptr && fifo.getNumReady() > 0)
        {
            int command = 0;
            {
                // The inner block closes the read before the command runs, so the slot is free
                // again and the queue is not touched if the command removes the owner.
                const auto scope = fifo.read (1);
                command = scope.blockSize1 > 0 ? commands[(size_t) scope.startIndex1]
                                               : commands[(size_t) scope.startIndex2];
            }

            switch (command)
            {
                case postLoadDefaultPreset: owner.loadPresetFile (owner.defaultPresetName); break;
                case postSelectNext: owner.selectNextPreset(); break;
                case postSelectPrevious: owner.selectPreviousPreset(); break;
                default: break;
            }
        }
    }

private:
    InternalPlugin& owner;
    juce::AbstractFifo fifo { 64 };
    std::array<int, 64> commands {};
};

void InternalPlugin::postCommand (int command)
{
    if (poster != nullptr)
        poster->post (command);
}

//==============================================================================
InternalPlugin::PlugLoadSave::PlugLoadSave (InternalPlugin& ownerToUse)
    : rivetta::CooperativeThread ("Plug Load-Save Thread"), owner (ownerToUse)
{
}

InternalPlugin::PlugLoadSave::~PlugLoadSave()
{
    // The thread has to be gone before the members that run uses are destroyed.
    stopCooperatively();
}

void InternalPlugin::PlugLoadSave::start (int newMode, juce::ValueTree tree, int generation)
{
    {
        const juce::ScopedLock sl (requestLock);

        // A settings load brings no tree, so the tree of a state load that is still waiting stays
        // in place.
        if (tree.isValid())
            workTree = tree;

        // One job slot is kept, so with a run in progress, requests for generations 5 and 6 leave
        // only 6 to be run. The lock makes this choice and the end of run exclude each other.
        if (working)
        {
            if (newMode == loadSettingsMode)
            {
                settingsPending = true;
            }
            else
            {
                jobPending = true;
                pendingMode = newMode;
                pendingGeneration = generation;
            }
            return;
        }

        working = true;
        mode = newMode;
        runGeneration = generation;
    }

    // A run that has just cleared its flag may still be returning; it has nothing left to do.
    if (isThreadRunning())
        waitForThreadToExit (-1);

    startThread();
}

void InternalPlugin::PlugLoadSave::run()
{
    for (;;)
    {
        int runMode;
        juce::ValueTree tree;
        {
            // The mode and tree are copied under the lock, so a start during the job can replace
            // workTree without changing which tree this run works on.
            const juce::ScopedLock sl (requestLock);
            runMode = mode.load();
            tree = workTree;
        }

        {
            // The mode is published only once the lock is held, so isLoading and isSaving report a
            // job that has really begun. This lock is released before requestLock is taken again,
            // and run never holds the two together.
            const juce::ScopedLock sl (owner.loadSaveLock);
            activeMode = runMode;
            owner.runLoadSaveJob (runMode, tree);
            activeMode = -1;
        }

        const juce::ScopedLock sl (requestLock);

        // The check and the clearing of working share one lock. A start that came earlier has left
        // a pending flag to be found here, and one that comes later sees working false and starts
        // the thread anew. A stop drops whatever is pending.
        if (threadShouldExit() || ! (jobPending || settingsPending))
        {
            jobPending = settingsPending = false;
            working = false;
            return;
        }

        // a state load first, then the settings, as at the end of a load
        if (jobPending)
        {
            // settingsPending is left set, so with both waiting the loop makes two more passes:
            // the job first, then the settings.
            jobPending = false;
            mode = pendingMode;
            runGeneration = pendingGeneration;
        }
        else
        {
            settingsPending = false;
            mode = loadSettingsMode;
        }
    }
}

//==============================================================================
InternalPlugin::InternalPlugin (const BusesProperties& buses)
    : juce::AudioPluginInstance (buses),
      context (EngineContext::getShared()),
      enabledParam ("intPlugEnabled", unitRange),
      gainParam ("Gain", unitRange),
      mixParam ("Mix", unitRange),
      liveParam ("live", unitRange),
      poster (std::make_unique<MessagePoster> (*this))
{
    // The store comes first and must exist from here on, since stopThreads and isLoggedIn use it
    // without a null check.
    store = StoreLink::createFor (*this);
    setUpStageParameters();

    loadSave = std::make_unique<PlugLoadSave> (*this);
    presetSearcher = std::make_unique<PresetSearcher> (*this);
    loadDefaultPresetOnStart = true;
    // In a constructor this call reaches the base version, whatever a subclass overrides.
    getCurrentPresetName(); // pools its names here, not in the first block

    loadSessionRequest.addChangeListener (this);
    savePresetRequest.addChangeListener (this);
    metaTree.addListener (this);
    stateTree.addListener (this);

    for (auto* midi : { &localMidi, &learnDiscard, &midiCopy })
        midi->ensureSize (midiReserveBytes);
}

void InternalPlugin::setUpStageParameters()
{
    gainParam.setValueInUnits (1.0f);
    gainParam.getValueObject()->setRange (-20.0f, 20.0f);
    gainParam.setRange (-20.0f, 20.0f);
    gainParam.setUnits ("dB");

    mixParam.getValueObject()->setRange (0.0f, 100.0f);
    mixParam.setRange (0.0f, 100.0f);
    // Normalised 1 is the top of the 0 to 100 range set above, so a new processor starts fully
    // wet.
    mixParam.setNormalisedValue (1.0f, true, 0.0);
    mixParam.setDefaultValue (1.0f, true);
    mixParam.setUnits ("%");

    liveParam.setDisplayName ("Live");
    liveParam.setValueInUnits (0.0f);
    liveParam.setLearnButtonMode (1);
    liveParam.getValueObject()->setDisplayStyle ((int) liveOnColour);

    liveParam.getValueObject()->setIconIds (ThemeIds::liveIcon, ThemeIds::liveIcon);
    enabledParam.getValueObject()->setIconIds (ThemeIds::powerOnIcon, ThemeIds::powerOffIcon);

    // From here on a change of Live reaches setLive through changeListenerCallback.
    liveParam.addChangeListener (this);

    enabledParam.setDisplayName ("Enabled");
    enabledParam.setValueInUnits (1.0f);
    enabledParam.getValueObject()->setDisplayStyle ((int) enabledColour);
    enabledParam.setLearnButtonMode (1);
    enabledParam.setDefaultValue (1.0f, true);
    enabledParam.setSaveMode (1);
    enabledParam.sendChangeMessage();

    effectId = -1;
}

InternalPlugin::~InternalPlugin()
{
    if (auto* views = ViewLink::get())
    {
        if (isMainInstance)
            views->closeAllWindows();

        // Its pop-ups hold on to the processor: they go first, while it can still be named.
        views->closeWindowsOwnedBy (*this);
    }

    stopThreads();
    // Weak references read null from now on, which also ends a drain loop of the poster that is
    // still on the stack.
    masterReference.clear();

    liveParam.removeChangeListener (this);
    metaTree.removeListener (this);
    stateTree.removeListener (this);
    loadSessionRequest.removeChangeListener (this);
    savePresetRequest.removeChangeListener (this);
    poster.reset();

    // This comes after the threads have stopped, so no settings load can replace the tree during
    // the save. Called from a destructor, it runs this class's saveSettings and not a subclass's
    // override.
    if (isMainInstance)
        saveSettings();

    // Registration follows list order, so the registered parameters are the first numRegistered
    // entries and the rest sit behind them.
    for (int i = 0; i < numRegistered; ++i)
        getParam (i)->removeListener (this);

    // The host's parameter tree owns what was registered with it; the list keeps only the rest.
    params.removeRange (0, numRegistered, false);
    effectsHost.reset();
    store.reset();
}

void InternalPlugin::stopThreads()
{
    // A subclass's destructor may have called this already, in which case the call from the base
    // destructor returns here.
    if (threadsStopped)
        return;

    threadsStopped = true;

    // the store's rescanner drives the processor, so it goes first
    store->stopThreads();

    if (presetSearcher != nullptr)
        presetSearcher->stopCooperatively();

    if (loadSave != nullptr)
        loadSave->stopCooperatively();
}

//==============================================================================
void InternalPlugin::finishConstruction()
{
    // Starting at numRegistered lets a later call add only what is new: with 4 registered and 7 in
    // the list, indices 4 to 6 are handed over.
    for (int i = numRegistered; i < getNumParams(); ++i)
    {
        auto* param = getParam (i);
        juce::AudioProcessor::addParameter (param);
        param->addListener (this);
        numRegistered = i + 1;
    }

    // Each index is held at most once, so this room keeps gesture tracking from allocating: 12
    // registered parameters reserve 20 entries.
    activeGestures.ensureStorageAllocated (numRegistered + 8);

    // The flag is claimed only when signed in, so a signed-out processor leaves the request to a
    // later one.
    if (isLoggedIn() && ! userInfoRequestedThisProcess.exchange (true))
        requestUserInfo();
}

bool InternalPlugin::isLoggedIn() const { return store->isLoggedIn(); }

void InternalPlugin::requestUserInfo() { store->requestUserInfo(); }

void InternalPlugin::createEffectsHost()
{
    isMainInstance = true;

    // A chain made earlier by getEffectChain or setEffectChain is kept as it is, without the name,
    // title and minimum of slots given here.
    if (effectsHost == nullptr)
    {
        const EngineContext::Scope scope (context);
        effectsHost = createEffectChain();
        effectsHost->setName ("FXHost");
        effectsHost->setTitle ("Effects Host");

        while (effectsHost->getNumSlots() < 4)
            effectsHost->addSlot();

        effectsHost->addChangeListener (this);
    }

    startSettingsLoad();
}

EffectChain* InternalPlugin::getEffectChain()
{
    if (effectsHost == nullptr)
    {
        // Processors take EngineContext::getShared in their constructor. The scope makes those
        // created with the chain share this instance's context, and so its play head.
        const EngineContext::Scope scope (context);
        effectsHost = createEffectChain();
        effectsHost->addChangeListener (this);
    }

    return effectsHost.get();
}

// Null is accepted and leaves the processor without a chain until getEffectChain makes one. The
// listener is taken off first because the move destroys the old chain.
void InternalPlugin::setEffectChain (std::unique_ptr<EffectChain> chain)
{
    if (effectsHost != nullptr)
        effectsHost->removeChangeListener (this);

    effectsHost = std::move (chain);
}

void InternalPlugin::startSettingsLoad()
{
    // Once per processor. A flag says so, not the tree: the worker's load replaces the tree, and the
    // repeated start of the standalone shell comes while that load may run.
    if (! isMainInstance || settingsLoadStarted.exchange (true))
        return;

    settingsTree.setProperty ("loaded", true, nullptr);

    if (! loadSave->threadShouldExit())
        loadSave->start (PlugLoadSave::loadSettingsMode);
}

void InternalPlugin::runLoadSaveJob (int mode, juce::ValueTree tree)
{
    switch (mode)
    {
        case PlugLoadSave::loadSettingsMode:
            loadSettings();
            sendChangeMessage();
            break;
        case PlugLoadSave::loadTreeMode:
            hookCalls->loadTree++;
            // The run's generation goes along so that the load can give up once a newer state has
            // been adopted.
            applyStateTree (tree, loadSave->getRunGeneration());
            break;
        case PlugLoadSave::savePresetMode:
            hookCalls->savePreset++;
            // The worker waits for the message thread with loadSaveLock held, so code on the
            // message thread must not block on that lock. A failed save leaves the dirty mark as
            // it was.
            if (savePresetFile())
                callOnMessageThreadUntilStopped ([this] { setDirty (false); });
            break;
        default:
            break;
    }
}

//==============================================================================
bool InternalPlugin::addEffectFromDescription (std::unique_ptr<juce::PluginDescription> description)
{
    getEffectChain()->addPlugin (std::move (description));
    return true;
}

bool InternalPlugin::isLoading()
{
    const auto mode = loadSave != nullptr ? loadSave->getActiveMode() : -1;
    // An adopted state whose run has not ended (or not begun) counts too: its values are set, its
    // tracks, clips and members not yet.
    return mode == PlugLoadSave::loadSettingsMode || mode == PlugLoadSave::loadTreeMode
           || appliedGeneration.load() < loadGeneration.load();
}

bool InternalPlugin::isSaving()
{
    const auto mode = loadSave != nullptr ? loadSave->getActiveMode() : -1;
    return mode == PlugLoadSave::noWorkMode || mode == PlugLoadSave::savePresetMode;
}

void InternalPlugin::uploadLinkedAudio (bool) {}

juce::Component* InternalPlugin::markSharedFlag()
{
    // The flag lives in the shared parts, so it shows in each context built over them.
    context->sharedFlag = 1;
    return nullptr;
}

void InternalPlugin::loadMediaFile (const juce::String&) {}
void InternalPlugin::loadExtraSettings (juce::ValueTree) {}
void InternalPlugin::handleApiReply (const ApiReply&) {}
void InternalPlugin::handleDownloadedFile (const ApiReply&) {}
void InternalPlugin::loadExtraState (juce::ValueTree state)
{
    if (stateMembers != nullptr)
        stateMembers->loadStates (state);
}

void InternalPlugin::saveExtraState (juce::ValueTree state)
{
    if (stateMembers != nullptr)
        stateMembers->saveStates (state);
}

void InternalPlugin::loadSession (juce::ValueTree) {}
void InternalPlugin::saveSession (juce::ValueTree) {}

juce::String InternalPlugin::getCurrentPresetName()
{
    // pooled once: the frame asks from the audio thread
    static const juce::Identifier name ("name"), presetName ("preset_name"), legacyName ("presetName");

    // The first property that exists wins, even when it is empty: with "name" set to an empty
    // text, "preset_name" is not consulted.
    for (const auto* id : { &name, &presetName, &legacyName })
        if (const auto* value = metaTree.getPropertyPointer (*id))
            return value->toString();

    return {};
}


//==============================================================================
juce::Component* InternalPlugin::createUI()
{
    const EngineContext::Scope scope (context);
    auto* views = ViewLink::get();
    return views != nullptr ? views->createUI (*this) : nullptr;
}

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    // the screens read this instance's transport
    const EngineContext::Scope scope (context);
    auto* views = ViewLink::get();
    return views != nullptr ? views->createEditor (*this) : nullptr;
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Mono to mono and stereo to stereo pass, while mono to stereo is refused because the two sets
    // must be equal.
    return in == out && in.size() >= 1 && in.size() <= 2;
}

const juce::String InternalPlugin::getParameterName (int index)
{
    auto* param = getParam (index);

    if (param == nullptr)
        return {};

    auto text = param->getName (10);

    if (effectsHost == nullptr)
        return text;

    // Each prefix goes in front of the last, so names A and B turn "Mix" into "(B) (A) Mix". The
    // limit of 10 characters applies to the parameter's own name only.
    for (const auto& name : effectsHost->getProcessorNamesExposing (*param))
        text = "(" + name + ") " + text;

    return text;
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = getName();
    description.descriptiveName = getName();
    description.fileOrIdentifier = getName();
    description.uniqueId = effectId;
    description.lastFileModTime = juce::Time (0);
    description.pluginFormatName = "custom";
    description.manufacturerName = "Quillmarsh Software";
    description.category = "Native";
    description.version = "8.2.8";
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    // A listed description with this flag set is left out by EngineContext::getEffectPluginTypes.
    description.isInstrument = getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
}

//==============================================================================
bool InternalPlugin::isPresetDirty() const
{
    // A meta tree without the property counts as dirty, so after createMetaAndStateTrees edits are
    // ignored as already dirty until setDirty (false) is called.
    return metaTree.hasProperty ("dirty") ? (bool) metaTree.getProperty ("dirty") : true;
}

void InternalPlugin::setDirty (bool shouldBeDirty)
{
    if (! metaTree.isValid())
        return;

    // The meta tree goes first because each write calls valueTreePropertyChanged at once. When
    // marking dirty, that callback then finds isPresetDirty true and returns. With the state tree
    // first it would call setDirty again from inside this one.
    metaTree.setProperty ("dirty", shouldBeDirty, nullptr);
    stateTree.setProperty ("dirty", shouldBeDirty, nullptr);

    sendChangeMessage();
}

void InternalPlugin::createMetaAndStateTrees()
{
    // Assigning to a ValueTree that has listeners calls valueTreeRedirected, so they come off for
    // the swap and no change message goes out. They are put back on the new trees.
    metaTree.removeListener (this);
    stateTree.removeListener (this);
    metaTree = juce::ValueTree ("meta");
    stateTree = juce::ValueTree ("state");
    metaTree.addListener (this);
    stateTree.addListener (this);
}

juce::ValueTree InternalPlugin::getAssetTree()
{
    // The first call adds the child, which sends a change message through valueTreeChildAdded.
    return metaTree.getOrCreateChildWithName ("asset", nullptr);
}

juce::ValueTree InternalPlugin::getOrCreatePresetTree (const juce::String& requestedName)
{
    auto name = requestedName;
    const auto current = getCurrentPresetName();

    // A name that differs from the current one only in case takes its spelling, so asking for
    // "pad" while "Pad" is loaded finds that entry. The lookup below is case-sensitive and would
    // add a second one.
    if (name != current && name.equalsIgnoreCase (current))
        name = current;

    auto preset = presetsTree.getChildWithProperty ("name", name);

    if (! preset.isValid())
    {
        preset = juce::ValueTree ("Preset");
        preset.setProperty ("name", name, nullptr);
        presetsTree.appendChild (preset, nullptr);
    }

    return preset;
}

juce::ValueTree InternalPlugin::getPresetAssetTree (const juce::String& name)
{
    return getOrCreatePresetTree (name).getOrCreateChildWithName ("asset", nullptr);
}

juce::Identifier InternalPlugin::getStateName() const
{
    auto text = getName().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
    // A name such as "Lead Synth 2" becomes "LeadSynth2". An Identifier may not be built from
    // empty text, so a name with no usable characters gives the null one.
    return text.isEmpty() ? juce::Identifier() : juce::Identifier (text);
}

//==============================================================================
bool InternalPlugin::isParamStateTree (const juce::ValueTree& tree, bool& isMeta)
{
    for (int i = 0; i < getNumParams(); ++i)
    {
        // Trees compare equal when they share the same underlying node, not when their contents
        // match. isMeta is written only when a match is found.
        if (auto* param = getParam (i); param != nullptr && param->getStateMirror() == tree)
        {
            isMeta = param->isMetaParameter();
            return true;
        }
    }

    return false;
}

void InternalPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // An already dirty preset needs no further work. The echo count covers parameter reports that
    // arrive after a load has ended and would otherwise mark the fresh preset as edited.
    if (isPresetDirty() || isLoading() || isSaving() || loadEchoesPending->load() > 0)
        return;

    bool isMeta = false;

    if (isParamStateTree (tree, isMeta) && ! isMeta)
        setDirty (true);

    // A dirty mark written to one tree from elsewhere is carried to both by setDirty.
    if (property.toString().equalsIgnoreCase ("dirty") && (bool) tree.getProperty (property))
        setDirty (true);
}

void InternalPlugin::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::valueTreeParentChanged (juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::valueTreeRedirected (juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::parameterValueChanged (int index, float)
{
    if (index == -1 || isPresetDirty() || isLoading() || isSaving() || loadEchoesPending->load() > 0)
        return;

    // Host indices equal list indices after finishConstruction, so the reported index can be
    // looked up directly. Meta parameters do not make the preset dirty.
    if (auto* param = getParam (index); param != nullptr && ! param->isMetaParameter())
        setDirty (true);
}

void InternalPlugin::parameterGestureChanged (int index, bool gestureIsStarting)
{
    if (gestureIsStarting)
        activeGestures.addIfNotAlreadyThere (index);
    else
        activeGestures.removeFirstMatchingValue (index);

    if (liveParam.getValueInUnits() == 0.0f)
        return;

    const auto numActive = activeGestures.size();
    const bool enabled = enabledParam.getValueInUnits() != 0.0f;

    // Work is needed only when the two disagree. With Live on, one held control and Enabled off
    // give a target of 1, and no held control with Enabled on gives 0. The other two combinations
    // return here.
    if ((numActive < 1) != enabled)
        return;

    const auto target = numActive > 0 ? 1.0f : 0.0f;
    enabledParam.beginGesture();

    if (enabledParam.getNormalisedValue() != target)
        enabledParam.setNormalisedValue (target, true, 0.0);

    enabledParam.endGesture();
}

void InternalPlugin::setLive (bool shouldBeLive)
{
    enabledParam.getValueObject()->setDisplayStyle ((int) (shouldBeLive ? liveOnColour : liveOffColour));
    // Any value but 0 counts as on, so a Live value of 0.4 is written back as 1.
    liveParam.setValueInUnits (shouldBeLive ? 1.0f : 0.0f);
    enabledParam.setLearnButtonMode (shouldBeLive ? 2 : 1);
    enabledParam.sendChangeMessage();
}

void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &loadSessionRequest || source == &savePresetRequest)
    {
        // Change messages are delivered later and merged, so the tree and generation are read
        // here, not when the request was sent. Several loads adopted before delivery thus start
        // one run, for the newest.
        if (! loadSave->threadShouldExit())
            loadSave->start (source == &loadSessionRequest ? PlugLoadSave::loadTreeMode
                                                           : PlugLoadSave::savePresetMode,
                             stateTree, loadGeneration.load());
    }
    else if (source == &liveParam)
    {
        setLive (liveParam.getValueInUnits() != 0.0f);
    }
    else if (effectsHost != nullptr && source == effectsHost.get())
    {
        // Slots may have changed, so the play head is handed to the chain again. Without one there
        // is nothing to pass on.
        if (auto* head = getPlayHead())
            effectsHost->setPlayHead (head);
    }
}
