/*
 * Follows the settings file through the life of a processor: makeMainInstance loads it, and the
 * destruction of a main instance writes it. Tests therefore put processors in inner scopes, so
 * that closing the scope performs the save before the file is read or the next processor starts.
 * The failure cases compare raw bytes to show that neither a save that fails nor a file that
 * cannot be read loses what was on disk.
 */
#include "support/ProcessorTestSupport.h"
#include "support/SettingsProcessor.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"
#include "framework/ProcessorSettingsFile.h"
#include "framework/StrictValueTreeReader.h"

#include <csignal>
#include <sys/resource.h>

using namespace rivetta::test;

namespace
{
juce::File settingsFile() { return midiMapsFolder().getChildFile ("Rivetta"); }

// Yields an empty block when the file does not exist, so callers that need content check the size
// first.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

class InternalPluginSettingsTest : public ProcessorTest
{
};
} // namespace

TEST_F (InternalPluginSettingsTest, FirstStartWritesNothingUntilTheMainProcessorGoes)
{
    {
        SettingsProcessor p;
        makeMainInstance (p);
        EXPECT_EQ (p.settingsLoadStatus.load(), (int) ProcessorSettingsFile::Status::missing);
        EXPECT_EQ (p.settingsTree["pluginName"].toString(), "Rivetta");
        EXPECT_FALSE (settingsFile().exists());
    }

    // The scope above has closed, and the destructor of the main instance has written the file.
    ASSERT_TRUE (settingsFile().existsAsFile());
    const auto tree = StrictValueTreeReader::readFile (settingsFile()).tree;
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree["pluginName"].toString(), "Rivetta");
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (tree.hasProperty ("favorite" + juce::String (i))) << i;
    EXPECT_TRUE (tree.hasProperty ("armToRec"));
    EXPECT_FALSE (tree.hasProperty ("loaded"));
    EXPECT_TRUE (tree.getChildWithName ("live").isValid());
    for (const char* id : { "Param0", "Param1", "Monitor" })
        EXPECT_TRUE (tree.getChildWithName (id).hasProperty ("inverted")) << id;
    // the settings-only parameter keeps its state there, nested one level
    EXPECT_TRUE (tree.getChildWithName ("Monitor").getChildWithName ("Monitor").hasProperty ("value"));

    // a processor that is not the main instance never writes
    settingsFile().deleteFile();
    {
        // Never made the main instance, so its destruction must not bring back the file deleted
        // above.
        SettingsProcessor other;
    }
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (InternalPluginSettingsTest, LearntControllersFavouritesAndSettingsSurviveARestart)
{
    {
        SettingsProcessor p;
        makeMainInstance (p);
        p.getParam (1)->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 0), {}));
        p.getParam (0)->setInverted (true);
        p.settingsOnly->setValueInUnits (0.8f);
        p.armToRecord = true;
        // Cleared first so that the loop leaves exactly ten entries, with only slot 3 filled. The
        // file must then keep the empty slots too, or the positions would shift on reload.
        p.favouritePresets.clear();
        for (int i = 0; i < 10; ++i)
            p.favouritePresets.add (i == 3 ? "Deep Space" : "");
    }

    const auto tree = StrictValueTreeReader::readFile (settingsFile()).tree;
    EXPECT_EQ (tree["favorite3"].toString(), "Deep Space");
    for (int i = 0; i < 10; ++i)
        if (i != 3)
            EXPECT_EQ (tree["favorite" + juce::String (i)].toString(), "") << i;

    // Created only after the first processor has gone, because the file does not hold the new
    // values before that.
    SettingsProcessor again;
    makeMainInstance (again);
    EXPECT_EQ (again.settingsLoadStatus.load(), (int) ProcessorSettingsFile::Status::loaded);
    EXPECT_EQ (again.getParam (1)->getNumMappings(), 1);
    EXPECT_TRUE (again.getParam (0)->isInverted());
    EXPECT_FLOAT_EQ (again.settingsOnly->getValueInUnits(), 0.8f);
    EXPECT_TRUE (again.armToRecord);
    ASSERT_EQ (again.favouritePresets.size(), 10);
    EXPECT_EQ (again.favouritePresets[3], "Deep Space");
    EXPECT_EQ (again.favouritePresets[0], "");
}

TEST_F (InternalPluginSettingsTest, FailedSaveIsReportedAndKeepsTheOldFile)
{
    {
        SettingsProcessor p;
        makeMainInstance (p);
    }
    // Reference for the end of the test; the size check keeps two empty reads from passing as
    // equal.
    const auto before = bytesOf (settingsFile());
    ASSERT_GT (before.getSize(), 0u);

    SettingsProcessor p;
    makeMainInstance (p);
    // 10 characters repeated 500 times make 5000, far more than the 64 bytes allowed below.
    p.favouritePresets.set (0, juce::String::repeatedString ("long name ", 500));

    // a file-size limit makes the write fail even for root; each test runs in its own process
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // With SIGXFSZ ignored, a write past this limit returns an error instead of ending the
    // process. Only the soft limit is lowered, so the old value can be put back.
    tiny.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);
    p.saveSettings();
    setrlimit (RLIMIT_FSIZE, &old);

    EXPECT_FALSE (p.lastSettingsSaveOk.load());
    EXPECT_EQ (bytesOf (settingsFile()), before);
}

TEST_F (InternalPluginSettingsTest, UnreadableFileGivesDefaultsAndItsBytesAreKept)
{
    // a preset file must not be touched by any of this, nor the account cache (which the shared data
    // object itself writes when it goes)
    const auto account = settingsFolder().getChildFile ("user");
    const auto preset = userPresetsFolder().getChildFile ("Rivetta/User/Warm.fx");
    ASSERT_TRUE (preset.create());
    preset.replaceWithText ("<Preset/>");

    juce::MemoryBlock valid;
    {
        SettingsProcessor p;
        makeMainInstance (p);
        // Differs from the default, so a damaged file that was accepted after all would show in
        // the check for false below.
        p.armToRecord = true;
    }
    valid = bytesOf (settingsFile());
    // Read after the processor has gone, since the account file is also written at that point.
    const auto accountBytes = bytesOf (account);

    // The fixed seed gives the same noise on each run.
    juce::Random random (4242);
    juce::MemoryBlock noise (600, false);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    // One file is valid but cut short by 7 bytes, the other is noise from its first byte.
    const juce::MemoryBlock cases[] = { juce::MemoryBlock (valid.getData(), valid.getSize() - 7), noise };

    for (const auto& bad : cases)
    {
        // Removes what the previous case left, so a copy kept from that case cannot satisfy the
        // search below.
        midiMapsFolder().deleteRecursively();
        ASSERT_TRUE (settingsFile().create());
        settingsFile().replaceWithData (bad.getData(), bad.getSize());

        {
            SettingsProcessor p;
            makeMainInstance (p);
            EXPECT_EQ (p.settingsLoadStatus.load(), (int) ProcessorSettingsFile::Status::unreadable);
            EXPECT_FALSE (p.armToRecord); // defaults
            EXPECT_EQ (p.settingsTree["pluginName"].toString(), "Rivetta");
        }

        // after the save on destruction: a fresh file, and the unreadable bytes still in "Midi Maps"
        EXPECT_TRUE (StrictValueTreeReader::readFile (settingsFile()).ok());
        // Looks for the bytes in any file of the folder, so the test does not depend on the name
        // the copy is given.
        bool kept = false;
        for (const auto& f : midiMapsFolder().findChildFiles (juce::File::findFiles, false))
            kept = kept || bytesOf (f) == bad;
        EXPECT_TRUE (kept);
    }

    EXPECT_EQ (bytesOf (account), accountBytes);
    EXPECT_EQ (preset.loadFileAsString(), "<Preset/>");
}
