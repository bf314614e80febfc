#pragma once

#include <juce_core/juce_core.h>

// Where a stored or received audio path may lead. A state, a preset or a web reply is outside text:
// a name becomes one legal file-name component looked up in its own folder, a path made on Windows
// is reduced to its last component, and an absolute path is opened only as an existing local audio
// file. Nothing here ever names a file on a network share or behind a URL.
namespace StoredAudioPaths
{
// True for ".wav", ".aif", ".aiff", ".flac" and ".mp3" (any case).
bool hasAudioExtension (const juce::File& file);

// The upload content type of an audio file by its extension ("audio/wav", "audio/aiff", "audio/flac",
// "audio/mpeg"); empty for any other file.
juce::String contentTypeFor (const juce::File& file);

// True for text that names a network place or a URL: "\\host", "//host" or "scheme:" followed by "/".
bool isNetworkForm (const juce::String& text);

// True for text written by Windows: it holds a backslash or starts with a drive ("C:").
bool isWindowsForm (const juce::String& text);

// The name to look up for stored text that is not a local absolute path: the last component of a
// Windows-made path, else the text itself when it is one legal file-name component. Empty when
// neither holds (separators, "..", wildcards, network forms, empty text).
juce::String lookupNameFor (const juce::String& storedText);

// The file an absolute local path names, when it is an existing regular audio file once links are
// resolved; the empty file for anything else (network forms, folders, missing files, other types).
juce::File openableLocalFile (const juce::String& absoluteText);

// The audio file of that name inside the folder, when the name is one legal component and the file
// exists and lies inside the folder once links are resolved; else the empty file.
juce::File existingChildIn (const juce::File& folder, const juce::String& name);

// The impulse-response collection "EchoThief": "Downloads/API/Media/1/EchoThief" of the data root.
juce::File echoThiefFolder();
} // namespace StoredAudioPaths
