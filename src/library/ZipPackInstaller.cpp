#include "library/ZipPackInstaller.h"
#include "framework/DataFolders.h"
#include "library/ZipPackReader.h"
#include "platform/FileMatcher.h"
#include "platform/OutsideText.h"
#include "platform/SafePaths.h"

#include <atomic>

namespace ZipPackInstaller
{
namespace
{
const juce::String userPack ("User");

// The library's own files: a pack that replaced one would overwrite the user's library.
const juce::StringArray libraryFiles { "Samples", "Tracks", "Presets", "Packs", "Settings", "Ownership" };

juce::StringArray partsOf (const juce::String& name)
{
    juce::StringArray parts;
    parts.addTokens (name, "/\\", {});
    parts.removeEmptyStrings (false);
    parts.removeString (".");
    return parts;
}

bool looksAbsolute (const juce::String& name)
{
    return name.startsWithChar ('/') || name.startsWithChar ('\\') || name.startsWithChar ('~')
           || (name.length() >= 2 && name[1] == ':');
}

// The number of leading parts that name the content folder an entry belongs to; 0 for none. Presets go
// below a processor's pack folder, never into the user's own pack or loose beside the packs.
int contentFolderDepth (const juce::StringArray& parts)
{
    if (parts.isEmpty())
        return 0;

    if (parts[0] == libraryFolder().getFileName())
        return parts.size() >= 2 && libraryFiles.contains (parts[1], true) ? 0 : 1;

    if (parts[0] == sampleBanksFolder().getFileName())
        return 1;

    if (parts[0] == userPresetsFolder().getFileName() && parts.size() >= 3 && ! parts[2].equalsIgnoreCase (userPack))
        return 3;

    return 0;
}

// No part from the root down to the file may be a link: a linked folder leads somewhere this pack
// was never meant to write.
bool leadsThroughLink (const juce::File& root, const juce::File& file)
{
    for (auto f = file; f != root && f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return true;

    return false;
}

struct Target
{
    ZipPackReader::Entry entry;
    juce::File file;
};

juce::String describe (const ZipPackReader::Entry& e) { return "\"" + e.name + "\""; }

std::atomic<juce::int64> maxUnpackedBytes { defaultMaxUnpackedBytes };
} // namespace

void setMaxUnpackedBytes (juce::int64 bytes) { maxUnpackedBytes = bytes > 0 ? bytes : defaultMaxUnpackedBytes; }

juce::int64 getMaxUnpackedBytes() { return maxUnpackedBytes; }

bool isEntryAllowed (const juce::String& entryName, bool isLink)
{
    if (isLink || entryName.isEmpty() || looksAbsolute (entryName) || ! OutsideText::isCleanName (entryName))
        return false;

    const auto parts = partsOf (entryName);

    for (const auto& part : parts)
        if (part == ".." || SafePaths::toFileNameComponent (part, {}) != part)
            return false;

    // folder entries create nothing (files make their own folders), so only files need a content folder
    if (entryName.endsWithChar ('/') || entryName.endsWithChar ('\\'))
        return ! parts.isEmpty();

    const auto depth = contentFolderDepth (parts);
    return depth > 0 && parts.size() > depth;
}

int unpack (const juce::File& zipFile, const juce::File& root, juce::String* error)
{
    auto refuse = [error] (const juce::String& why) {
        if (error != nullptr)
            *error = why;
        return -1;
    };

    ZipPackReader zip (zipFile);

    if (! zip.open())
        return refuse (zip.getError());

    // a small pack may unpack to gigabytes: what it would write must fit, beside a margin, before any of it is
    const auto size = zip.getUnpackedSize();
    const auto free = root.getBytesFreeOnVolume();

    if (size > getMaxUnpackedBytes())
        return refuse ("it unpacks to " + juce::File::descriptionOfSizeInBytes (size) + ", more than the "
                       + juce::File::descriptionOfSizeInBytes (getMaxUnpackedBytes()) + " a pack may take");

    if (size > free - freeSpaceMargin)
        return refuse ("it unpacks to " + juce::File::descriptionOfSizeInBytes (size) + ", more than the disk's "
                       + juce::File::descriptionOfSizeInBytes (free) + " free less a margin of "
                       + juce::File::descriptionOfSizeInBytes (freeSpaceMargin));

    // Every entry is checked before anything is touched.
    juce::Array<Target> targets;

    for (const auto& entry : zip.getEntries())
    {
        if (! isEntryAllowed (entry.name, entry.isLink))
            return refuse ("entry " + describe (entry) + " may not be written");

        if (entry.isFolder())
            continue;

        auto file = root;
        for (const auto& part : partsOf (entry.name))
            file = file.getChildFile (part);

        if (! SafePaths::isInside (file, root) || leadsThroughLink (root, file) || file.isDirectory())
            return refuse ("entry " + describe (entry) + " leads outside its folder");

        targets.add ({ entry, file });
    }

    int written = 0;

    for (const auto& t : targets)
    {
        auto fail = [&] (const juce::String& why) {
            if (error != nullptr)
                *error = "entry " + describe (t.entry) + " not unpacked: " + why;
            return written;
        };

        const auto folder = t.file.getParentDirectory();

        if (! folder.createDirectory() || leadsThroughLink (root, t.file) || ! SafePaths::isInside (t.file, root))
            return fail ("its folder cannot be made");

        juce::TemporaryFile temp (t.file, juce::TemporaryFile::useHiddenFile);
        juce::String why;
        {
            juce::FileOutputStream out (temp.getFile());

            if (! out.openedOk())
                return fail ("it cannot be written");

            const bool ok = zip.unpackTo (t.entry, out, why);
            out.flush();

            if (! ok)
                return fail (why);

            if (out.getStatus().failed())
                return fail (out.getStatus().getErrorMessage());
        }

        if (temp.getFile().getSize() != t.entry.uncompressedSize || ! temp.overwriteTargetFileWithTemporary())
            return fail ("it could not replace the file there");

        ++written;
    }

    return written;
}

void installAll (const juce::File& root)
{
    for (const auto& file : FileMatcher::findFilesWithExtension (root, ".zip"))
    {
        if (file.getFileExtension() != ".zip" || ! file.existsAsFile())
            continue;

        juce::String why;
        const auto written = unpack (file, root, &why);

        if (why.isEmpty())
        {
            if (! file.deleteFile())
                juce::Logger::writeToLog ("Could not delete the installed pack " + file.getFullPathName());
            continue;
        }

        // Kept for the user to look at, under a name that is never tried again.
        const auto kept = SafePaths::keepAside (file, ".refused");
        juce::Logger::writeToLog ("Pack " + file.getFileName() + (written < 0 ? " refused: " : " failed after " + juce::String (written) + " files: ")
                                  + why + (kept != juce::File() ? "; kept as " + kept.getFileName() : "; it could not be moved aside"));
    }
}
} // namespace ZipPackInstaller
