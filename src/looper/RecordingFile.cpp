#include "looper/RecordingFile.h"

#include "framework/Ranges.h"
#include "platform/SafePaths.h"

namespace RecordingFile
{
juce::File choose (const juce::File& mediaFolder, int accountId, const juce::String& pack, const juce::String& title)
{
    const auto accountFolder = mediaFolder.getChildFile (juce::String (accountId));
    const auto packFolder = SafePaths::childInside (accountFolder, SafePaths::toFileNameComponent (pack, "User"));

    // Only an audio extension is replaced, so a title such as "Mr. Smith" keeps its whole name.
    auto stem = SafePaths::toFileNameComponent (title, "untitled");
    for (const auto& ext : audioFileExtensions)
        if (stem.endsWithIgnoreCase (ext) && stem.length() > ext.length())
            stem = stem.dropLastCharacters (ext.length());

    if (packFolder == juce::File())
        return {};

    const auto file = SafePaths::nextFreeFile (packFolder, stem, ".wav");
    return SafePaths::isInside (file, accountFolder) ? file : juce::File();
}
} // namespace RecordingFile
