/*
 * Keeps a text file of plug-ins whose instantiation has begun but not ended. Construction and
 * destruction both read the whole file, change its lines and write it back. One process-wide lock
 * spans that sequence, so guards on different threads do not overwrite each other's entries.
 */
#include "fxchain/PluginCrashGuard.h"

#include "framework/DataFolders.h"

namespace
{
juce::CriticalSection& listLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void writeList (const juce::StringArray& lines)
{
    const auto file = PluginCrashGuard::getListFile();
    file.getParentDirectory().createDirectory();

    if (! file.replaceWithText (lines.joinIntoString ("\n"), false, false, "\n"))
        DBG ("Could not write " << file.getFullPathName());
}
} // namespace

juce::File PluginCrashGuard::getListFile()
{
    return userDataRoot().getChildFile ("RecentlyCrashedPluginsList");
}

juce::StringArray PluginCrashGuard::readList()
{
    juce::StringArray lines;
    getListFile().readLines (lines);

    // Trailing whitespace would stop a line from equalling the trimmed entry that the destructor
    // removes.
    for (auto& line : lines)
        line = line.trimEnd();

    lines.removeEmptyStrings();
    return lines;
}

PluginCrashGuard::PluginCrashGuard (const juce::String& fileOrIdentifier)
    : entry (fileOrIdentifier.trim())
{
    // With nothing to record, the file stays untouched.
    if (entry.isEmpty())
        return;

    const juce::ScopedLock sl (listLock());
    auto lines = readList();
    lines.add (entry);
    writeList (lines);
}

PluginCrashGuard::~PluginCrashGuard()
{
    if (entry.isEmpty())
        return;

    const juce::ScopedLock sl (listLock());
    auto lines = readList();

    // Earlier records of the same plug-in go too: it has just been instantiated without crashing.
    lines.removeString (entry);
    writeList (lines);
}
