// State trees, host chunks and the settings file of InternalPlugin.
#include "framework/InternalPlugin.h"

#include "framework/DeferredUpdater.h"

#include "framework/ProcessorSettingsFile.h"
#include "framework/StrictValueTreeReader.h"

#include <mutex>

namespace
{
const juce::Identifier sessionId ("session");
const juce::Identifier assetId ("asset");
const juce::Identifier pluginNameId ("pluginName");
const juce::Identifier armToRecId ("armToRec");
const juce::Identifier productVersionId ("product_version");
constexpr float currentProductVersion = 8.28f;
constexpr int numFavouriteSlots = 10;

juce::Identifier favouriteId (int slot)
{
    return juce::Identifier ("favorite" + juce::String (slot));
}

bool savedIn (const MidiParam& p, bool withSession)
{
    return p.getSaveMode() == 0 || (withSession && p.getSaveMode() == 1);
}
} // namespace

//==============================================================================
juce::ValueTree InternalPlugin::createStateTree (bool withSession)
{
    const auto name = getStateName();
    juce::ValueTree tree (name.isValid() ? name : juce::Identifier ("Plugin"));

    for (int i = 0; i < metaTree.getNumProperties(); ++i)
    {
        const auto key = metaTree.getPropertyName (i);
        tree.setProperty (key, metaTree.getProperty (key), nullptr);
    }

    for (const auto& child : metaTree)
        tree.appendChild (child.createCopy(), nullptr);

    if (withSession)
        saveSession (tree.getOrCreateChildWithName (sessionId, nullptr));

    enabledParam.saveState (tree);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i); p != nullptr && savedIn (*p, withSession))
            p->saveState (tree);

    node.saveState (tree);
    saveExtraState (tree);
    return tree;
}

namespace
{
// A plug-in host may ask for the state on a thread of its own while the module's message thread
// edits tracks, presets and screens (a VST3 on Linux): such a caller waits its turn on the message
// thread. Our own threads keep their own rules and never get here without them.
struct HostThreadMessageLock
{
    HostThreadMessageLock()
    {
        if (juce::Thread::getCurrentThread() == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && ! juce::MessageManager::existsAndIsCurrentThread())
            lock = std::make_unique<juce::MessageManagerLock>();
    }

    std::unique_ptr<juce::MessageManagerLock> lock;
};
} // namespace

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    const HostThreadMessageLock hostLock;
    juce::MemoryOutputStream out (destData, false);
    createStateTree (true).writeToStream (out);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    const HostThreadMessageLock hostLock;
    setStateFromData (data, sizeInBytes, true);
}

bool InternalPlugin::setStateFromData (const void* data, int sizeInBytes, bool withSession)
{
    defaultPresetRequested = true;

    auto refuse = [this] (const juce::String& why) {
        juce::Logger::writeToLog (getName() + ": state refused (" + why + ")");
        return false;
    };

    if (data == nullptr || sizeInBytes <= 0)
        return refuse ("no data");

    const auto numBytes = (size_t) sizeInBytes;
    juce::ValueTree tree;

    if (StrictValueTreeReader::looksLikeXmlBinary (data, numBytes))
    {
        juce::String why;
        auto xml = StrictValueTreeReader::readXmlFromBinary (data, numBytes, &why);
        if (xml == nullptr)
            return refuse (why);
        tree = juce::ValueTree::fromXml (*xml);
    }
    else
    {
        auto result = StrictValueTreeReader::read (data, numBytes);
        if (! result.ok())
            return refuse (result.error);
        tree = result.tree;
    }

    if (! tree.isValid() || tree.getType() != getStateName())
        return refuse ("a tree of type " + (tree.isValid() ? tree.getType().toString() : juce::String ("none")));

    return loadStateTree (tree, withSession);
}

bool InternalPlugin::loadStateXml (const juce::XmlElement* xml, bool withSession)
{
    if (xml == nullptr)
        return false;

    return loadStateTree (juce::ValueTree::fromXml (*xml), withSession);
}

bool InternalPlugin::loadStateTree (juce::ValueTree tree, bool withSession)
{
    if (! tree.isValid())
        return false;

    // A run still applying an older state sees the new generation and applies nothing more; nobody
    // waits for it here, so this may run on the message thread.
    ++loadGeneration;

    // A loaded state is not a service reply, so its store metadata never grants ownership.
    readPresetMetadata (tree, false);
    if (auto asset = tree.getChildWithName ("asset"); asset.hasProperty ("id"))
        mergeAssetInfo (asset);

    if (! withSession)
        if (auto session = tree.getChildWithName (sessionId); session.isValid())
            tree.removeChild (session, nullptr);

    stateTree = tree;

    // Values are cheap: they are set before this returns. Clips, files and the members' heavy state
    // stay on the worker, and the processor counts as loading (its blocks silent) until that ends.
    if (tree.getNumChildren() > 0)
    {
        restoreParameterValues (tree, tree.getChildWithName (sessionId).isValid());
        valuesRestoredGeneration = loadGeneration.load();
    }

    if (isMainInstance)
    {
        // a missing or non-numeric version reads as 0, so it differs too
        const auto number = (float) (double) tree.getProperty (productVersionId, 0.0);

        if (number != currentProductVersion && getCurrentPresetName().isNotEmpty())
            requestPresetRecord (false);
    }

    loadSessionRequest.sendChangeMessage();
    return true;
}

void InternalPlugin::requestPresetRecord (bool synchronous)
{
    store->requestPresetByName (getName(), getCurrentPresetName(), synchronous);
}

void InternalPlugin::appendStateTo (juce::ValueTree& outerTree)
{
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return; // the calling thread is being stopped

    outerTree.addChild (createStateTree (false), 0, nullptr);
}

void InternalPlugin::restoreStateFrom (const juce::ValueTree& outerTree)
{
    const auto child = outerTree.getChildWithName (getStateName());
    createMetaAndStateTrees();

    if (child.isValid())
        loadStateTree (child, false);
}

bool InternalPlugin::isLoadSuperseded (int generation) const
{
    return loadSave->threadShouldExit() || generation != loadGeneration.load();
}

void InternalPlugin::restoreParameterValues (const juce::ValueTree& tree, bool withSession)
{
    if (! isMainInstance)
        enabledParam.loadState (tree);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i); p != nullptr && savedIn (*p, withSession))
            p->loadState (tree);

    auto nodeTree = tree;
    node.loadState (nodeTree);
}

void InternalPlugin::applyStateTree (juce::ValueTree tree, int generation)
{
    // However the run ends, this generation is no longer waited for.
    const struct Applied
    {
        ~Applied() { target = juce::jmax (target.load(), generation); }
        std::atomic<int>& target;
        int generation;
    } applied { appliedGeneration, generation };

    if (! tree.isValid() || tree.getNumChildren() == 0 || isLoadSuperseded (generation))
        return;

    const auto session = tree.getChildWithName (sessionId);
    const bool withSession = session.isValid();

    if (valuesRestoredGeneration.load() != generation)
        restoreParameterValues (tree, withSession);

    if (isLoadSuperseded (generation))
        return;

    if (withSession)
        loadSession (session);

    loadExtraState (tree);

    if (isLoadSuperseded (generation))
        return;

    // The meta tree, the dirty mark and the host are the message thread's: the load ends there, with
    // the reports of the restored values delivered first, so that none arrives after the end and
    // marks the fresh preset as changed.
    callOnMessageThreadAndWait ([this, generation] {
        if (isLoadSuperseded (generation))
            return;

        for (int i = 0; i < getNumParams(); ++i)
            if (auto* p = getParam (i))
                p->deliverPendingHostReport();

        if (getCurrentPresetName() == defaultPresetName)
            setContentOwned (true);

        if (isMainInstance)
            startSettingsLoad();

        setDirty (false);

        // Reports of this load still on their way (the deferred ones too) echo the loaded state and must
        // not mark it changed; they were asked for before this message.
        ++*loadEchoesPending;
        DeferredUpdater::callAfterPendingUpdates ([pending = loadEchoesPending] { --*pending; });

        sendChangeMessage();
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                               .withLatencyChanged (true)
                               .withParameterInfoChanged (true)
                               .withProgramChanged (true));
    },
                                generation);
}

bool InternalPlugin::callOnMessageThreadAndWait (std::function<void()> fn, int generation)
{
    return callOnMessageThreadWhile (std::move (fn), [this, generation] { return ! isLoadSuperseded (generation); });
}

bool InternalPlugin::callOnMessageThreadUntilStopped (std::function<void()> fn)
{
    return callOnMessageThreadWhile (std::move (fn), [this] { return ! loadSave->threadShouldExit(); });
}

bool InternalPlugin::callOnMessageThreadWhile (std::function<void()> fn, std::function<bool()> stillWanted)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        fn();
        return true;
    }

    struct Call
    {
        std::mutex lock;
        std::function<void()> fn;
        bool cancelled = false, done = false;
        juce::WaitableEvent finished;
    };

    auto call = std::make_shared<Call>();
    call->fn = std::move (fn);

    if (! juce::MessageManager::callAsync ([call] {
            const std::lock_guard<std::mutex> l (call->lock);
            if (! call->cancelled)
                call->fn();
            call->done = true;
            call->finished.signal();
        }))
        return false;

    // The message thread never waits for this thread; this thread only waits while the call is wanted.
    while (! call->finished.wait (10))
    {
        if (! stillWanted())
        {
            const std::lock_guard<std::mutex> l (call->lock); // a call already running finishes first
            call->cancelled = true;
            return call->done;
        }
    }

    return true;
}

//==============================================================================
void InternalPlugin::loadSettings()
{
    hookCalls->loadSettings++;
    settingsLoadStarted = true;

    if (loadSave->threadShouldExit())
        return;

    // The file is read into a tree of its own here; the screens, MIDI learn and the state builder read
    // the settings and the parameters on the message thread, so the tree is adopted there, whole.
    auto result = ProcessorSettingsFile::load (getName());
    auto tree = result.status == ProcessorSettingsFile::Status::loaded ? result.tree : juce::ValueTree ("settings");
    tree.setProperty (pluginNameId, getName(), nullptr);

    callOnMessageThreadUntilStopped ([this, tree, status = result.status] {
        applySettingsTree (tree);
        settingsLoadStatus = (int) status;
    });
}

void InternalPlugin::applySettingsTree (juce::ValueTree settings)
{
    settingsTree = settings;

    liveParam.loadState (settingsTree);
    const auto live = liveParam.getValueInUnits();
    setLive (live != 0.0f); // a value that is not a number counts as not 0

    armToRecord = (bool) settingsTree.getProperty (armToRecId, armToRecord);

    favouritePresets.clearQuick();
    for (int i = 0; i < numFavouriteSlots; ++i)
        favouritePresets.add (settingsTree.getProperty (favouriteId (i), getProgramName (i)).toString());

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i))
            p->loadSettings (settingsTree);

    loadExtraSettings (settingsTree);
}

void InternalPlugin::saveSettings()
{
    hookCalls->saveSettings++;
    lastSettingsSaveOk = saveSettingsFile();
}

bool InternalPlugin::saveSettingsFile()
{
    for (int i = 0; i < numFavouriteSlots; ++i)
        settingsTree.setProperty (favouriteId (i), i < favouritePresets.size() ? favouritePresets[i] : juce::String(), nullptr);

    liveParam.saveState (settingsTree);
    settingsTree.setProperty (armToRecId, armToRecord, nullptr);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i))
            p->saveSettings (settingsTree);

    if (! settingsTree.hasProperty (pluginNameId))
        return true; // never loaded: nothing to write

    return ProcessorSettingsFile::save (settingsTree, settingsTree.getProperty (pluginNameId).toString());
}
