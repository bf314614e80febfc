/*
 * Finds audio files and merges them into the sample and track lists. startScan and rescanFolders
 * settle the folders and start an AudioScanner; its batches come in through applyScannedEntries,
 * which accepts only those of the current scanGeneration and holds them until the library has
 * loaded. addFile, addSample and addTrack handle one file at once. Both routes end in applyEntry,
 * which relies on entryIndex, so rebuildEntryIndex has to run first, and on its caller holding
 * libraryLock.
 */
#include "framework/DataFolders.h"
#include "library/AudioScanner.h"
#include "library/LibraryManager.h"
#include "platform/PathHelper.h"

namespace
{
const juce::Identifier pathId ("path"), uidId ("UID"), titleId ("title"), filenameId ("filename"), nameId ("name"),
    sourceId ("source"), originalFileId ("originalFile"), artistId ("artist"), lengthId ("length"),
    durationId ("duration");

// Length in whole seconds from which a file is a Track and no longer a Sample.
constexpr int trackSeconds = 60;

// A reader that says it holds audio; one without samples or with no rate counts as none.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Written as a negated comparison so that a rate that is not a number is refused too.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
        return nullptr;
    return reader;
}

juce::File localFile (const juce::String& path)
{
    // A relative path gives an empty File, which callers treat as no file.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (PathHelper::normaliseSeparators (path)))
        return {};
    return PathHelper::fileFromStoredText (path);
}

void addMissing (juce::ValueTree& target, const juce::ValueTree& source)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
        if (const auto key = source.getPropertyName (i); ! target.hasProperty (key))
            target.setProperty (key, source.getProperty (key), nullptr);
}
} // namespace

//==============================================================================
void LibraryManager::startScan (const juce::String& folder)
{
    auto directories = library.getOrCreateChildWithName ("directories", nullptr);

    // Each folder is remembered once, however often it is scanned.
    if (! directories.getChildWithProperty (pathId, folder).isValid())
        directories.appendChild (juce::ValueTree ("dir").setProperty (pathId, folder, nullptr), nullptr);

    juce::StringArray folders;
    // A folder that does not exist now is left out of this scan but stays remembered, so a later
    // scan picks it up when it is back.
    for (const auto& dir : directories)
        if (const auto path = dir.getProperty (pathId).toString(); localFile (path).exists())
            folders.add (path);

    // Scanned as well when it exists, without being added to the remembered directories.
    if (downloadsFolder().exists())
        folders.add (downloadsFolder().getFullPathName());

    startScanner (folders);
}

// Starts the lists afresh from the given folders alone, whereas startScan adds to what is there
// and scans the remembered folders as well.
void LibraryManager::rescanFolders (const juce::StringArray& folderList)
{
    scanPaths = juce::FileSearchPath();
    for (const auto& folder : folderList)
        if (juce::File::isAbsolutePath (folder))
            scanPaths.add (juce::File (folder));

    // the old scan ends before the lists are emptied, so none of its entries comes back
    stopScanner();
    {
        const juce::ScopedLock sl (libraryLock);
        samples.removeAllChildren (nullptr);
        tracks.removeAllChildren (nullptr);
    }

    auto directories = library.getOrCreateChildWithName ("directories", nullptr);
    juce::StringArray folders;
    for (const auto& folder : folderList)
    {
        // A local folder is stored by its full path, so two spellings that resolve to the same
        // path count once; other text is kept as given.
        const auto full = localFile (folder) != juce::File() ? localFile (folder).getFullPathName() : folder;
        folders.addIfNotAlreadyThere (full);
        if (! directories.getChildWithProperty (pathId, full).isValid())
            directories.appendChild (juce::ValueTree ("dir").setProperty (pathId, full, nullptr), nullptr);
    }

    startScanner (folders);
}

// Entries held back for the load count as scanning, since they are not in the lists yet.
bool LibraryManager::isScanning() const { return (scanner != nullptr && scanner->isBusy()) || ! heldEntries.empty(); }

void LibraryManager::stopScanner()
{
    if (scanner != nullptr)
        scanner->stopCooperatively();
    scanner = nullptr;
    heldEntries.clear();
    // Batches carrying the old number are refused by applyScannedEntries, even if they arrive
    // after the scanner has gone.
    ++scanGeneration;
}

void LibraryManager::startScanner (const juce::StringArray& folders)
{
    // Has to come first: it raises scanGeneration, and the new scanner must be given the raised
    // number.
    stopScanner();
    scanner = std::make_unique<AudioScanner> (*this, scanGeneration, folders, excludedFolder);
    scanner->startThread();
}

//==============================================================================
void LibraryManager::fillFileInfo (juce::ValueTree& entry)
{
    // Adds only the properties the entry lacks, so whatever the caller set beforehand stands. A
    // missing or unreadable file leaves the entry unchanged.
    const auto file = localFile (entry.getProperty (pathId).toString());
    if (file == juce::File() || ! file.exists())
        return;

    const auto reader = openReader (formatManager, file);
    if (reader == nullptr)
        return;

    const auto full = file.getFullPathName();
    const auto base = PathHelper::baseName (full);
    // 66150 samples at a rate of 44100 give 1.5 seconds.
    const double seconds = (double) ((float) reader->lengthInSamples / reader->sampleRate);

    const std::pair<juce::Identifier, juce::var> keys[] = { { filenameId, base }, { nameId, base }, { titleId, base }, { sourceId, full }, { lengthId, seconds }, { durationId, seconds }, { artistId, PathHelper::parentFolderName (full) } };
    for (const auto& [key, value] : keys)
        if (! entry.hasProperty (key))
            entry.setProperty (key, value, nullptr);
}

// Builds an entry that belongs to no list yet; an invalid tree means that the file is skipped.
juce::ValueTree LibraryManager::makeEntry (const juce::String& path)
{
    // The test is case-sensitive: a base name ending in "_p" is skipped, one ending in "_P" is
    // not.
    if (PathHelper::baseName (path).endsWith ("_p"))
        return {};

    const auto file = localFile (path);
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    juce::int64 numSamples = 0;
    double sampleRate = 0;
    {
        // The block closes this reader before fillFileInfo opens the file again.
        const auto reader = openReader (formatManager, file);
        if (reader == nullptr)
            return {};
        numSamples = reader->lengthInSamples;
        sampleRate = reader->sampleRate;
    }

    const auto artist = PathHelper::parentFolderName (path);

    // The fraction is cut off first: at 44100, 2646000 samples are 60 seconds and make a Track,
    // while one sample fewer counts as 59 and makes a Sample.
    if ((juce::int64) ((double) numSamples / sampleRate) >= trackSeconds)
    {
        juce::ValueTree entry ("Track");
        entry.setProperty (pathId, path, nullptr).setProperty (originalFileId, path, nullptr);
        fillFileInfo (entry);
        // Set last, replacing the artist that fillFileInfo took from the resolved path with the
        // one from the path as given.
        entry.setProperty (artistId, artist, nullptr);
        return entry;
    }

    const auto legalName = juce::File::createLegalFileName (PathHelper::baseName (path));
    juce::ValueTree entry ("Sample");
    // These are set before fillFileInfo, which therefore adds just the name, length and duration.
    entry.setProperty (titleId, legalName, nullptr)
        .setProperty (filenameId, legalName, nullptr)
        .setProperty (pathId, path, nullptr)
        .setProperty (sourceId, path, nullptr)
        .setProperty (originalFileId, path, nullptr)
        .setProperty (artistId, artist, nullptr);
    fillFileInfo (entry);
    return entry;
}

juce::ValueTree LibraryManager::addFile (const juce::String& path) { return addMadeEntry (makeEntry (path)); }

juce::ValueTree LibraryManager::addSample (const juce::String& path)
{
    const auto made = makeEntry (path);
    // The file's length decides its type, so a file of 60 seconds or more is not added as a
    // sample.
    return made.hasType ("Sample") ? addMadeEntry (made) : juce::ValueTree();
}

juce::ValueTree LibraryManager::addTrack (const juce::String& path)
{
    const auto made = makeEntry (path);
    return made.hasType ("Track") ? addMadeEntry (made) : juce::ValueTree();
}

juce::ValueTree LibraryManager::addMadeEntry (const juce::ValueTree& made)
{
    if (! made.isValid())
        return {};

    // The lists can change between calls, for instance through getClip or rescanFolders, so the
    // index is built anew.
    rebuildEntryIndex();
    juce::ValueTree result;
    {
        const juce::ScopedLock sl (libraryLock);
        result = applyEntry (made);
    }
    if (made.hasType ("Sample"))
        sendChangeMessage();
    return result;
}

void LibraryManager::rebuildEntryIndex()
{
    entryIndex.clear();
    // The list's type is part of the key, which keeps a sample and a track of the same path apart.
    // Entries without a path, such as the clips getClip creates, are left out; of two with the
    // same key, emplace keeps the first.
    for (const auto& list : { samples, tracks })
        for (const auto& entry : list)
            if (entry.hasProperty (pathId))
                entryIndex.emplace (list.getType().toString() + ":" + entry.getProperty (pathId).toString(), entry);
}

juce::ValueTree LibraryManager::applyEntry (const juce::ValueTree& made)
{
    const bool isSample = made.hasType ("Sample");
    auto list = isSample ? samples : tracks;
    const auto key = list.getType().toString() + ":" + made.getProperty (pathId).toString();

    juce::ValueTree entry;
    // An indexed entry that has since left its list is not reused.
    if (auto found = entryIndex.find (key); found != entryIndex.end() && found->second.getParent() == list)
        entry = found->second;

    const bool isNew = ! entry.isValid();
    if (isNew)
        entry = juce::ValueTree (made.getType());

    // a Sample takes its names and source from the file again, a Track keeps what it has
    const juce::Identifier overwritten[] = { titleId, filenameId, pathId, sourceId, originalFileId, artistId };
    const juce::Identifier trackOverwritten[] = { pathId, originalFileId };
    if (isSample)
        for (const auto& k : overwritten)
            entry.setProperty (k, made.getProperty (k), nullptr);
    else
        for (const auto& k : trackOverwritten)
            entry.setProperty (k, made.getProperty (k), nullptr);

    // Fills gaps only: a Track that already has a title keeps it, and one without gets the file's.
    addMissing (entry, made);
    if (! isSample)
        entry.setProperty (artistId, made.getProperty (artistId), nullptr);

    // Every pass through here gives the entry a new number, known entries included. Numbering
    // starts at 1 because makeEntryMenu takes 0 as having no number: a counter at 0 gives 1 and
    // moves on to 2.
    int number = uidCounter.load();
    if (number == 0)
        number = 1;
    entry.setProperty (uidId, number, nullptr);
    uidCounter = number + 1;

    if (isNew)
    {
        // The list and the index get a copy, so for a new file the tree returned is not the node
        // in the list; for a known file it is.
        auto appended = entry.createCopy();
        list.appendChild (appended, nullptr);
        // Lets a repeat of the same path within one batch find this entry instead of adding
        // another.
        entryIndex[key] = appended;
    }
    return entry;
}

void LibraryManager::applyScannedEntries (int generation, const std::vector<juce::ValueTree>& entries)
{
    // A batch from a scan that has been stopped or replaced is dropped.
    if (generation != scanGeneration || entries.empty())
        return;

    // numbers follow the stored ones, so entries wait for the load
    if (! loaded)
    {
        heldEntries.insert (heldEntries.end(), entries.begin(), entries.end());
        return;
    }

    // Once per batch is enough, as applyEntry adds new entries to the index itself.
    rebuildEntryIndex();
    {
        const juce::ScopedLock sl (libraryLock);
        for (const auto& made : entries)
            applyEntry (made);
    }
    sendChangeMessage();
}
