#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>
#include <set>

// A walk over the files below folders of the user's, which may hold links to folders anywhere, to
// their own ancestors among them: each real folder is entered once, whatever paths lead to it. A folder
// reached through a link is entered only after everything reached without one, so a file is found by its
// own path where it has one. One walk over several folders enters none of them twice either.
class FolderWalk
{
public:
    // The wildcard is JUCE's: patterns separated by ";" or ",".
    explicit FolderWalk (const juce::String& wildcard = "*");

    // Calls visit with each file below the folder that matches the wildcard, folder by folder in the
    // order the system lists them; stops, returning false, when visit returns false.
    bool forEachFile (const juce::File& folder, const std::function<bool (const juce::File&)>& visit);

    // Every such file below the folder.
    static juce::Array<juce::File> findFiles (const juce::File& folder, const juce::String& wildcard = "*");

private:
    bool matches (const juce::File& file) const;
    bool enter (const juce::File& folder);

    juce::StringArray patterns;
    // the folders entered, with every link resolved
    std::set<std::filesystem::path> entered;

    JUCE_DECLARE_NON_COPYABLE (FolderWalk)
};
