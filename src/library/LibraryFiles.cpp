/*
 * Loads and stores value trees as whole files, and sorts failed reads by whether the file may be
 * written over later. Reads and writes first ask an optional process-wide gate. A read tests
 * access before it parses, which tells a file that cannot be opened from a damaged one; a write
 * swaps in the finished file as its last step.
 */
#include "library/LibraryFiles.h"

#include "framework/StrictValueTreeReader.h"
#include "platform/SafePaths.h"

#include <memory>
#include <mutex>

namespace LibraryFiles
{
namespace
{
std::mutex gateMutex;
std::shared_ptr<OpenGate> installedGate;

bool mayOpen (const juce::File& file, bool forWriting)
{
    // The pointer is copied under the lock and the gate called outside it, so a blocking gate does
    // not hold up setOpenGate, and one replaced during the call stays alive until it returns.
    std::shared_ptr<OpenGate> gate;
    {
        const std::lock_guard<std::mutex> lock (gateMutex);
        gate = installedGate;
    }
    return gate == nullptr || ! *gate || (*gate) (file, forWriting);
}

constexpr int writeBufferBytes = 16384;
} // namespace

void setOpenGate (OpenGate gate)
{
    const std::lock_guard<std::mutex> lock (gateMutex);
    installedGate = gate ? std::make_shared<OpenGate> (std::move (gate)) : nullptr;
}

Read readTree (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    {
        const bool gateLets = mayOpen (file, false);
        // Opened just to test access; the scope closes it before the file is parsed or moved
        // aside.
        juce::FileInputStream in (file);
        if (! gateLets || ! in.openedOk())
        {
            juce::Logger::writeToLog ("The library file " + file.getFullPathName() + " could not be opened; it is kept");
            return { Outcome::unopened, {} };
        }

        // An empty file is not damaged: the manager creates its settings file empty, and that must
        // stay writable.
        if (in.getTotalLength() == 0)
            return { Outcome::loaded, {} };
    }

    auto result = StrictValueTreeReader::readFile (file);
    if (result.ok())
        return { Outcome::loaded, result.tree };

    const auto kept = SafePaths::keepAside (file, " (unreadable)");
    juce::Logger::writeToLog ("The library file " + file.getFullPathName() + " could not be read (" + result.error + ")"
                              + (kept != juce::File() ? "; kept as " + kept.getFileName() : "; it could not be moved aside"));
    // A damaged file that could not be moved still stands at its path, so it is reported as
    // unopened and no later save replaces it.
    return { kept != juce::File() ? Outcome::keptAside : Outcome::unopened, {} };
}

bool writeTree (const juce::ValueTree& tree, const juce::File& file)
{
    auto fail = [&file] (const juce::String& why) {
        juce::Logger::writeToLog ("The library file " + file.getFullPathName() + " was not written (" + why + "); the old one is kept");
        return false;
    };

    if (! mayOpen (file, true))
        return fail ("it could not be opened");

    if (! file.getParentDirectory().createDirectory())
        return fail ("its folder could not be made");

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        // The scope closes this stream before the temporary file takes the target's place.
        juce::FileOutputStream out (temp.getFile(), writeBufferBytes);
        if (! out.openedOk())
            return fail ("a temporary file could not be made");

        tree.writeToStream (out);
        // Pushes out the buffered bytes, so that an error such as a full disk shows in the status
        // checked next.
        out.flush();

        if (out.getStatus().failed())
            return fail (out.getStatus().getErrorMessage());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("the temporary file could not replace it");

    return true;
}
} // namespace LibraryFiles
