#pragma once

#include <juce_core/juce_core.h>

// Builds files from path text that may have been stored on another system, with "/" or "\" between parts.
namespace PathHelper
{
// Turns stored path text into the platform's separators.
juce::String normaliseSeparators (const juce::String& storedText);

// A file for stored text: absolute text names that file, relative text is resolved under the base folder.
// An empty text gives the empty file.
juce::File fileFromStoredText (const juce::String& storedText, const juce::File& baseFolder = {});

// A child of the folder reached by a relative path that may use either separator ("a\b/c.fx").
juce::File childOf (const juce::File& folder, const juce::String& relativeText);

// True when the relative text has no ".." component and is not absolute, so it stays under its base.
bool isContainedRelativePath (const juce::String& relativeText);

// The text with the user's home folder (when it is more than "/") written as "~", so that text sent off the
// machine does not carry the user's name. Only whole folder names are replaced: "/home/al" stays in
// "/home/alice". The home folder is the user's own unless another is given.
juce::String withHomeFolderAsTilde (const juce::String& text, const juce::File& homeFolder = {});

// Name rules on path text as stored, with "/" or "\" as separator, whichever system wrote it.

// The text after the last separator (the whole text when there is none).
juce::String fileNameOf (const juce::String& path);

// The file name up to its last "." ("a/b.c.wav" gives "b.c"); the whole file name when no "." follows its first
// character, so ".hidden" and "a.b/file" keep their names.
juce::String baseName (const juce::String& path);

// The text after the last "." when that "." lies after the last separator, else empty ("a/b.wav" gives "wav",
// "a.b/file" gives "").
juce::String extensionOf (const juce::String& path);

// The name of the folder holding the path: the last part of the text before the last separator ("/a/Kicks/k.wav"
// gives "Kicks"; "k.wav" and "/k.wav" give "").
juce::String parentFolderName (const juce::String& path);
} // namespace PathHelper
