/*
 * Turns outside text into file names and moves files without overwriting others. Containment is
 * decided on resolved paths, compared part by part, and childInside and keepAside both rely on it.
 * For setting a file aside, a free name is searched first and then claimed by a move that refuses
 * an existing target, with a retry when the name was taken in between.
 */
#include "platform/SafePaths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>

namespace SafePaths
{
namespace
{
constexpr int maxComponentLength = 200;

// Only the text before the first dot counts, in any case: "con.tar.gz" is reserved, "console" is
// not.
bool isReservedDeviceName (const juce::String& name)
{
    // Windows refuses these with any extension.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trim().toUpperCase();
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
                                              "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",
                                              "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return reserved.contains (stem);
}

// Links are resolved for the parts that exist and the rest is normalised as text, so a file not
// yet created can be tested too. When resolving fails, the whole path is normalised as text only.
std::filesystem::path resolved (const juce::File& f)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical (std::filesystem::path (f.getFullPathName().toStdString()), ec);
    if (ec)
        return std::filesystem::path (f.getFullPathName().toStdString()).lexically_normal();
    return p.lexically_normal();
}
} // namespace

// The fallback is returned as given, so the caller must pass a legal name.
juce::String toFileNameComponent (const juce::String& text, const juce::String& fallback)
{
    juce::String out;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Dropped, not replaced: "a/b" becomes "ab", so different texts can give the same name.
        if (c < 32 || c == 127 || juce::String ("/\\:*?\"<>|").containsChar (c))
            continue;
        out += juce::String::charToString (c);
    }

    out = out.trim();
    while (out.startsWithChar ('.') || out.endsWithChar ('.') || out.startsWithChar (' ') || out.endsWithChar (' '))
        out = out.trimCharactersAtStart (". ").trimCharactersAtEnd (". ");

    if (out.length() > maxComponentLength)
        out = out.substring (0, maxComponentLength).trimEnd().trimCharactersAtEnd (".");

    if (out.isEmpty())
        return fallback;

    // Runs after trimming, which can uncover a device name: ".CON." becomes "CON" and then "_CON".
    if (isReservedDeviceName (out))
        out = "_" + out;

    return out;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;

    std::error_code ec;
    const auto same = std::filesystem::equivalent (std::filesystem::path (a.getFullPathName().toStdString()),
                                                   std::filesystem::path (b.getFullPathName().toStdString()), ec);
    // A missing file makes the comparison fail or report an error, and both count as not the same.
    return ! ec && same;
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    if (file == juce::File() || folder == juce::File())
        return false;

    const auto f = resolved (file);
    const auto base = resolved (folder);

    auto fi = f.begin();
    // Comparing whole parts keeps "/a/bc" out of "/a/b", which a comparison of text prefixes would
    // let in.
    for (auto bi = base.begin(); bi != base.end(); ++bi, ++fi)
    {
        // a trailing separator shows up as an empty last element
        if (bi->empty() && std::next (bi) == base.end())
            break;
        if (fi == f.end() || *fi != *bi)
            return false;
    }

    // strictly below: at least one more non-empty part
    for (; fi != f.end(); ++fi)
        if (! fi->empty() && *fi != "." && *fi != "..")
            return true;

    return false;
}

juce::File childInside (const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty())
        return {};

    // The name may hold several parts or "..", as the test looks at where the result lies: ".."
    // gives the parent and so the empty file.
    const auto child = folder.getChildFile (name);
    return isInside (child, folder) ? child : juce::File();
}

juce::File nextFreeFile (const juce::File& folder, const juce::String& baseName, const juce::String& extension)
{
    auto candidate = folder.getChildFile (baseName + extension);

    // Numbering starts at 2, the plain name being the first. The name is free only at the moment
    // of the check, so a move to it must still refuse an existing target.
    for (int n = 2; candidate.exists() && n < 100000; ++n)
        candidate = folder.getChildFile (baseName + " " + juce::String (n) + extension);

    return candidate.exists() ? juce::File() : candidate;
}

bool moveWithoutReplacing (const juce::File& file, const juce::File& target)
{
    if (! file.exists() || target == juce::File() || target.exists() || file == target)
        return false;

#if JUCE_LINUX
    const auto from = file.getFullPathName().toStdString(), to = target.getFullPathName().toStdString();

    // The kernel checks and renames in one step, so a file that appears after the test above is
    // not replaced.
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;

    // file systems without the flag fall back to the check above
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

    // Tested again right before the call, because moveFileTo deletes an existing target.
    return ! target.exists() && file.moveFileTo (target);
}

juce::File keepAside (const juce::File& file, const juce::String& suffix)
{
    if (! file.exists() || file.getFileName().isEmpty())
        return {};

    const auto folder = file.getParentDirectory();

    for (int attempt = 0; attempt < 10; ++attempt)
    {
        // The suffix follows the full name and no extension is passed, so the number comes last:
        // "a.xml" with ".bad" gives "a.xml.bad", then "a.xml.bad 2".
        const auto target = nextFreeFile (folder, file.getFileName() + suffix, {});

        if (target == juce::File() || ! isInside (target, folder))
            return {};

        if (moveWithoutReplacing (file, target))
            return target;

        // If the target exists now, another file took the name, and the next of the ten attempts
        // looks for a new one.
        if (! target.exists())
            return {}; // the rename itself failed, not a race for the name
    }

    return {};
}
} // namespace SafePaths
