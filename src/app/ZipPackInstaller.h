#pragma once

#include <juce_core/juce_core.h>

// Unpacks downloaded packs into the data root.
namespace ZipPackInstaller
{
// True when an entry may be written under the root: a relative path without "..", not a link, and not
// one of the program's own data files.
bool isEntryAllowed (const juce::ZipFile::ZipEntry& entry);

// Unpacks the entries in order into the root, overwriting files, and stops at the first entry that is
// refused or fails. Answers the number of entries written. The zip itself is left in place.
int unpack (const juce::File& zipFile, const juce::File& root);

// Every "*.zip" (lower-case extension) directly in the root: unpacked, then deleted.
void installAll (const juce::File& root);
} // namespace ZipPackInstaller
