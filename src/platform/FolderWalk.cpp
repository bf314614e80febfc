/*
 * Walks a folder tree with an explicit stack of open listings and a queue of links put off for
 * later. Real subfolders go on the stack at once, while linked ones wait until the stack is empty.
 * Both pass through enter(), whose set of resolved paths ends cycles and lasts as long as the
 * object, so later walks with it skip folders already entered.
 */
#include "platform/FolderWalk.h"

#include <deque>
#include <system_error>
#include <vector>

namespace
{
std::filesystem::path nativePath (const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}
} // namespace

FolderWalk::FolderWalk (const juce::String& wildcard)
{
    // split as JUCE's own directory iterator splits it
    patterns.addTokens (wildcard, ";,", "\"'");
    // Blanks around patterns go, so "*.wav; *.aif" gives "*.wav" and "*.aif"; with no pattern
    // left, nothing matches.
    patterns.trim();
    patterns.removeEmptyStrings();
}

bool FolderWalk::matches (const juce::File& file) const
{
    const auto name = file.getFileName();

    for (const auto& pattern : patterns)
        if (name.matchesWildcard (pattern, ! juce::File::areFileNamesCaseSensitive()))
            return true;

    return false;
}

bool FolderWalk::enter (const juce::File& folder)
{
    std::error_code error;
    auto real = std::filesystem::canonical (nativePath (folder), error);
    // False both for a path that cannot be resolved, such as a broken link, and for a folder
    // already in the set.
    return ! error && entered.insert (std::move (real)).second;
}

bool FolderWalk::forEachFile (const juce::File& folder, const std::function<bool (const juce::File&)>& visit)
{
    std::deque<juce::File> linked { folder };
    // the folders being listed, the innermost last: no recursion, however deep the folders go
    std::vector<juce::RangedDirectoryIterator> open;

    while (! linked.empty())
    {
        const auto start = linked.front();
        linked.pop_front();

        if (! start.isDirectory() || ! enter (start))
            continue;

        open.emplace_back (start, false, "*", juce::File::findFilesAndDirectories);

        while (! open.empty())
        {
            auto& listing = open.back();

            // A default-constructed iterator marks the end of a listing; the parent's listing then
            // resumes where it stopped.
            if (listing == juce::RangedDirectoryIterator())
            {
                open.pop_back();
                continue;
            }

            const auto entry = *listing;
            // Step on before going deeper: emplace_back below may move the vector's elements and
            // leave this reference dangling, and the parent must resume at its next entry.
            ++listing;
            const auto file = entry.getFile();

            if (entry.isDirectory())
            {
                // If "a" links to the sibling folder "b", b/x.wav is visited under "b"; when "a"
                // leaves the queue, enter() refuses it.
                if (file.isSymbolicLink())
                    linked.push_back (file);
                else if (enter (file))
                    open.emplace_back (file, false, "*", juce::File::findFilesAndDirectories);
            }
            else if (matches (file) && ! visit (file))
            {
                return false;
            }
        }
    }

    return true;
}

juce::Array<juce::File> FolderWalk::findFiles (const juce::File& folder, const juce::String& wildcard)
{
    juce::Array<juce::File> found;
    FolderWalk (wildcard).forEachFile (folder, [&found] (const juce::File& f) {
        found.add (f);
        return true;
    });
    return found;
}
