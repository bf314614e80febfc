/*
 * Unpacks the zip packs found in a folder into that same folder. installAll() passes each one to
 * unpack(), which asks isEntryAllowed() before it writes an entry. Entries written before a stop
 * stay in place, and installAll() deletes the zip whatever count comes back.
 */
#include "app/ZipPackInstaller.h"
#include "app/AppConstants.h"
#include "platform/FileMatcher.h"
#include "platform/PathHelper.h"

namespace ZipPackInstaller
{
static juce::String canonicalEntryPath (const juce::String& name)
{
    juce::StringArray parts;
    parts.addTokens (name, "/\\", {});
    parts.removeEmptyStrings();
    parts.removeString (".");
    return parts.joinIntoString ("/");
}

bool isEntryAllowed (const juce::ZipFile::ZipEntry& entry)
{
    if (entry.isSymbolicLink)
        return false;

    const auto& name = entry.filename;
    if (! PathHelper::isContainedRelativePath (name))
        return false;

    // Program data that a pack must never replace.
    const auto settingsName = getShortProductName() + ".settings";
    const juce::StringArray protectedPaths { "Settings/user",
                                             "plugins.xml",
                                             "RecentlyCrashedPluginsList",
                                             "crashLog",
                                             settingsName,
                                             "Settings/" + settingsName,
                                             getShortProductName() + "." };
    const auto path = canonicalEntryPath (name);
    // Whole paths are compared, ignoring case: "settings/USER" is refused, while "Packs/crashLog"
    // passes this test.
    return path.isNotEmpty() && ! protectedPaths.contains (path, true);
}

int unpack (const juce::File& zipFile, const juce::File& root)
{
    juce::ZipFile zip (zipFile);
    int written = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || ! isEntryAllowed (*entry))
            break;
        if (zip.uncompressEntry (i, root, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no).failed())
            break;
        ++written;
    }
    return written;
}

void installAll (const juce::File& root)
{
    for (const auto& file : FileMatcher::findFilesWithExtension (root, ".zip"))
    {
        // This comparison is case-sensitive, so "Pack.ZIP" is neither unpacked nor deleted.
        if (file.getFileExtension() != ".zip" || ! file.existsAsFile())
            continue;
        unpack (file, root);
        if (! file.deleteFile())
            juce::Logger::writeToLog ("Could not delete the installed pack " + file.getFullPathName());
    }
}
} // namespace ZipPackInstaller
