#pragma once

#include <juce_core/juce_core.h>

// Leaves a record while an external plug-in is being instantiated: the plug-in's file or identifier is
// appended as one line to "RecentlyCrashedPluginsList" in the data root on construction and taken out
// again on destruction. If the plug-in takes the process down in between, the line stays, and the
// plug-in list blacklists it the next time it opens (the same one-path-a-line file the scanner uses).
class PluginCrashGuard
{
public:
    explicit PluginCrashGuard (const juce::String& fileOrIdentifier);
    ~PluginCrashGuard();

    static juce::File getListFile();

    // The lines of the list, without empty ones.
    static juce::StringArray readList();

private:
    juce::String entry;

    JUCE_DECLARE_NON_COPYABLE (PluginCrashGuard)
};
