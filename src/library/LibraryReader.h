#pragma once

#include "library/LibraryFiles.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Reads the library's files into fresh trees on its own thread ("Library Reader"), holding the library's
// lock while it reads, so the library's trees themselves are never touched off the message thread. When
// every file has been read it calls onLoaded (on its own thread); the owner posts the hand-over from there.
class LibraryReader : public juce::Thread
{
public:
    struct FileRead
    {
        juce::String name;
        LibraryFiles::Read read;
    };

    LibraryReader (const juce::File& folder, const juce::StringArray& fileNames, juce::CriticalSection& libraryLock,
                   std::function<void()> onLoaded);
    // Asks the thread to stop at its next check and waits for it: a file is never left half read by a kill.
    ~LibraryReader() override;

    // The files read so far, in reading order (a name not reached is absent); each read is handed out once.
    std::vector<FileRead> takeReads();

    void run() override;

private:
    const juce::File folder;
    const juce::StringArray names;
    juce::CriticalSection& lock;
    const std::function<void()> onLoaded;

    juce::CriticalSection readsLock;
    std::vector<FileRead> reads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryReader)
};
