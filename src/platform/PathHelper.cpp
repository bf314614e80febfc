#include "platform/PathHelper.h"

namespace PathHelper
{
juce::String normaliseSeparators (const juce::String& storedText)
{
    const auto sep = juce::File::getSeparatorString();
    return storedText.replace ("\\", sep).replace ("/", sep);
}

static juce::StringArray componentsOf (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, "/\\", {});
    parts.removeEmptyStrings();
    return parts;
}

static bool looksAbsolute (const juce::String& text)
{
    if (text.startsWithChar ('/') || text.startsWithChar ('\\') || text.startsWithChar ('~'))
        return true;
    // A drive letter ("C:\...") from a Windows path.
    return text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':';
}

juce::File childOf (const juce::File& folder, const juce::String& relativeText)
{
    auto result = folder;
    for (const auto& part : componentsOf (relativeText))
        result = result.getChildFile (part);
    return result;
}

juce::File fileFromStoredText (const juce::String& storedText, const juce::File& baseFolder)
{
    const auto text = storedText.trim();
    if (text.isEmpty())
        return {};

    const auto normalised = normaliseSeparators (text);
    if (juce::File::isAbsolutePath (normalised))
        return juce::File (normalised);

    return childOf (baseFolder, text);
}

bool isContainedRelativePath (const juce::String& relativeText)
{
    if (relativeText.isEmpty() || looksAbsolute (relativeText))
        return false;
    for (const auto& part : componentsOf (relativeText))
        if (part == "..")
            return false;
    return true;
}
} // namespace PathHelper
