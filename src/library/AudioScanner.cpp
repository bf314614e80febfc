/*
 * Walks the given folders on a background thread, builds an entry for each file that yields one,
 * and hands the entries to the message thread in batches. run() fills a batch and passes it to
 * post(), which moves it into a message. That message carries a weak reference, a shared counter
 * and its own data, so it can run after the scanner has gone.
 */
#include "library/AudioScanner.h"

#include "library/LibraryManager.h"
#include "platform/FolderWalk.h"
#include "platform/PathHelper.h"

namespace
{
std::function<void (const juce::File&)>& fileHook()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
}
} // namespace

void AudioScanner::setFileHook (std::function<void (const juce::File&)> hook) { fileHook() = std::move (hook); }

AudioScanner::AudioScanner (LibraryManager& ownerToUse, int generationNumber, const juce::StringArray& foldersToWalk,
                            const juce::String& excluded)
    : rivetta::CooperativeThread ("Audio Scanner"), owner (ownerToUse), ownerRef (&ownerToUse), generation (generationNumber), folders (foldersToWalk), excludedFolderName (excluded)
{
}

// Stopped here rather than in the base class, because run() uses members that are destroyed before
// the base destructor starts.
AudioScanner::~AudioScanner() { stopCooperatively(); }

void AudioScanner::run()
{
    const auto wildcard = owner.formatManager.getWildcardForAllFormats();
    std::vector<juce::ValueTree> batch;
    auto lastPost = juce::Time::getMillisecondCounter();

    // one walk over all the folders: a folder inside another, or reached again through a link, is
    // listed once
    FolderWalk walk (wildcard);

    for (const auto& folderPath : folders)
    {
        const auto folder = PathHelper::fileFromStoredText (folderPath);
        if (folder == juce::File() || ! folder.isDirectory())
            continue;

        const auto finished = walk.forEachFile (folder, [&] (const juce::File& file) {
            if (threadShouldExit())
                return false; // what is not posted yet is dropped: the scan was replaced or the library goes

            if (auto& hook = fileHook())
                hook (file);

            const auto path = file.getFullPathName();
            if (excludedFolderName.isNotEmpty() && PathHelper::parentFolderName (path) == excludedFolderName)
                return true;

            if (auto entry = owner.makeEntry (path); entry.isValid())
                batch.push_back (entry);

            const auto now = juce::Time::getMillisecondCounter();
            // The unsigned subtraction survives the counter wrapping: with lastPost 4294967290 and
            // now 44 it gives 50, so the batch is due. The time is looked at only when a file
            // comes by.
            if ((int) batch.size() >= batchSize || (! batch.empty() && now - lastPost >= (juce::uint32) batchIntervalMs))
            {
                post (batch);
                lastPost = now;
            }

            return true;
        });

        if (! finished)
            return;
    }

    // Posts the remainder, at most 63 entries, since a batch of 64 has already gone out above.
    if (! threadShouldExit() && ! batch.empty())
        post (batch);
}

void AudioScanner::post (std::vector<juce::ValueTree>& batch)
{
    // Counted before the message is queued, so isBusy() cannot turn false between the end of the
    // walk and the arrival of the last batch.
    ++*pendingBatches;
    juce::MessageManager::callAsync ([manager = ownerRef, pending = pendingBatches, gen = generation, entries = std::move (batch)] {
        // a replaced scan's batches are dropped: the manager applies only its current scan's
        if (auto* m = manager.get())
            m->applyScannedEntries (gen, entries);
        // Counted down after the entries are applied, and also when the manager has gone.
        --*pending;
    });
    // A moved-from vector has no specified content, so it is emptied before run() fills it again.
    batch.clear();
}
