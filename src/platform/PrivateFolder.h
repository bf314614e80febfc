#pragma once

#include <juce_core/juce_core.h>

// A folder only its owner may change, for files the program later runs (downloaded installers). The
// checks read the folder entry itself (lstat), so a link standing in its place never passes.
namespace PrivateFolder
{
// Creates the folder with mode 0700 when it is missing (its missing parents get the usual mode). True
// when the folder exists afterwards and passes isPrivate.
bool ensure (const juce::File& folder);

// True for a directory that is not a link, belongs to this user and has no group or other write bit.
bool isPrivate (const juce::File& folder);

// True for a regular file, not a link, whose parent is exactly the folder.
bool isPlainFileIn (const juce::File& file, const juce::File& folder);
} // namespace PrivateFolder
