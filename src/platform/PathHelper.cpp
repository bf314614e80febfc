/*
 * Splits and joins stored path text purely as text, then turns it into files. The name functions
 * rest on one search for the last "/" or "\", so they give the same answer on each platform and
 * never touch the disk. Stored text is trimmed and normalised before it is tested for being
 * absolute; otherwise it is walked part by part from the base folder. The tilde replacement stands
 * apart and scans free text for the home path.
 */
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
    // Dropping empty parts makes leading, trailing and doubled separators vanish: "/a//b\" gives
    // "a", "b".
    parts.removeEmptyStrings();
    return parts;
}

static int lastSeparatorIn (const juce::String& text)
{
    return juce::jmax (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\'));
}

juce::String fileNameOf (const juce::String& path)
{
    return path.substring (lastSeparatorIn (path) + 1);
}

juce::String baseName (const juce::String& path)
{
    const auto separator = lastSeparatorIn (path);
    const auto dot = path.lastIndexOfChar ('.');
    // For "a/b.c.wav" the separator is at 1 and the dot at 5, giving "b.c". For ".hidden" they are
    // -1 and 0, so the test fails and the name stays whole.
    if (separator + 1 < dot)
        return path.substring (separator + 1, dot);
    return path.substring (separator + 1);
}

juce::String extensionOf (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    if (dot < 0 || dot < lastSeparatorIn (path))
        return {};
    return path.substring (dot + 1);
}

juce::String parentFolderName (const juce::String& path)
{
    const auto separator = lastSeparatorIn (path);
    // Covers both no separator (-1) and one at the root (0); neither leaves a folder name.
    if (separator <= 0)
        return {};
    return fileNameOf (path.substring (0, separator));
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
    // Only a whole ".." part counts, so "a..b" passes while "a\..\b" fails on each platform.
    for (const auto& part : componentsOf (relativeText))
        if (part == "..")
            return false;
    return true;
}

juce::String withHomeFolderAsTilde (const juce::String& text, const juce::File& homeFolder)
{
    const auto folder = homeFolder == juce::File() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory) : homeFolder;
    auto home = folder.getFullPathName();
    // Trailing separators go so that the character after a match is the one that ends the folder
    // name.
    while (home.length() > 1 && (home.endsWithChar ('/') || home.endsWithChar ('\\')))
        home = home.dropLastCharacters (1);

    if (home.length() <= 1)
        return text;

    // a name character right after the match means a longer folder name
    const auto endsName = [] (juce::juce_wchar c) {
        return ! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '.' || c == '_' || c == '-' || c > 127);
    };

    juce::String result;
    int from = 0;

    for (;;)
    {
        // With home "/home/al" and text "/home/al/x /home/alice", the match at 0 is followed by
        // "/" and becomes "~"; the one at 11 is followed by "i" and is copied. Both branches move
        // past the match, so the loop ends.
        const auto found = text.indexOf (from, home);
        if (found < 0)
            break;

        const auto after = found + home.length();
        if (endsName (text[after]))
        {
            result << text.substring (from, found) << "~";
            from = after;
        }
        else
        {
            result << text.substring (from, after);
            from = after;
        }
    }

    return result + text.substring (from);
}
} // namespace PathHelper
