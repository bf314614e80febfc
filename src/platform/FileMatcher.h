#pragma once

#include <juce_core/juce_core.h>

// Finds files by name without regard to case. The folder is listed and each name compared, so a name
// that holds wildcard characters is only ever matched literally.
namespace FileMatcher
{
// The first child of the folder whose file name equals the name ignoring case; the empty file when none.
juce::File findChildIgnoringCase (const juce::File& folder,
                                  const juce::String& fileName,
                                  int whatToFind = juce::File::findFilesAndDirectories);

// Every child (not recursive) whose file name equals the name ignoring case.
juce::Array<juce::File> findAllIgnoringCase (const juce::File& folder,
                                             const juce::String& fileName,
                                             int whatToFind = juce::File::findFilesAndDirectories);

// Every plain file directly in the folder whose extension equals the given one ignoring case (".zip").
juce::Array<juce::File> findFilesWithExtension (const juce::File& folder, const juce::String& extension);
} // namespace FileMatcher
