#include "framework/ProcessorTestSupport.h"

#include "app/AppConstants.h"
#include "framework/ProcessorSettingsFile.h"
#include "framework/StrictValueTreeReader.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

#include <csignal>
#include <sys/resource.h>

using namespace rivetta::test;

namespace
{
// The looper's main processor as far as its settings go: named "Rivetta", with one settings-only parameter.
class SettingsProcessor : public TestProcessor
{
public:
    SettingsProcessor() : TestProcessor (2, "Rivetta")
    {
        settingsOnly = declareParam ("Monitor");
        settingsOnly->setSaveMode (2);
        finishConstruction();
    }

    MidiParam* settingsOnly;
};

juce::File settingsFile() { return midiMapsFolder().getChildFile ("Rivetta"); }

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
        p.favouritePresets.clear();
        for (int i = 0; i < 10; ++i)
            p.favouritePresets.add (i == 3 ? "Deep Space" : "");
    }

    const auto tree = StrictValueTreeReader::readFile (settingsFile()).tree;
    EXPECT_EQ (tree["favorite3"].toString(), "Deep Space");
    for (int i = 0; i < 10; ++i)
        if (i != 3)
            EXPECT_EQ (tree["favorite" + juce::String (i)].toString(), "") << i;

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
    const auto before = bytesOf (settingsFile());
    ASSERT_GT (before.getSize(), 0u);

    SettingsProcessor p;
    makeMainInstance (p);
    p.favouritePresets.set (0, juce::String::repeatedString ("long name ", 500));

    // a file-size limit makes the write fail even for root; each test runs in its own process
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tiny = old;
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
        p.armToRecord = true;
    }
    valid = bytesOf (settingsFile());
    const auto accountBytes = bytesOf (account);

    juce::Random random (4242);
    juce::MemoryBlock noise (600, false);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    const juce::MemoryBlock cases[] = { juce::MemoryBlock (valid.getData(), valid.getSize() - 7), noise };

    for (const auto& bad : cases)
    {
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
        bool kept = false;
        for (const auto& f : midiMapsFolder().findChildFiles (juce::File::findFiles, false))
            kept = kept || bytesOf (f) == bad;
        EXPECT_TRUE (kept);
    }

    EXPECT_EQ (bytesOf (account), accountBytes);
    EXPECT_EQ (preset.loadFileAsString(), "<Preset/>");
}

//==============================================================================
namespace
{
class VersionCheckTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
        ServiceTransport::setCurrent (transport);
    }

    void TearDown() override
    {
        ServiceTransport::setCurrent (nullptr);
        ServiceSettings::reset();
    }

    int presetRequests() const { return transport->getRequestsTo ("presets/get_preset/").size(); }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

juce::ValueTree stateWithVersion (InternalPlugin& p, const juce::var& version)
{
    auto tree = p.createStateTree (true);
    tree.removeProperty ("product_version", nullptr);
    if (! version.isVoid())
        tree.setProperty ("product_version", version, nullptr);
    return tree;
}
} // namespace

TEST_F (VersionCheckTest, OnlyADifferentVersionAsksForThePresetRecordOnce)
{
    SettingsProcessor main;
    makeMainInstance (main);
    main.metaTree.setProperty ("name", "Warm", nullptr);

    ASSERT_TRUE (main.loadStateTree (stateWithVersion (main, 8.28), true));
    pumpMessages (100);
    EXPECT_EQ (presetRequests(), 0);

    int expected = 0;
    for (const auto& version : { juce::var (8.27), juce::var(), juce::var ("abc") })
    {
        ASSERT_TRUE (main.loadStateTree (stateWithVersion (main, version), true));
        ++expected;
        EXPECT_TRUE (pumpUntil ([&] { return presetRequests() >= expected; })) << version.toString();
        pumpMessages (50);
        EXPECT_EQ (presetRequests(), expected) << version.toString();
    }

    // queued: sent from the client's worker, never from the caller
    for (const auto& r : transport->getRequestsTo ("presets/get_preset/"))
        EXPECT_FALSE (r.fromMessageThread);

    // a processor that is not the main instance never asks
    SettingsProcessor track;
    track.metaTree.setProperty ("name", "Warm", nullptr);
    ASSERT_TRUE (track.loadStateTree (stateWithVersion (track, 8.27), true));
    pumpMessages (100);
    EXPECT_EQ (presetRequests(), expected);
}
