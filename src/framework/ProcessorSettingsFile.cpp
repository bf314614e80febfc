#include "framework/ProcessorSettingsFile.h"

#include "framework/DataFolders.h"
#include "framework/StrictValueTreeReader.h"
#include "platform/SafePaths.h"

namespace
{
// Settings files are small; anything far larger is not one of ours.
constexpr juce::int64 maxSettingsFileBytes = 16 * 1024 * 1024;
} // namespace

juce::File ProcessorSettingsFile::fileFor (const juce::String& processorName)
{
    const auto name = SafePaths::toFileNameComponent (processorName, {});
    if (name.isEmpty())
        return {};

    return SafePaths::childInside (midiMapsFolder(), name);
}

ProcessorSettingsFile::LoadResult ProcessorSettingsFile::load (const juce::String& processorName)
{
    LoadResult result;
    const auto file = fileFor (processorName);

    if (file == juce::File() || ! file.exists())
        return result;

    auto read = file.existsAsFile() ? StrictValueTreeReader::readFile (file, maxSettingsFileBytes)
                                    : StrictValueTreeReader::Result { {}, "a folder stands at the file's place" };

    if (read.ok())
    {
        result.status = Status::loaded;
        result.tree = read.tree;
        return result;
    }

    result.status = Status::unreadable;
    result.error = read.error;

    if (file.existsAsFile())
    {
        // Keep the bytes beside it, so the next save cannot destroy what may still be recoverable.
        result.keptAs = SafePaths::keepAside (file, " (unreadable)");
    }

    juce::Logger::writeToLog ("Settings file " + file.getFullPathName() + " could not be read (" + result.error
                              + (result.keptAs != juce::File() ? "); kept as " + result.keptAs.getFileName() : ")"));
    return result;
}

bool ProcessorSettingsFile::save (const juce::ValueTree& settings, const juce::String& processorName)
{
    const auto file = fileFor (processorName);

    auto fail = [&file] (const juce::String& why) {
        juce::Logger::writeToLog ("Could not save the settings file " + file.getFullPathName() + ": " + why);
        return false;
    };

    if (file == juce::File() || ! settings.isValid())
        return fail ("no valid name or tree");

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return fail ("the folder cannot be created");

    juce::MemoryOutputStream bytes;
    settings.writeToStream (bytes);

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return fail ("the file cannot be created");

        if (! out.write (bytes.getData(), bytes.getDataSize()))
            return fail ("the write failed");

        out.flush();
        if (out.getStatus().failed())
            return fail (out.getStatus().getErrorMessage());
    }

    // The stream does not report a short write when it flushes, so the result is read back.
    juce::MemoryBlock written;
    if (! temp.getFile().loadFileAsData (written) || written.getSize() != bytes.getDataSize()
        || std::memcmp (written.getData(), bytes.getData(), bytes.getDataSize()) != 0)
        return fail ("the write was incomplete");

    // A folder standing at the file's place gives way to the file, but only once the new content is safe.
    if (file.isDirectory() && SafePaths::isInside (file, midiMapsFolder()) && ! file.deleteRecursively())
        return fail ("a folder stands at the file's place");

    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("the old file cannot be replaced");

    return true;
}
