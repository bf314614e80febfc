/*
 * Creates a folder and then judges it, so one that already existed must pass the same test as a
 * new one. The Windows branch asks JUCE about the entry, while the other branch reads type, owner
 * and mode with lstat. Existing folders are never altered to make them pass.
 */
#include "platform/PrivateFolder.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PrivateFolder
{
#if JUCE_WINDOWS
bool ensure (const juce::File& folder)
{
    return folder.createDirectory().wasOk() && isPrivate (folder);
}

bool isPrivate (const juce::File& folder) { return folder.isDirectory() && ! folder.isSymbolicLink(); }

bool isPlainFileIn (const juce::File& file, const juce::File& folder)
{
    return file.existsAsFile() && ! file.isSymbolicLink() && file.getParentDirectory() == folder;
}
#else
bool ensure (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    struct stat info
    {};
    // A link counts as present even when its target is missing, so nothing is created through it
    // and the final check refuses it.
    if (lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
    {
        // Only the parents are made here; the folder itself comes from mkdir, which sets the
        // narrow mode at creation.
        if (! folder.getParentDirectory().createDirectory().wasOk())
            return false;

        // the umask may only take bits away; chmod states the mode whatever it is
        if (mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            chmod (folder.getFullPathName().toRawUTF8(), 0700);
        else if (errno != EEXIST)
            return false;
    }

    return isPrivate (folder);
}

bool isPrivate (const juce::File& folder)
{
    struct stat info
    {};
    if (folder.getFullPathName().isEmpty() || lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // Mode 0755 passes, since reading by others is allowed; 0775 fails on the group write bit.
    return S_ISDIR (info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isPlainFileIn (const juce::File& file, const juce::File& folder)
{
    struct stat info
    {};
    if (file.getFullPathName().isEmpty() || lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return S_ISREG (info.st_mode) && file.getParentDirectory() == folder;
}
#endif
} // namespace PrivateFolder
