/*
 * Turns outside text into audio files on local disks, or into an empty name or file when any check
 * fails. Relative or Windows-made text goes through lookupNameFor to a bare name, which
 * existingChildIn then looks up in a folder; absolute paths go to openableLocalFile. The checks
 * share one extension table and one test for a legal name.
 */
#include "framework/StoredAudioPaths.h"

#include "framework/DataFolders.h"
#include "platform/SafePaths.h"

#include <filesystem>

namespace StoredAudioPaths
{
namespace
{
struct AudioType
{
    const char* extension;
    const char* contentType;
};

constexpr AudioType audioTypes[] = {
    { ".wav", "audio/wav" },
    { ".aif", "audio/aiff" },
    { ".aiff", "audio/aiff" },
    { ".flac", "audio/flac" },
    { ".mp3", "audio/mpeg" },
};

bool isOneLegalComponent (const juce::String& name)
{
    // A name passes only when the sanitiser leaves it unchanged, so a bad name is refused and not
    // repaired into a different one.
    return name.isNotEmpty() && name != "." && name != ".." && SafePaths::toFileNameComponent (name, {}) == name;
}

bool startsWithDrive (const juce::String& text)
{
    return text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':';
}
} // namespace

bool hasAudioExtension (const juce::File& file) { return contentTypeFor (file).isNotEmpty(); }

juce::String contentTypeFor (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    for (const auto& type : audioTypes)
        if (extension == type.extension)
            return type.contentType;

    return {};
}

bool isNetworkForm (const juce::String& text)
{
    const auto t = text.trimStart();

    if (t.startsWith ("\\\\") || t.startsWith ("//") || t.startsWith ("\\/") || t.startsWith ("/\\"))
        return true;

    // "scheme:" then a separator: file:, smb:, http: ... (a drive letter is one character)
    const auto colon = t.indexOfChar (':');

    return colon > 1 && t.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.")
           && (t[colon + 1] == '/' || t[colon + 1] == '\\');
}

bool isWindowsForm (const juce::String& text) { return text.containsChar ('\\') || startsWithDrive (text); }

juce::String lookupNameFor (const juce::String& storedText)
{
    if (storedText.isEmpty() || isNetworkForm (storedText))
        return {};

    auto name = storedText;

    if (isWindowsForm (storedText))
    {
        // Both separators are cut because Windows accepts either: "D:\Loops/kick.wav" becomes
        // "kick.wav".
        name = storedText.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);

        // "C:kick.wav" has no separator, so the drive survives the cut above and is dropped here.
        if (startsWithDrive (name))
            name = name.substring (2);
    }

    return isOneLegalComponent (name) ? name : juce::String();
}

juce::File openableLocalFile (const juce::String& absoluteText)
{
    if (absoluteText.isEmpty() || isNetworkForm (absoluteText) || ! juce::File::isAbsolutePath (absoluteText))
        return {};

    const juce::File file (absoluteText);
    std::error_code ec;
    // Resolves links and reports a missing path through the error code instead of throwing.
    const auto target = std::filesystem::canonical (file.getFullPathName().toStdString(), ec);

    if (ec || ! std::filesystem::is_regular_file (target, ec) || ec)
        return {};

    const juce::File resolved (juce::String (target.string()));
    // Both names need an audio extension, so a link "a.wav" to "notes.txt" is refused. The caller
    // gets the path as given, not the link's target.
    return hasAudioExtension (file) && hasAudioExtension (resolved) ? file : juce::File();
}

juce::File existingChildIn (const juce::File& folder, const juce::String& name)
{
    // The name is tested before it is joined to the folder, so ".." or a separator never reaches
    // the path lookup.
    if (! isOneLegalComponent (name) || ! hasAudioExtension (juce::File (folder.getChildFile (name))))
        return {};

    const auto child = SafePaths::childInside (folder, name);
    return child != juce::File() && child.existsAsFile() ? child : juce::File();
}

juce::File echoThiefFolder() { return mediaDownloadsFolder().getChildFile ("1").getChildFile ("EchoThief"); }
} // namespace StoredAudioPaths
