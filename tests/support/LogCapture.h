#pragma once

#include <juce_core/juce_core.h>

namespace rivetta::test
{
// Collects what the program logs while it lives, from any thread; the previous logger comes back after.
class LogCapture : public juce::Logger
{
public:
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        lines.clear();
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE (LogCapture)
};

// Every file and folder below the folder with each file's size and a hash of its bytes (hidden ones
// included), for telling that nothing changed.
inline juce::StringArray listFilesBelow (const juce::File& folder)
{
    juce::StringArray listing;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();
        auto line = f.getRelativePathFrom (folder);

        if (f.existsAsFile())
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            juce::uint64 hash = 14695981039346656037ull;
            for (size_t i = 0; i < bytes.getSize(); ++i)
                hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;
            line << " " << juce::String ((juce::int64) bytes.getSize()) << " " << juce::String::toHexString ((juce::int64) hash);
        }

        listing.add (line);
    }
    listing.sort (false);
    return listing;
}
} // namespace rivetta::test
