/*
 * Checks that ProcessorSettingsFile stores a ValueTree under a processor's name in
 * midiMapsFolder() and gives it back unchanged. The fixture supplies a sample tree and its
 * serialised bytes, which the tests compare with what is on disk. Damaged files, failing writes
 * and awkward names are then tried, to show that earlier data survives and the failure is reported
 * through the status or the return value.
 */
#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"
#include "framework/ProcessorSettingsFile.h"
#include "support/TempDataRoot.h"

#include <csignal>
#include <sys/resource.h>

using namespace rivetta::test;

namespace
{
class ProcessorSettingsFileTest : public DataRootTest
{
protected:
    // Builds a new tree at each call. ValueTree copies share their data, so a test that adds to
    // its own sample leaves the next one as it was.
    static juce::ValueTree sample()
    {
        juce::ValueTree t ("settings");
        t.setProperty ("pluginName", "Rivetta", nullptr);
        t.setProperty ("favorite3", "Deep Space", nullptr);
        t.appendChild (juce::ValueTree ("live").setProperty ("value", 1.0, nullptr), nullptr);
        return t;
    }

    static juce::MemoryBlock streamOf (const juce::ValueTree& t)
    {
        juce::MemoryOutputStream out;
        t.writeToStream (out);
        return out.getMemoryBlock();
    }
};
} // namespace

TEST_F (ProcessorSettingsFileTest, MissingFileThenRoundTrip)
{
    EXPECT_EQ (ProcessorSettingsFile::load ("Rivetta").status, ProcessorSettingsFile::Status::missing);
    EXPECT_EQ (ProcessorSettingsFile::fileFor ("Rivetta"), midiMapsFolder().getChildFile ("Rivetta"));

    ASSERT_TRUE (ProcessorSettingsFile::save (sample(), "Rivetta"));
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (midiMapsFolder().getChildFile ("Rivetta").loadFileAsData (onDisk));
    // The file holds the plain ValueTree stream and nothing else, so a header or a changed
    // encoding would fail here even if load() understood it.
    EXPECT_EQ (onDisk, streamOf (sample()));

    const auto loaded = ProcessorSettingsFile::load ("Rivetta");
    EXPECT_EQ (loaded.status, ProcessorSettingsFile::Status::loaded);
    EXPECT_TRUE (loaded.tree.isEquivalentTo (sample()));

    // only the one file is left in the folder (no temporary files)
    EXPECT_EQ (midiMapsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, so a leftover temporary file with a dot name, which the
    // line above skips, is caught here.
    EXPECT_EQ (midiMapsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (ProcessorSettingsFileTest, UnreadableFilesAreKeptAsideAndReported)
{
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    juce::Random random (99);
    juce::MemoryBlock noise (777, false);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const auto whole = streamOf (sample());
    // Two kinds of damage: a stream that begins correctly but stops halfway, and bytes that were
    // never a tree.
    const juce::MemoryBlock cases[] = { juce::MemoryBlock (whole.getData(), whole.getSize() / 2), noise };

    for (const auto& bad : cases)
    {
        // Each case starts from an empty folder, so the file set aside for the previous case
        // cannot be mistaken for this one's.
        midiMapsFolder().deleteRecursively();
        midiMapsFolder().createDirectory();
        const auto file = midiMapsFolder().getChildFile ("Rivetta");
        file.replaceWithData (bad.getData(), bad.getSize());

        const auto result = ProcessorSettingsFile::load ("Rivetta");
        EXPECT_EQ (result.status, ProcessorSettingsFile::Status::unreadable);
        EXPECT_FALSE (result.error.isEmpty());
        EXPECT_FALSE (result.tree.isValid());
        ASSERT_TRUE (result.keptAs.existsAsFile());
        EXPECT_TRUE (result.keptAs.getParentDirectory() == midiMapsFolder());

        // Saving under the same name must not overwrite the copy set aside, and the next load must
        // find the new file instead of the damaged one.
        ASSERT_TRUE (ProcessorSettingsFile::save (sample(), "Rivetta"));
        juce::MemoryBlock kept;
        result.keptAs.loadFileAsData (kept);
        EXPECT_EQ (kept, bad); // still there after the next save
        EXPECT_EQ (ProcessorSettingsFile::load ("Rivetta").status, ProcessorSettingsFile::Status::loaded);
    }
}

TEST_F (ProcessorSettingsFileTest, FailedWriteKeepsTheOldFileAndIsReported)
{
    ASSERT_TRUE (ProcessorSettingsFile::save (sample(), "Rivetta"));
    const auto file = midiMapsFolder().getChildFile ("Rivetta");
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    auto bigger = sample();
    // The 4096 characters of padding take the stream far beyond the 16-byte limit set below, so
    // the save cannot finish.
    bigger.setProperty ("padding", juce::String::repeatedString ("x", 4096), nullptr);

    // a file-size limit makes every write past 16 bytes fail, even for root; each test runs alone
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Lowering just the soft limit lets the process raise it again afterwards. With SIGXFSZ
    // ignored, a write beyond the limit returns an error instead of ending the process.
    tiny.rlim_cur = 16;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);
    const bool saved = ProcessorSettingsFile::save (bigger, "Rivetta");
    // The old limit returns before any check runs, since a failure message written to a file would
    // be cut off too.
    setrlimit (RLIMIT_FSIZE, &old);

    EXPECT_FALSE (saved);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (midiMapsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // a file standing where the folder should be: nothing can be written
    midiMapsFolder().deleteRecursively();
    midiMapsFolder().replaceWithText ("not a folder");
    EXPECT_FALSE (ProcessorSettingsFile::save (sample(), "Rivetta"));
    EXPECT_EQ (midiMapsFolder().loadFileAsString(), "not a folder");
}

TEST_F (ProcessorSettingsFileTest, AFolderAtTheFilesPlaceGivesWayAndNamesStayInside)
{
    midiMapsFolder().getChildFile ("Rivetta").getChildFile ("inner").replaceWithText ("x");
    ASSERT_TRUE (ProcessorSettingsFile::save (sample(), "Rivetta"));
    EXPECT_TRUE (midiMapsFolder().getChildFile ("Rivetta").existsAsFile());

    // The last part of the name is what counts: "../../user" becomes "user" inside the folder. For
    // ".." no usable name remains, so the result is an empty File and saving fails.
    EXPECT_EQ (ProcessorSettingsFile::fileFor ("../../user"), midiMapsFolder().getChildFile ("user"));
    EXPECT_EQ (ProcessorSettingsFile::fileFor (".."), juce::File());
    EXPECT_FALSE (ProcessorSettingsFile::save (sample(), ".."));
}
