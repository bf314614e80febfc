// Preset files, the preset index with its packs and navigation, and the store-asset look-ups of
// InternalPlugin.
#include "framework/InternalPlugin.h"

#include "framework/DataFolders.h"
#include "framework/PresetFiles.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"
#include "platform/SafePaths.h"

#include <mutex>

namespace
{
// These keys name properties on index entries, on the root of a preset file and on records handed
// to readPresetMetadata alike. Changing one of the texts cuts this code off from the values that
// files saved earlier hold under the old key.
const juce::Identifier nameId ("name");
const juce::Identifier presetNameId ("preset_name");
const juce::Identifier packId ("pack");
const juce::Identifier productNameId ("product_name");
const juce::Identifier productVersionId ("product_version");
const juce::Identifier stateId ("state");
const juce::Identifier idId ("id");
const juce::Identifier ownedId ("owned");
const juce::Identifier pathId ("path");
const juce::Identifier assetId ("asset");
const juce::Identifier downloadLinkId ("download_link");

// Pack names double as folder names: a preset of pack "User" is written to the folder User below
// the processor's own presets folder.
constexpr const char* userPack = "User";
constexpr const char* corePack = "Core";

// The one name that was last asked for as a download, shared by every processor of the process.
struct DownloadMarker
{
    // Guards name, which processors on different threads may set and clear. A std::mutex cannot be
    // locked twice by one thread, so nothing that could come back to the marker may be called
    // while it is held.
    std::mutex lock;
    juce::String name;
};

DownloadMarker& downloadMarker()
{
    // A function-local static is built on first use, and C++ makes that first use thread-safe, so
    // no processor can meet a marker that is not constructed yet.
    static DownloadMarker marker;
    return marker;
}

// A file standing where the presets folder belongs is moved aside (not deleted), then the folder made.
bool ensurePresetsFolder()
{
    const auto folder = userPresetsFolder();

    if (folder.existsAsFile())
        folder.moveFileTo (SafePaths::nextFreeFile (folder.getParentDirectory(), folder.getFileName(), ".displaced"));

    // createDirectory also succeeds when the folder is already there. If the move above failed,
    // the file still blocks the path and the result is false.
    return folder.createDirectory().wasOk();
}

void logPresetProblem (const juce::String& processor, const juce::String& what)
{
    juce::Logger::writeToLog (processor + ": " + what);
}
} // namespace

//==============================================================================
juce::File InternalPlugin::getProcessorPresetsFolder() const
{
    // The processor's name is turned into a single path component first, with "Plugin" as the
    // fallback.
    return userPresetsFolder().getChildFile (SafePaths::toFileNameComponent (getName(), "Plugin"));
}

// Points presetsTree at the index the store holds for this product name. Safe to repeat: once
// bound, the equality test, which compares the underlying node and not the contents, returns
// early. Callers bind before they look up or create entries, so that new entries land in the
// shared index.
void InternalPlugin::bindPresetIndex()
{
    auto shared = store->getProductPresets (getName());

    if (! shared.isValid() || shared == presetsTree)
        return;

    // entries made before the first binding (the current preset among them) join the shared index
    for (int i = 0; i < presetsTree.getNumChildren(); ++i)
    {
        auto entry = presetsTree.getChild (i);

        if (! shared.getChildWithProperty (nameId, entry.getProperty (nameId)).isValid())
        {
            // An entry must leave its old parent before it joins another tree, since a ValueTree
            // node has one parent. The node itself moves, so handles such as metaTree stay
            // attached to it. The i-- makes the loop visit the sibling that slides into the freed
            // place. Entries whose name the shared index already has are left behind in the old
            // tree.
            presetsTree.removeChild (i--, nullptr);
            shared.appendChild (entry, nullptr);
        }
    }

    presetsTree = shared;
}

//==============================================================================
bool InternalPlugin::savePresetFile()
{
    juce::File ignored;
    return savePresetFile (ignored);
}

// Returns false without writing while a load is running, or on the message thread when another
// thread holds loadSaveLock. On success, written receives the file's final place; on failure it is
// left untouched.
bool InternalPlugin::savePresetFile (juce::File& written)
{
    if (isLoading())
        return false;

    // The message thread never waits for a load or save in progress; other threads do.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Waiting here could deadlock: a worker that holds the lock in writePresetFileLocked needs
        // the message thread to run collectPresetFile for it.
        if (! loadSaveLock.tryEnter())
            return false;
    }
    else
    {
        loadSaveLock.enter();
    }

    const bool wrote = writePresetFileLocked (&written);
    loadSaveLock.exit();
    return wrote;
}

// Expects the caller to hold loadSaveLock. Works in three stages: collect the content, write it,
// then move older copies of the same name aside. As the copies are touched last, a failed write
// leaves them where they were.
bool InternalPlugin::writePresetFileLocked (juce::File* written)
{
    const auto processorFolder = getProcessorPresetsFolder();
    juce::File packFolder, target;
    juce::ValueTree preset;

    // What the file holds is read from the processor on the message thread, which owns its trees, its
    // tracks and any plug-in it hosts; a worker only writes the file.
    if (! callOnMessageThreadUntilStopped ([&] { preset = collectPresetFile (processorFolder, packFolder, target); })
        || ! preset.isValid())
        return false;

    // The order matters: the presets folder has to exist before the pack folder, and the pack
    // folder before the file. The first step to fail stops the rest.
    if (! ensurePresetsFolder() || ! packFolder.createDirectory().wasOk()
        || ! PresetFiles::writePresetTree (preset, target))
    {
        logPresetProblem (getName(), "could not write the preset file " + target.getFullPathName());
        return false;
    }

    // resolvePresetFile picks the copy with the latest modification time, so the stamp makes the
    // file just saved the winner.
    target.setLastModificationTime (juce::Time::getCurrentTime());

    // the file just written is the one copy of that name; the others make way but are kept (the same
    // file seen through a linked folder is no other copy)
    for (const auto& other : PresetFiles::findPresetFiles (processorFolder, true))
        if (! SafePaths::isSameFile (other, target) && other.getFileName().equalsIgnoreCase (target.getFileName())
            && SafePaths::isInside (other, processorFolder))
            PresetFiles::moveAside (other);

    if (written != nullptr)
        *written = target;

    sendChangeMessage();
    return true;
}

// Builds the tree to be written and fills in packFolder and target. An invalid tree means "do not
// save": the name is empty once cleaned, the target is unusable, or the processor gave no state.
// The checks on name and target come before the first change to metaTree, so those refusals leave
// it as it was.
juce::ValueTree InternalPlugin::collectPresetFile (const juce::File& processorFolder, juce::File& packFolder, juce::File& target)
{
    // "name" takes precedence and "preset_name" steps in when it is empty. The choice is
    // remembered so that a cleaned name goes back to the property it came from.
    const auto fromName = metaTree.getProperty (nameId).toString().isNotEmpty();
    const auto givenName = metaTree.getProperty (fromName ? nameId : presetNameId).toString();
    const auto fileName = PresetFiles::nameComponent (givenName);

    if (fileName.isEmpty())
        return {};

    // The pack is the folder the file goes to. "Core" for a privileged account is a convenience of
    // this program only: the service decides who may publish to it.
    juce::String pack = userPack;

    // Without a privileged account the pack is "User", whatever the meta tree says. With one, the
    // meta's own pack is used if it has one, and "Core" otherwise.
    if (store->isPrivilegedAccount())
        pack = metaTree.hasProperty (packId) ? PresetFiles::packComponent (metaTree.getProperty (packId), corePack)
                                             : juce::String (corePack);

    packFolder = SafePaths::childInside (processorFolder, pack);
    target = SafePaths::childInside (packFolder, fileName + PresetFiles::extension);

    // The target must be a real path below the processor's folder and must not be a directory,
    // since writing would then fail or land elsewhere.
    if (target == juce::File() || ! SafePaths::isInside (target, processorFolder) || target.isDirectory())
        return {};

    // The meta tree says what the file holds, so its state chunk (which copies the meta) agrees.
    if (givenName != fileName)
        metaTree.setProperty (fromName ? nameId : presetNameId, fileName, nullptr);

    if (metaTree.hasProperty (packId) && metaTree.getProperty (packId).toString() != pack)
        metaTree.setProperty (packId, pack, nullptr);

    metaTree.setProperty (productNameId, getName(), nullptr);
    metaTree.setProperty (productVersionId, getProductVersionText(), nullptr);
    // Makes sure the asset child exists, so that the copy taken from it further down is a valid
    // tree even for a preset without an asset.
    metaTree.getOrCreateChildWithName (assetId, nullptr);

    juce::MemoryBlock chunk;
    // Taken after the meta changes above, because the chunk carries the meta with it; taken
    // earlier, it would hold the old name, pack and version.
    getStateInformation (chunk);
    const auto hex = PresetFiles::toHex (chunk.getData(), chunk.getSize());

    if (hex.isEmpty())
        return {};

    juce::ValueTree preset (PresetFiles::rootType);
    // The file gets a copy because the asset node already has metaTree as its parent.
    preset.appendChild (metaTree.getChildWithName (assetId).createCopy(), nullptr);

    for (int i = 0; i < metaTree.getNumProperties(); ++i)
    {
        const auto key = metaTree.getPropertyName (i);

        // a key that cannot be an XML attribute would make the file unreadable
        if (juce::XmlElement::isValidXmlName (key.toString()))
            preset.setProperty (key, metaTree.getProperty (key), nullptr);
    }

    // Set after the loop on purpose: a "state" or "preset_name" that came along from the meta tree
    // is overwritten by the values that belong to this file.
    preset.setProperty (stateId, hex, nullptr);
    preset.setProperty (presetNameId, fileName, nullptr);

    if (preset.hasProperty (packId))
        preset.setProperty (packId, pack, nullptr);

    return preset;
}

//==============================================================================
juce::String InternalPlugin::resolvePresetFile (const juce::String& name)
{
    const auto fileName = PresetFiles::nameComponent (name);

    if (fileName.isEmpty())
        return {};

    const auto folder = getProcessorPresetsFolder();
    juce::Array<juce::File> matches;

    for (const auto& f : PresetFiles::findPresetFiles (folder, true))
        if (f.getFileName().equalsIgnoreCase (fileName + PresetFiles::extension))
            matches.add (f);

    if (matches.isEmpty())
        return {};

    auto chosen = matches.getFirst();

    // The comparison is strict, so with equal times the file found first stays chosen.
    for (const auto& f : matches)
        if (f.getLastModificationTime() > chosen.getLastModificationTime())
            chosen = f;

    // Two paths can lead to one file through a linked folder; moving such a "copy" aside would
    // take away the chosen file itself, hence the test with isSameFile besides the path
    // comparison.
    for (const auto& f : matches)
        if (! f.getFullPathName().equalsIgnoreCase (chosen.getFullPathName()) && ! SafePaths::isSameFile (f, chosen) && f.existsAsFile()
            && SafePaths::isInside (f, folder))
            PresetFiles::moveAside (f);

    return chosen.getFullPathName();
}

// Loads a preset by name, or asks for its download when no local file exists. pendingPresetName
// marks the request under way, so asking again for the same name does nothing until the load is
// over or presetDownloadEnded has cleared it.
void InternalPlugin::loadPresetFile (const juce::String& name)
{
    // Recorded before any check, so requests that are turned down count too.
    hookCalls->lastPresetFileRequested = name;
    hookCalls->loadPresetFile++;

    if (PresetFiles::nameComponent (name).isEmpty())
        return;

    bindPresetIndex();
    const auto path = resolvePresetFile (name);

    // The name is compared as given, not in its cleaned form. resolvePresetFile has already run
    // here, so duplicate files are tidied even when the load itself is skipped.
    if (name == pendingPresetName || name == getCurrentPresetName())
        return;

    pendingPresetName = name;

    // waiting for its download: presetDownloadEnded clears the pending name
    if (path.isNotEmpty() && store->isDownloading (path))
        return;

    const juce::File file (path);

    if (path.isEmpty() || file.getFileName().isEmpty() || ! file.existsAsFile())
    {
        // When a service exists, the name stays pending after this return and is released by
        // presetDownloadEnded.
        requestPresetDownload (name);

        // with no service to fetch it from, the load has failed: nothing stays pending
        if (! store->hasServiceFor ("presets/download_preset/"))
            pendingPresetName.clear();

        return;
    }

    // The pending name is cleared whether or not the file was accepted, so a refused preset can be
    // tried again.
    loadPresetFromFile (name, file);
    pendingPresetName.clear();
}

// Reads and checks the file, switches metaTree to the preset's index entry, applies the state and
// finally merges the file's metadata into that entry. Every refusal is logged with the path and
// returns false.
bool InternalPlugin::loadPresetFromFile (const juce::String& name, const juce::File& file)
{
    auto refuse = [this, &file] (const juce::String& why) {
        logPresetProblem (getName(), "preset " + file.getFullPathName() + " not loaded (" + why + ")");
        return false;
    };

    // Everything is checked before anything of the processor changes.
    juce::String unreadable;
    auto tree = PresetFiles::readPresetFileTree (file, &unreadable);

    if (! tree.isValid() || ! tree.hasType (PresetFiles::rootType))
        return refuse (unreadable.isNotEmpty() ? unreadable : juce::String ("not a preset file"));

    juce::MemoryBlock bytes;

    if (! PresetFiles::fromHex (tree.getProperty (stateId).toString(), bytes) || bytes.isEmpty())
        return refuse ("no state");

    juce::String why;
    const auto state = PresetFiles::decodeState (bytes, &why);

    if (! state.isValid())
        return refuse (why);

    // A preset saved by another kind of processor decodes well but carries a different root type,
    // and is stopped here before it can replace the current state.
    if (state.getType() != getStateName())
        return refuse ("the state of " + state.getType().toString());

    // Keeps a handle to the previous node, not a copy, which is enough to go back if the state is
    // refused. The switch comes first because the version look-up below reads from the new entry.
    const auto previousMeta = metaTree;
    metaTree = getOrCreatePresetTree (name);

    // -1.0 stands for "the file names no version".
    const auto fileVersion = tree.hasProperty (productVersionId) ? (double) tree.getProperty (productVersionId) : -1.0;

    // A file without a version, or one more than 0.1 behind the product, prompts a request for the
    // preset's record. For example, a file of version 1.0 does so in a product of version 1.3, as
    // 1.1 is below 1.3.
    if (fileVersion == -1.0 || fileVersion + 0.1 < (double) getProductVersionNumber())
        requestPresetRecordIfMain();

    const auto entryVersion = (double) metaTree.getProperty (productVersionId, 0.0);

    // The index knows of a newer version than the file holds, such as 2.1 against 2.0, so a
    // download is requested while the local file still loads. An entry without a version reads as
    // 0.0 and asks for nothing.
    if (entryVersion != 0.0 && entryVersion > fileVersion)
        requestPresetDownload (name);

    if (! setStateFromData (bytes.getData(), (int) bytes.getSize(), false))
    {
        metaTree = previousMeta;
        return refuse ("state refused");
    }

    // The state text has to go before the merge: readPresetMetadata skips it when copying key by
    // key, but its branch for a changed id copies the whole record into the entry.
    tree.removeProperty (stateId, nullptr);
    // With false, the file counts as a local source and cannot grant ownership. A file lacking a
    // name, a matching product name or an id adds nothing to the entry, and the load still
    // succeeds.
    readPresetMetadata (tree, false);

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    sendChangeMessage();
    return true;
}

void InternalPlugin::requestPresetRecordIfMain()
{
    if (isMainInstance && metaTree.isValid() && getCurrentPresetName().isNotEmpty())
        requestPresetRecord (false);
}

// Passes a download on to the store unless the same name was the last one asked for in this
// process. Just one name is remembered: after A and then B, a request for A goes through again.
void InternalPlugin::requestPresetDownload (const juce::String& name)
{
    // Checked before the marker is set; otherwise a name that cannot be fetched would sit in the
    // marker and hold back later requests for it.
    if (PresetFiles::nameComponent (name).isEmpty() || ! store->hasServiceFor ("presets/download_preset/"))
        return;

    {
        auto& marker = downloadMarker();
        const std::lock_guard<std::mutex> l (marker.lock);

        if (marker.name == name)
            return;

        marker.name = name;
    }

    // Called after the lock is released, so that a download ending straight away can enter
    // presetDownloadEnded, which takes the same mutex.
    store->downloadPreset (name);
}

// The marker belongs to the process, the pending name to this processor. Each is cleared only if
// it still holds this name, so the end of an old download does not cancel a newer request.
void InternalPlugin::presetDownloadEnded (const juce::String& name)
{
    {
        auto& marker = downloadMarker();
        const std::lock_guard<std::mutex> l (marker.lock);

        if (marker.name == name)
            marker.name.clear();
    }

    if (pendingPresetName == name)
        pendingPresetName.clear();
}

//==============================================================================
void InternalPlugin::readPresetMetadata (juce::ValueTree record, bool fromServiceReply)
{
    // Skips the merge instead of waiting when another thread is loading or saving. A JUCE critical
    // section can be entered again by its own thread, so a load that already holds it still gets
    // through.
    const juce::ScopedTryLock tryLock (loadSaveLock);

    if (! tryLock.isLocked() || ! record.isValid())
        return;

    const auto name = record.getProperty (nameId).toString();

    if (name.isEmpty() || record.getProperty (productNameId).toString() != getName() || ! record.hasProperty (idId))
        return;

    bindPresetIndex();
    auto entry = getOrCreatePresetTree (name);

    // Compares nodes, not contents: true when the record is the entry itself, which leaves nothing
    // to merge.
    if (entry == record)
        return;

    const int entryId = entry.getProperty (idId, -1);
    const int recordId = record.getProperty (idId, -1);

    // Both sides have an id and they differ, for example 12 in the entry and 40 in the record. The
    // record replaces the entry if name and pack agree; a preset of the same name from another
    // pack is left out.
    if (entryId != -1 && entryId != recordId)
    {
        if (entry.getProperty (nameId).toString().equalsIgnoreCase (name)
            && entry.getProperty (packId).toString().equalsIgnoreCase (record.getProperty (packId).toString()))
        {
            // Read before the copy, which overwrites every property of the entry, "owned"
            // included.
            const bool wasOwned = entry.getProperty (ownedId, false);
            entry.copyPropertiesAndChildrenFrom (record, nullptr);

            // ownership comes from the service's own replies and is never taken back here
            if (wasOwned)
                entry.setProperty (ownedId, true, nullptr);
            else if (! fromServiceReply)
                entry.removeProperty (ownedId, nullptr);

            sendChangeMessage();
        }

        return;
    }

    if (record.getType().toString().equalsIgnoreCase ("asset"))
        return;

    const auto entryVersion = (double) entry.getProperty (productVersionId, 0.0);
    const auto recordVersion = (double) record.getProperty (productVersionId, 0.0);

    // An older record does not overwrite a newer entry: 1.2 against 1.5 stops here. Entries at
    // version 1.0 or below are not protected this way and take the record's values.
    if (entryVersion > recordVersion && entryVersion > 1.0)
        return;

    // Only the service can say that its copy is newer. Its download replaces the local file once it
    // has arrived whole: the newest file of a name wins and the older one is moved aside.
    if (fromServiceReply && entryVersion < recordVersion && entryVersion > 1.0)
        requestPresetDownload (entry.getProperty (nameId).toString());

    for (int i = 0; i < record.getNumProperties(); ++i)
    {
        const auto key = record.getPropertyName (i);
        const auto text = key.toString();
        const auto& value = record.getProperty (key);

        if (text.equalsIgnoreCase ("state") || text.equalsIgnoreCase ("dirty"))
            continue;

        if ((text.equalsIgnoreCase ("name") || text.equalsIgnoreCase ("preset_name")) && value.toString().isEmpty())
            continue;

        if (text.equalsIgnoreCase ("id"))
        {
            // The id is set once and then kept; a different one was dealt with above.
            if (! entry.hasProperty (idId))
                entry.setProperty (idId, value, nullptr);
            continue;
        }

        if (text.equalsIgnoreCase ("owned"))
        {
            // Ownership can be switched on by a service reply and is not switched off here, so a
            // reply saying false changes nothing.
            if (fromServiceReply && (bool) value && ! (bool) entry.getProperty (ownedId, false))
                entry.setProperty (ownedId, true, nullptr);
            continue;
        }

        if (key == downloadLinkId && value.toString().endsWith ("fx"))
            continue;

        // Compared as text, so the number 1.2 and the string "1.2" count as equal and the entry
        // keeps its own.
        if (entry.getProperty (key).toString() != value.toString())
            entry.setProperty (key, value, nullptr);
    }

    // Runs after the loop, since the record may just have brought some of these keys back in.
    for (const auto* obsolete : { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion",
                                  "crateyard_asset_id", "crateyard_producer_name" })
        entry.removeProperty (obsolete, nullptr);

    sendChangeMessage();
}

//==============================================================================
bool InternalPlugin::isSearchingPresets() const
{
    return presetSearcher != nullptr && presetSearcher->isThreadRunning();
}

// Adds the names of the files on disk to presetNames and, unless withoutRebuild is set, starts the
// searcher too. Names are compared without regard to case, so "Warm" in two packs is listed once.
void InternalPlugin::rescanPresetFiles (bool withoutRebuild)
{
    bindPresetIndex();
    ensurePresetsFolder();

    // The searcher must not restart itself, which could happen when this is reached from its own
    // thread.
    if (! withoutRebuild && presetSearcher != nullptr && juce::Thread::getCurrentThread() != presetSearcher.get())
        presetSearcher->startRebuild();

    for (const auto& f : PresetFiles::findPresetFiles (getProcessorPresetsFolder(), true))
    {
        const auto base = f.getFileNameWithoutExtension();

        if (base.isNotEmpty() && ! presetNames.contains (base, true))
            presetNames.add (base);
    }

    presetNames.sort (true);
    sendChangeMessage();
}

juce::StringArray InternalPlugin::getPresetNames()
{
    if (! presetListScanned)
    {
        // Set before the scans, so a call that comes back here during them does not begin another
        // round. The first pass fills the list without the searcher; the second one starts it.
        presetListScanned = true;
        rescanPresetFiles (true);
        rescanPresetFiles (false);
    }

    return presetNames;
}

void InternalPlugin::selectNextPreset()
{
    hookCalls->selectNextPreset++;
    const auto names = getPresetNames();

    if (names.isEmpty())
        return;

    const auto i = names.indexOf (getCurrentPresetName(), true);
    // Wraps from the last preset to the first: with 5 names, index 4 gives 5 % 5 = 0. A current
    // preset that is not in the list has index -1 and leads to the first name.
    loadPresetAt ((i + 1) % names.size());
}

void InternalPlugin::selectPreviousPreset()
{
    hookCalls->selectPreviousPreset++;
    const auto names = getPresetNames();

    if (names.isEmpty())
        return;

    const auto n = names.size();
    const auto i = names.indexOf (getCurrentPresetName(), true);
    // Adding n keeps the value from going negative at the start of the list: with 5 names, index 0
    // gives 4 % 5 = 4, the last one.
    loadPresetAt ((n + i - 1) % n);
}

void InternalPlugin::loadPresetAt (int index)
{
    // An index out of range yields an empty string from the StringArray, which loadPresetFile
    // turns down.
    loadPresetFile (presetNames[index]);
}

// Joins the pack folders on disk with the packs in packsTree, each name once, in natural order, so
// "Pack 2" comes before "Pack 10".
juce::StringArray InternalPlugin::getPackNames()
{
    juce::StringArray names;
    const auto folder = getProcessorPresetsFolder();

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            names.add (entry.getFile().getFileName());

    // An unbound tree has no children either, so this covers the first call as well as an empty
    // tree.
    if (packsTree.getNumChildren() == 0)
        getPacksTree();

    for (const auto& pack : packsTree)
    {
        const auto name = pack.getProperty (nameId).toString();

        if (name.isNotEmpty() && ! names.contains (name))
            names.add (name);
    }

    names.sortNatural();
    return names;
}

// An empty pack lists the files lying directly in the processor's folder.
juce::StringArray InternalPlugin::getPresetFilesInPack (const juce::String& pack)
{
    juce::StringArray names;
    auto folder = getProcessorPresetsFolder();

    if (pack.isNotEmpty())
    {
        const auto folderName = PresetFiles::packComponent (pack, {});
        // A pack name with nothing usable in it gives an invalid File and does not fall back to
        // the processor's folder, whose files belong to no pack.
        folder = folderName.isEmpty() ? juce::File() : SafePaths::childInside (folder, folderName);
    }

    for (const auto& f : PresetFiles::findPresetFiles (folder, false))
        names.add (f.getFileNameWithoutExtension());

    names.sortNatural();
    return names;
}

// Binds packsTree to this product's child of the store's pack tree, then brings it in line with
// the folders on disk: one child per folder, with its files below "presets". Without a folder on
// disk the tree is returned as it is.
juce::ValueTree InternalPlugin::getPacksTree()
{
    if (! packsTree.isValid() || packsTree.getNumChildren() == 0)
    {
        auto packs = store->getPacks();
        const auto type = makeIdentifierText (getName());

        // A ValueTree type must not be empty, so a processor name that leaves no identifier text
        // stays unbound.
        if (packs.isValid() && type.isNotEmpty())
        {
            auto mine = packs.getChildWithName (type);

            if (! mine.isValid())
            {
                mine = juce::ValueTree (type);
                packs.appendChild (mine, nullptr);
            }

            packsTree = mine;
        }
    }

    const auto folder = getProcessorPresetsFolder();

    if (! folder.isDirectory())
        return packsTree;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const auto folderName = entry.getFile().getFileName();

        // store packs from the library are children of type "pack" too: match the name as well, so a
        // folder called "pack" never takes over one of them
        juce::ValueTree pack;

        for (const auto& child : packsTree)
            if (child.getType().toString() == folderName
                && (! child.hasProperty (nameId) || child.getProperty (nameId).toString() == folderName))
                pack = child;

        if (! pack.isValid())
        {
            pack = juce::ValueTree (folderName);
            packsTree.appendChild (pack, nullptr);
        }

        // With the name set, the next call finds this child again by type and name together.
        pack.setProperty (nameId, folderName, nullptr);

        // listed afresh on every call, so repeated calls do not repeat the files
        auto presets = pack.getOrCreateChildWithName ("presets", nullptr);
        presets.removeAllChildren (nullptr);

        for (const auto& f : PresetFiles::findPresetFiles (entry.getFile(), false))
        {
            juce::ValueTree preset ("preset");
            preset.setProperty (nameId, f.getFileNameWithoutExtension(), nullptr);
            presets.appendChild (preset, nullptr);
        }
    }

    return packsTree;
}

// Reads a preset file into the index and, if it lies loose in the processor's folder, moves it
// into its pack folder. The name comes from "name", then "preset_name", then the file name.
// Returns false, with the index unchanged, for a file that is no preset.
bool InternalPlugin::addPresetFileToIndex (const juce::String& path)
{
    const juce::File file (path);
    const auto processorFolder = getProcessorPresetsFolder();
    juce::String unreadable;
    auto tree = PresetFiles::readPresetFileTree (file, &unreadable);

    // a file that is no preset stays where it is, for the user to look at
    if (! tree.isValid() || tree.getNumProperties() == 0)
    {
        logPresetProblem (getName(), "not a preset file: " + path + (unreadable.isNotEmpty() ? " (" + unreadable + ")" : juce::String()));
        return false;
    }

    auto name = tree.getProperty (nameId).toString();

    if (name.isEmpty())
        name = tree.getProperty (presetNameId).toString();

    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();

    bindPresetIndex();
    auto entry = getOrCreatePresetTree (name);
    entry.copyPropertiesAndChildrenFrom (tree, nullptr);
    // the state text stays in the file: an entry can be the current meta tree, whose properties every
    // state chunk copies
    entry.removeProperty (stateId, nullptr);

    auto finalFile = file;

    // Concerns files directly in the processor's folder; those already in a pack or stored
    // elsewhere keep their place.
    if (file.getParentDirectory().getFullPathName().equalsIgnoreCase (processorFolder.getFullPathName()))
    {
        const auto pack = PresetFiles::packComponent (entry.getProperty (packId).toString(), userPack);
        const auto packFolder = SafePaths::childInside (processorFolder, pack);
        const auto target = SafePaths::childInside (packFolder, file.getFileName());

        if (target != juce::File() && SafePaths::isInside (file, processorFolder) && ! target.isDirectory()
            && packFolder.createDirectory().wasOk())
        {
            // a newer file already in the pack stays, and the entry describes that one
            if (! PresetFiles::moveIntoPlace (file, target) && target.existsAsFile())
            {
                if (const auto kept = PresetFiles::readPresetFileTree (target); kept.isValid())
                {
                    entry.copyPropertiesAndChildrenFrom (kept, nullptr);
                    entry.removeProperty (stateId, nullptr);
                }
            }

            // Whether the file was moved or a newer one stayed, the entry has to point to what now
            // stands in the pack.
            if (target.existsAsFile())
                finalFile = target;
        }
    }

    entry.setProperty (pathId, finalFile.getFullPathName(), nullptr);

    // The folder decides the pack, over whatever the file says: a preset found in the folder Bass
    // gets the pack "Bass". A file still loose in the processor's folder keeps the pack it came
    // with.
    if (SafePaths::isInside (finalFile, processorFolder) && finalFile.getParentDirectory() != processorFolder)
        entry.setProperty (packId, finalFile.getParentDirectory().getFileName(), nullptr);

    rescanPresetFiles (false);
    return true;
}

// Goes through resolvePresetFile, so of several copies the newest is indexed and the others are
// moved aside. Listeners are told even when no file was found.
void InternalPlugin::addPresetToIndexByName (const juce::String& name)
{
    const auto path = resolvePresetFile (name);

    if (path.isNotEmpty() && juce::File (path).existsAsFile())
        addPresetFileToIndex (path);

    sendChangeMessage();
}

void InternalPlugin::applyScannedPresetIndex (juce::ValueTree index)
{
    // Replaces the handle and merges nothing. If the index is not the store's own tree, the next
    // bindPresetIndex moves its entries over to the shared one.
    presetsTree = index;
    sendChangeMessage();
}

//==============================================================================
int InternalPlugin::getAssetId()
{
    // -1 means that the asset has no id, and the callers here test for that value.
    return getAssetTree().getProperty (idId, -1);
}

juce::URL InternalPlugin::getAssetAudioUrl()
{
    const auto asset = getAssetTree();

    // The first of these keys that is present settles the result, even with an empty text, which
    // gives an empty URL.
    for (const auto* key : { "download_link", "audio_link", "preview_link" })
    {
        if (asset.hasProperty (key))
        {
            const auto text = asset.getProperty (key).toString();

            if (text.contains ("devev-ivodez"))
                requestAssetInfo (false);

            return text.isEmpty() ? juce::URL() : juce::URL (text);
        }
    }

    return {};
}

juce::String InternalPlugin::getAssetLocalAudioPath()
{
    // This can start a request for asset info as well, through getAssetAudioUrl.
    const auto url = getAssetAudioUrl();
    return url.isEmpty() ? juce::String() : store->localPathForUrl (url);
}

// Fetches the asset's record by id, or by file name if there is no id yet. With synchronous set,
// the reply is merged before returning; otherwise the id stays in askedAssetIds until
// takeAskedAssetId is called for it.
void InternalPlugin::requestAssetInfo (bool synchronous)
{
    if (! metaTree.isValid())
        return;

    const auto id = getAssetId();

    if (id == -1)
    {
        // The bank name is the remaining clue: "Kick" is looked up as "Kick_sample.flac".
        if (metaTree.hasProperty ("SampleBankName"))
            mergeAssetInfo (store->requestAudioInfoByFile (metaTree.getProperty ("SampleBankName").toString()
                                                               + "_sample.flac",
                                                           true, {}));
        return;
    }

    // The record stays as it is until a reply for this very id arrives. "owned" is asked for only
    // on the account's ownership records, which the web-reply layer keeps.
    {
        // The id is noted before the request goes out, so that even a very quick reply finds it.
        // The lock covers just this step and is not held during the request.
        const juce::ScopedLock sl (askedAssetIdsLock);
        askedAssetIds.addIfNotAlreadyThere (id);
    }

    store->requestAudioInfo (id, synchronous, false);

    if (! synchronous)
        return;

    const auto reply = store->getLatestReply();

    // The latest reply may belong to another request, hence the comparison of ids. Taking the id
    // ensures that one request leads to one merge.
    if ((int) reply.response.getProperty (idId, -1) == id && takeAskedAssetId (id))
        mergeAssetInfo (reply.response);
}

// The test and the removal share one lock, so of two threads handling the same reply only one gets
// true.
bool InternalPlugin::takeAskedAssetId (int id)
{
    const juce::ScopedLock sl (askedAssetIdsLock);

    if (! askedAssetIds.contains (id))
        return false;

    askedAssetIds.removeAllInstancesOf (id);
    return true;
}

void InternalPlugin::mergeAssetInfo (juce::ValueTree info)
{
    if (! info.isValid() || ! info.hasProperty (idId))
        return;

    auto asset = getAssetTree();
    const int infoId = info.getProperty (idId, -1);
    const int currentId = asset.getProperty (idId, -1);

    // A record is merged if the asset has no id yet or the same one: asset 7 takes record 7 and
    // ignores record 9.
    if (infoId == -1 || (currentId != -1 && currentId != infoId))
        return;

    // "owned" follows the account's ownership records, not a record's own claim
    for (int i = 0; i < info.getNumProperties(); ++i)
        if (const auto key = info.getPropertyName (i); ! key.toString().equalsIgnoreCase ("owned"))
            asset.setProperty (key, info.getProperty (key), nullptr);

    sendChangeMessage();
}
