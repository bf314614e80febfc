/*
 * Sets up the library's trees, merges the stored files into them and writes them back at the end.
 * The constructor starts the reader thread, whose callback posts to the message thread; there the
 * reads are merged under the library lock, the number counter is raised and scan entries that came
 * early are applied. Each merge step also notes which files may be written, and saving obeys that
 * list. On destruction both threads must stop before the last merge, and that merge must precede
 * the save.
 */
#include "library/LibraryManager.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "library/AudioScanner.h"
#include "library/LibraryFiles.h"
#include "library/LibraryReader.h"
#include "platform/SafePaths.h"

namespace
{
const juce::Identifier uidId ("UID"), pathId ("path"), nameId ("name"), idId ("id");

constexpr int firstUid = 10000;

// The files the reader loads, in this order; "Settings" is read by the constructor itself.
const juce::StringArray contentFiles { "Samples", "Tracks", "Presets", "Packs", "Ownership" };
const juce::String settingsFileName ("Settings");

juce::File samplesDownloadsFolder() { return userDataRoot().getChildFile ("Samples").getChildFile ("Downloads"); }

// Children of a tree taken out of it, so they can join another tree.
juce::Array<juce::ValueTree> takeChildren (juce::ValueTree& tree)
{
    // A ValueTree is a counted handle, so the array keeps the children alive after removal. They
    // have to leave this tree first because a node can have only one parent.
    juce::Array<juce::ValueTree> children;
    for (const auto& child : tree)
        children.add (child);
    tree.removeAllChildren (nullptr);
    return children;
}

// Values already in the target win; the source just fills gaps.
void addMissingProperties (juce::ValueTree& target, const juce::ValueTree& source)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto key = source.getPropertyName (i);
        if (! target.hasProperty (key))
            target.setProperty (key, source.getProperty (key), nullptr);
    }
}

// What tells an entry apart from the ones already there: its "path", else a store clip's "id".
juce::String entryKey (const juce::ValueTree& entry)
{
    if (entry.hasProperty (pathId))
        return "path:" + entry.getProperty (pathId).toString();
    // A "clip" with id 12 gets the key "clip:12". The type is part of the key, so equal ids of
    // different types do not clash.
    if (entry.hasProperty (idId))
        return entry.getType().toString() + ":" + entry.getProperty (idId).toString();
    // An empty key means the entry cannot be compared, and mergeEntries then appends it without a
    // duplicate check.
    return {};
}

// Loaded entries join those made before the load; one whose key is there already is skipped.
void mergeEntries (juce::ValueTree target, juce::ValueTree loaded)
{
    // Stored root properties replace the current ones, unlike in mergeProducts. This brings in the
    // saved "UID" that seedCounter reads.
    for (int i = 0; i < loaded.getNumProperties(); ++i)
        target.setProperty (loaded.getPropertyName (i), loaded.getProperty (loaded.getPropertyName (i)), nullptr);

    std::set<juce::String> present;
    for (const auto& entry : target)
        if (const auto key = entryKey (entry); key.isNotEmpty())
            present.insert (key);

    for (auto& entry : takeChildren (loaded))
    {
        const auto key = entryKey (entry);
        // insert both tests and records the key, so a repeat within the loaded file is dropped too
        // and its first entry stays.
        if (key.isNotEmpty() && ! present.insert (key).second)
            continue;
        target.appendChild (entry, nullptr);
    }
}

// Per-product children: a product node that is already there (a processor may hold it) keeps its
// identity and gains the stored records whose "name" it does not have.
void mergeProducts (juce::ValueTree target, juce::ValueTree loaded)
{
    addMissingProperties (target, loaded);

    for (auto& product : takeChildren (loaded))
    {
        auto existing = target.getChildWithName (product.getType());
        if (! existing.isValid())
        {
            // A product not present yet is taken over whole, without comparing its records. A
            // second node of the same type in the file then merges into this one.
            target.appendChild (product, nullptr);
            continue;
        }

        addMissingProperties (existing, product);

        std::set<juce::String> names;
        for (const auto& record : existing)
            if (record.hasProperty (nameId))
                names.insert (record.getProperty (nameId).toString());

        for (auto& record : takeChildren (product))
        {
            // Records without a "name" are not compared and are all appended.
            if (record.hasProperty (nameId) && ! names.insert (record.getProperty (nameId).toString()).second)
                continue;
            existing.appendChild (record, nullptr);
        }
    }
}

// The stored records join those confirmed since the start (fromTree replaces, so it only cleans them).
void mergeOwnership (const juce::ValueTree& loaded)
{
    OwnershipRecords stored;
    stored.fromTree (loaded);
    auto& shared = OwnershipRecords::getShared();

    for (const auto& account : stored.toTree())
    {
        const int accountId = account.getProperty (idId);
        for (const auto& record : account)
        {
            if (record.hasType ("preset"))
                shared.recordPreset (accountId, record.getProperty (idId));
            else if (record.hasType ("clip"))
                shared.recordClip (accountId, record.getProperty (idId));
        }
    }
}
} // namespace

//==============================================================================
LibraryManager::LibraryManager (const juce::String& excludedScanFolder) : excludedFolder (excludedScanFolder)
{
    if (! samplesDownloadsFolder().createDirectory())
        juce::Logger::writeToLog ("Could not make the folder " + samplesDownloadsFolder().getFullPathName());

    // child order Packs, Presets, Samples, Tracks: the whole-tree search visits them so
    for (auto* tree : { &tracks, &samples, &presets, &packs })
        library.addChild (*tree, 0, nullptr);

    // Captured in place of this by the messages posted below, which can still be queued when the
    // manager is destroyed; they then find null and do nothing.
    juce::WeakReference<LibraryManager> self (this);
    reader = std::make_unique<LibraryReader> (libraryFolder(), contentFiles, libraryLock, [self] {
        juce::MessageManager::callAsync ([self] {
            if (auto* manager = self.get())
                manager->applyLoadedFiles();
        });
    });
    reader->startThread();

    formatManager.registerBasicFormats();

    const auto settingsFile = libraryFolder().getChildFile (settingsFileName);
    if (! settingsFile.exists() && ! (settingsFile.getParentDirectory().createDirectory() && settingsFile.create()))
        juce::Logger::writeToLog ("Could not make the library settings file " + settingsFile.getFullPathName());

    const auto settings = LibraryFiles::readTree (settingsFile);
    // "Settings" is not among the reader's files, so it has a flag of its own instead of a place
    // in the writable list.
    settingsWritable = settings.mayWriteBack();
    if (settings.tree.isValid())
        loadPathList (settings.tree);

    // The rest wants the message thread; whoever makes the manager may be waited for by it, so this is
    // posted rather than locked.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        connectToService();
    }
    else
    {
        juce::MessageManager::callAsync ([self] {
            if (auto* manager = self.get())
                manager->connectToService();
        });
    }
}

LibraryManager::~LibraryManager()
{
    // Comes first, so that a message still queued from the constructor or the reader cannot reach
    // a manager that is being taken down.
    masterReference.clear();

    // no batch is applied after this: the weak reference its posting holds is cleared
    stopScanner();
    reader->signalThreadShouldExit();
    // Waits without a time limit: the reader uses libraryLock, which is a member, and its results
    // are collected below.
    reader->waitForThreadToExit (-1);
    adaptor.removeChangeListener (this);

    // files read but not yet handed over are written back with what they held
    applyLoadedFiles();
    // Must follow the merge, which fills the writable list. Saving first would skip the files
    // whose reads were still waiting.
    saveFiles();

    reader = nullptr;
}

void LibraryManager::connectToService()
{
    // The listener is added before the request, so that the reply cannot arrive unheard.
    adaptor.addChangeListener (this);
    adaptor.requestPackList (applicationName);
    startScan (samplesDownloadsFolder().getFullPathName());
}

//==============================================================================
void LibraryManager::applyLoadedFiles()
{
    auto reads = reader != nullptr ? reader->takeReads() : std::vector<LibraryReader::FileRead>();
    // Leaves everything as it is, the loaded flag included, so the destructor can call this again
    // after a normal load.
    if (reads.empty())
        return;

    {
        // preset-search threads take preset indexes under this lock
        const juce::ScopedLock sl (libraryLock);

        for (auto& file : reads)
        {
            // Noted before the tree is checked, because a missing, empty or kept-aside file gives
            // an invalid tree and may still be written.
            if (file.read.mayWriteBack())
                writable.addIfNotAlreadyThere (file.name);

            auto tree = file.read.tree;
            if (! tree.isValid())
                continue;

            if (file.name == "Ownership")
                mergeOwnership (tree);
            else if (file.name == "Samples")
                mergeEntries (samples, tree);
            else if (file.name == "Tracks")
                mergeEntries (tracks, tree);
            else if (file.name == "Presets")
                mergeProducts (presets, tree);
            else if (file.name == "Packs")
                mergeProducts (packs, tree);
        }

        // Runs once both entry trees are merged, and before the held entries are applied, so that
        // new numbers start above the stored ones.
        seedCounter();
    }

    loaded = true;
    if (! heldEntries.empty())
    {
        // The entries are passed on by reference, so they move to a local first; the member can
        // then change during the call without disturbing them.
        auto held = std::move (heldEntries);
        heldEntries.clear();
        // Passing the current generation makes the held entries count as part of the current scan.
        applyScannedEntries (scanGeneration, held);
    }
    sendChangeMessage();
}

void LibraryManager::seedCounter()
{
    // Starts from the present counter, so it can rise but not fall. A tree's own "UID" is the next
    // free number and is taken as it is, while an entry's is in use and gets 1 added: with counter
    // 10000, tree 10250 and an entry 10300, the result is 10301.
    int next = juce::jmax (firstUid, uidCounter.load());

    for (const auto& tree : { samples, tracks })
    {
        next = juce::jmax (next, (int) tree.getProperty (uidId, 0));
        for (const auto& entry : tree)
            if (entry.hasProperty (uidId))
                next = juce::jmax (next, (int) entry.getProperty (uidId) + 1);
    }

    uidCounter = next;
}

void LibraryManager::saveFiles()
{
    const auto folder = libraryFolder();

    if (folder.existsAsFile())
    {
        // A plain file of this name would make createDirectory fail. If it cannot be moved aside,
        // the check below ends the save with nothing written.
        const auto kept = SafePaths::keepAside (folder, " (not a folder)");
        juce::Logger::writeToLog ("A file stood where the library folder belongs"
                                  + (kept != juce::File() ? "; kept as " + kept.getFileName() : juce::String()));
    }

    if (! folder.createDirectory())
    {
        juce::Logger::writeToLog ("Could not make the library folder " + folder.getFullPathName());
        return;
    }

    // The counter is stored on both trees, so either file alone can restore it, and the number of
    // an entry removed since is not given out again after a restart.
    samples.setProperty (uidId, uidCounter.load(), nullptr);
    tracks.setProperty (uidId, uidCounter.load(), nullptr);

    const std::pair<const char*, juce::ValueTree> trees[] = { { "Samples", samples },
                                                              { "Tracks", tracks },
                                                              { "Presets", presets },
                                                              { "Packs", packs },
                                                              { "Ownership", OwnershipRecords::getShared().toTree() } };

    for (const auto& [name, tree] : trees)
        if (writable.contains (name))
            LibraryFiles::writeTree (tree, folder.getChildFile (name));

    if (settingsWritable)
    {
        // Built anew for each save, because savePathList appends and would repeat the folders in a
        // tree that already lists them.
        juce::ValueTree settings ("settings");
        savePathList (settings);
        LibraryFiles::writeTree (settings, folder.getChildFile (settingsFileName));
    }
}

//==============================================================================
void LibraryManager::savePathList (juce::ValueTree settings) const
{
    // The tree is passed by value but shares its data with the caller's, so the children added
    // here show up there.
    settings.getOrCreateChildWithName ("Library", nullptr);
    auto pathList = settings.getOrCreateChildWithName ("PathList", nullptr);

    for (int i = 0; i < scanPaths.getNumPaths(); ++i)
        pathList.appendChild (juce::ValueTree ("pathType").setProperty (pathId, scanPaths[i].getFullPathName(), nullptr), nullptr);
}

void LibraryManager::loadPathList (juce::ValueTree settings)
{
    settings.getOrCreateChildWithName ("Library", nullptr);
    // Settings without a "PathList" get an empty one, and the loop below then adds nothing.
    const auto pathList = settings.getOrCreateChildWithName ("PathList", nullptr);

    for (const auto& entry : pathList)
    {
        const auto path = entry.getProperty (pathId).toString();
        // The absolute check comes before a File is made from the text, since File expects a full
        // path. A path that does not exist now stays out of the scan list.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
            continue;

        const auto full = juce::File (path).getFullPathName();
        bool listed = false;
        // Compared without case, so "/Music" and "/music" count as one folder and the spelling
        // listed first is kept.
        for (int i = 0; i < scanPaths.getNumPaths() && ! listed; ++i)
            listed = scanPaths[i].getFullPathName().equalsIgnoreCase (full);

        if (! listed)
            scanPaths.add (juce::File (full));
    }
}
