/*
 * Lists a single folder level and compares names or extensions without regard to case. A missing
 * folder gives an empty result, and findChildIgnoringCase() tries the exact spelling before it
 * falls back on the listing.
 */
#include "platform/FileMatcher.h"

namespace FileMatcher
{
juce::Array<juce::File> findAllIgnoringCase (const juce::File& folder, const juce::String& fileName, int whatToFind)
{
    juce::Array<juce::File> found;
    if (fileName.isEmpty() || ! folder.isDirectory())
        return found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToFind))
        if (entry.getFile().getFileName().equalsIgnoreCase (fileName))
            found.add (entry.getFile());

    return found;
}

juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& fileName, int whatToFind)
{
    const auto exact = folder.getChildFile (fileName);
    // Comparing the file name again rejects names that are really paths: "sub/x.txt" resolves to a
    // file named "x.txt", so it is not taken as a direct child. The two mask tests drop a folder
    // when only files are wanted, and the reverse.
    if (fileName.isNotEmpty() && exact.getFileName() == fileName && exact.exists()
        && ((whatToFind & juce::File::findDirectories) != 0 || ! exact.isDirectory())
        && ((whatToFind & juce::File::findFiles) != 0 || exact.isDirectory()))
        return exact;

    const auto all = findAllIgnoringCase (folder, fileName, whatToFind);
    return all.isEmpty() ? juce::File() : all.getFirst();
}

juce::Array<juce::File> findFilesWithExtension (const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> found;
    if (! folder.isDirectory())
        return found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase (extension))
            found.add (entry.getFile());

    // The system lists files in no fixed order; sorting makes the result repeatable.
    found.sort();
    return found;
}
} // namespace FileMatcher
