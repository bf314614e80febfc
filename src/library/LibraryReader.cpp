/*
 * Reads the named files one after another under the library's lock, adding each result under the
 * separate readsLock, so takeReads can collect finished files while the rest are still being read.
 */
#include "library/LibraryReader.h"

LibraryReader::LibraryReader (const juce::File& folderToRead, const juce::StringArray& fileNames,
                              juce::CriticalSection& libraryLock, std::function<void()> whenLoaded)
    : juce::Thread ("Library Reader"), folder (folderToRead), names (fileNames), lock (libraryLock), onLoaded (std::move (whenLoaded))
{
}

LibraryReader::~LibraryReader()
{
    signalThreadShouldExit();
    // Waits without a limit, since run uses this object's members.
    waitForThreadToExit (-1);
}

std::vector<LibraryReader::FileRead> LibraryReader::takeReads()
{
    const juce::ScopedLock sl (readsLock);
    return std::exchange (reads, {});
}

void LibraryReader::run()
{
    {
        const juce::ScopedLock sl (lock);

        for (const auto& name : names)
        {
            if (threadShouldExit())
                return;

            auto read = LibraryFiles::readTree (folder.getChildFile (name));

            const juce::ScopedLock rl (readsLock);
            reads.push_back ({ name, std::move (read) });
        }
    }

    // Called after the library's lock is released, so the callback may take it.
    if (onLoaded != nullptr && ! threadShouldExit())
        onLoaded();
}
