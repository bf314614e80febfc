#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A processor's per-user settings file in the "Midi Maps" folder: a binary value-tree stream named
// after the processor. Reading is strict; a file that cannot be read is moved aside under another
// name in the same folder (so its bytes are never lost to the next save) and reported. Writing goes
// to a temporary file that then replaces the old one, so a failed write keeps the previous file.
class ProcessorSettingsFile
{
public:
    enum class Status
    {
        missing,
        loaded,
        unreadable
    };

    struct LoadResult
    {
        Status status = Status::missing;
        juce::ValueTree tree; // valid only when loaded
        juce::String error;   // why an unreadable file was refused
        juce::File keptAs;    // where an unreadable file now lies (empty if it could not be moved)
    };

    // "Midi Maps"/<name as one legal file-name component>; the empty file for a name with nothing usable.
    static juce::File fileFor (const juce::String& processorName);

    static LoadResult load (const juce::String& processorName);

    // False (with one log line) when the folder or file cannot be written; the old file then stays.
    static bool save (const juce::ValueTree& settings, const juce::String& processorName);
};
