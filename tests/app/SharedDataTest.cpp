/*
 * Exercises the shared data object through its life: creation on request, what it loads from and
 * saves to disk, and the services, commands and calculations it offers. Callers share one object
 * through getSharedData, and it ends when the last pointer goes. Tests of persistence therefore
 * release their pointer and ask again, which forces a reload from the files. Files that a test
 * prepares must be written before the first request, because they are read or moved during
 * creation. Some saving happens later on the message loop, so those tests pump messages before
 * they look at the disk.
 */
#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "library/LibraryManager.h"
#include "online/ServiceSettings.h"
#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

#include <thread>

using rivetta::test::DataRootTest;
using rivetta::test::pumpMessages;
using rivetta::test::pumpUntil;

namespace
{
} // namespace

class SharedData : public DataRootTest
{
protected:
    // The commands test sets a site address through a static call, and without this reset it would
    // carry over into later tests.
    void TearDown() override { ServiceSettings::reset(); }

    juce::File root() const { return userDataRoot(); }
};

TEST_F (SharedData, ConcurrentRequestsShareOneObjectAndReleaseRecreates)
{
    // Each thread writes only its own pointer, and both are joined before either is read. Keeping
    // both results alive matters: had one been dropped early, the other thread could rightly have
    // received a new object.
    std::shared_ptr<MySharedData> a, b;
    std::thread t1 ([&] { a = getSharedData(); });
    std::thread t2 ([&] { b = getSharedData(); });
    t1.join();
    t2.join();
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a.get(), b.get());
    pumpMessages (20);

    a->userData.setProperty ("email", "someone@example.org", nullptr);
    a->userData.setProperty ("id", 42, nullptr);
    // Watches the object without owning it. It must survive the release of a because b still holds
    // it, and end with b, which shows that nothing else keeps an owning pointer.
    std::weak_ptr<MySharedData> weak = a;
    a = nullptr;
    EXPECT_FALSE (weak.expired());
    b = nullptr;
    EXPECT_TRUE (weak.expired());

    // Nothing here asked for a save, so the user file has to be written by the time the last owner
    // is gone.
    const auto userFile = settingsFolder().getChildFile ("user");
    ASSERT_TRUE (userFile.existsAsFile());
    EXPECT_GT (userFile.getSize(), 0);

    // A plug-in list entry written by hand must come back after re-creation too.
    auto again = getSharedData();
    EXPECT_EQ (again->getEmail(), "someone@example.org");
    EXPECT_EQ (again->getUserId(), 42);
    EXPECT_EQ (again->knownPluginList.getNumTypes(), 20);
}

TEST_F (SharedData, LegacySettingsFileMovesIntoSettingsFolder)
{
    // The old file name really ends in a dot and has no extension after it.
    const auto legacy = root().getChildFile ("Rivetta.");
    ASSERT_TRUE (legacy.getParentDirectory().createDirectory());
    ASSERT_TRUE (legacy.replaceWithText ("old"));
    const auto target = root().getChildFile ("Settings/Rivetta.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // The target already exists with other content, so the test also settles the conflict: the
    // legacy file wins and "older" is replaced by "old".
    ASSERT_TRUE (target.replaceWithText ("older"));

    auto data = getSharedData();
    EXPECT_FALSE (legacy.exists());
    EXPECT_EQ (target.loadFileAsString(), "old");
}

TEST_F (SharedData, SettingsFileLivesOutsideTheDataRootAndSaves)
{
    auto data = getSharedData();
    ASSERT_NE (data->getSettings(), nullptr);
    EXPECT_EQ (data->getSettings()->getFile(), dataRoot.getAppData().getChildFile ("Quillmarsh Software/Settings/Rivetta.settings"));

    data->getSettings()->setValue ("DEVICESETUP", "<DEVICESETUP/>");
    // Saves at once, so the file can be parsed on the next line without waiting for the delayed
    // save.
    EXPECT_TRUE (data->saveSettingsIfNeeded());
    const auto xml = juce::parseXML (data->getSettings()->getFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_TRUE (data->getSettings()->getFile().loadFileAsString().contains ("DEVICESETUP"));
}

//==============================================================================
TEST_F (SharedData, FreshRootGetsPluginListWithTheBuiltIns)
{
    auto data = getSharedData();
    const auto file = root().getChildFile ("plugins.xml");
    EXPECT_TRUE (file.existsAsFile());

    // The file may exist before its content does, so the size is awaited before the text is read.
    ASSERT_TRUE (pumpUntil ([&] { return file.getSize() > 0; }));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs taken out, a leftover LF would mean a line that ends without a CR.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const juce::StringArray expectedNames { "AutoFilter", "Multi Band EQ", "Compressor", "Reverb", "Flanger",
                                            "Tremolo", "Vibrato", "EchoThief", "BitCrusher", "Chorus",
                                            "Limiter", "Delay", "MadMod", "Glitch Machine", "RingMod",
                                            "Overdrive 5", "Gain", "Graphic Equalizer", "Picante", "Stutter" };
    // Runs parallel to expectedNames: index 0 is AutoFilter with id 2, index 19 is Stutter with id
    // 49. An effect added or moved has to change in both arrays, and the count of 20 appears in
    // other tests too.
    const int expectedIds[] = { 2, 5, 37, 10, 8, 34, 35, 36, 17, 15, 16, 4, 20, 11, 32, 18, 40, 39, 38, 49 };

    const auto types = data->knownPluginList.getTypes();
    ASSERT_EQ (types.size(), 20);
    for (int i = 0; i < 20; ++i)
    {
        const auto& t = types.getReference (i);
        EXPECT_EQ (t.name, expectedNames[i]);
        EXPECT_EQ (t.descriptiveName, expectedNames[i]);
        EXPECT_EQ (t.fileOrIdentifier, expectedNames[i]);
        EXPECT_EQ (t.uniqueId, expectedIds[i]) << t.name;
        EXPECT_EQ (t.manufacturerName, "Quillmarsh Software");
        EXPECT_EQ (t.pluginFormatName, "custom");
        EXPECT_EQ (t.category, "Native");
        EXPECT_EQ (t.numInputChannels, 2);
        EXPECT_EQ (t.numOutputChannels, 2);
        EXPECT_FALSE (t.isInstrument);
    }

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Reads the saved file into a separate list, so the count comes from the file and not from the
    // object in memory.
    juce::KnownPluginList reread;
    reread.recreateFromXml (*xml);
    EXPECT_EQ (reread.getNumTypes(), 20);

    EXPECT_EQ (data->getEffectPluginTypes().size(), 20);
}

TEST_F (SharedData, ReloadingTheListGivesNoDuplicates)
{
    {
        // The inner scope ends the first object. Without it the second request would return the
        // same living object and nothing would be reloaded.
        auto data = getSharedData();
        ASSERT_TRUE (pumpUntil ([&] { return root().getChildFile ("plugins.xml").getSize() > 0; }));
    }
    auto data = getSharedData();
    pumpMessages (20);
    ASSERT_EQ (data->knownPluginList.getNumTypes(), 20);
    EXPECT_EQ (data->knownPluginList.getTypes().getFirst().name, "AutoFilter"); // order kept over reloads
    EXPECT_EQ (data->knownPluginList.getTypes().getLast().name, "Stutter");
}

TEST_F (SharedData, ExternalPluginsSurviveReloadInOrder)
{
    {
        auto data = getSharedData();
        juce::PluginDescription fx;
        fx.name = "Outside";
        fx.fileOrIdentifier = "/plugins/Outside.vst3";
        fx.pluginFormatName = "VST3";
        fx.uniqueId = 901;
        data->knownPluginList.addType (fx);
        // Lets the change to the list be handled on the message loop before the object is
        // released.
        pumpMessages (50);
    }
    auto data = getSharedData();
    const auto types = data->knownPluginList.getTypes();
    // The 20 built-ins plus the external entry, which must come back ahead of them and not be
    // appended.
    ASSERT_EQ (types.size(), 21);
    EXPECT_EQ (types.getFirst().name, "Outside");
    EXPECT_EQ (types[1].name, "AutoFilter");
}

TEST_F (SharedData, GarbagePluginListGivesTheBuiltInsOnly)
{
    const auto file = root().getChildFile ("plugins.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("%%% not xml <<<"));

    auto data = getSharedData();
    EXPECT_EQ (data->knownPluginList.getNumTypes(), 20);
    // The suffix follows the full file name, extension included. Keeping the text means that a
    // damaged list can still be recovered by hand.
    EXPECT_EQ (root().getChildFile ("plugins.xml (unreadable)").loadFileAsString(), "%%% not xml <<<") << "kept, not overwritten";
}

TEST_F (SharedData, SettingsAndPluginListThatFailTheXmlGuardAreKeptAsideAndStartFresh)
{
    // Declares nested entities: b is eight times a, and a is ten characters, so one &b; would
    // expand to 80 characters. The document is otherwise well formed, so it is refused for its
    // entities and not for broken syntax.
    const juce::String entities ("<!DOCTYPE P [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
    const auto settingsFile = dataRoot.getAppData().getChildFile ("Quillmarsh Software/Settings/Rivetta.settings");
    const auto pluginList = root().getChildFile ("plugins.xml");

    struct Case
    {
        juce::File file;
        juce::String text;
    };

    // Covers both files with entities, and the plug-in list also with 50000 nested elements that
    // are never closed.
    const Case cases[] = {
        { settingsFile, entities + "<PROPERTIES><VALUE name=\"probe\" val=\"&b;\"/></PROPERTIES>" },
        { pluginList, entities + "<KNOWNPLUGINS><PLUGIN name=\"&b;\"/></KNOWNPLUGINS>" },
        { pluginList, juce::String::repeatedString ("<a>", 50000) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.file.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.file.replaceWithText (c.text));
        {
            // The object lives only within this block, so each case is read by a newly created
            // one. Despite the refused file it must start with the 20 built-ins and without the
            // "probe" value.
            auto data = getSharedData();
            EXPECT_EQ (data->knownPluginList.getNumTypes(), 20);
            EXPECT_FALSE (data->getSettings()->containsKey ("probe"));
        }

        const auto kept = c.file.getSiblingFile (c.file.getFileName() + " (unreadable)");
        EXPECT_EQ (kept.loadFileAsString(), c.text) << c.file.getFileName();
        // Two of the cases use plugins.xml. Removing the kept copy ensures that the next case is
        // compared with its own copy and not with a leftover.
        ASSERT_TRUE (kept.deleteFile());
    }
}

TEST_F (SharedData, EffectTypesLeaveInstrumentsOut)
{
    auto data = getSharedData();
    juce::PluginDescription synth;
    synth.name = "Synth";
    synth.fileOrIdentifier = "/plugins/Synth.vst3";
    synth.pluginFormatName = "VST3";
    synth.uniqueId = 777;
    synth.isInstrument = true;
    // The instrument counts in the full list, giving 21, but not among the effect types, which
    // stay at 20.
    data->knownPluginList.addType (synth);
    EXPECT_EQ (data->knownPluginList.getNumTypes(), 21);
    EXPECT_EQ (data->getEffectPluginTypes().size(), 20);
}

//==============================================================================
TEST_F (SharedData, SamplesPerBarTable)
{
    auto data = getSharedData();
    using TS = juce::AudioPlayHead::TimeSignature;

    struct Case
    {
        double rate;
        float bpm;
        int numerator;
        int expected;
    };
    // The plain rule is rate * 60 / bpm * numerator: 44100 at 90 bpm gives 29400 per beat, times 3
    // is 88200. The other rows mark its limits. One beat would be 24000 but gives 48000, and 32
    // beats would be 768000 but give 480000. A rate of zero gives 44100, and a tempo of zero or
    // below counts as 120.
    const Case cases[] = {
        { 48000.0, 120.0f, 4, 96000 },
        { 48000.0, 120.0f, 1, 48000 },
        { 48000.0, 120.0f, 32, 480000 },
        { 0.0, 120.0f, 4, 44100 },
        { 48000.0, 0.0f, 4, 96000 },
        { 48000.0, -10.0f, 4, 96000 },
        { 44100.0, 90.0f, 3, 88200 },
    };
    for (const auto& c : cases)
    {
        // The two inputs take different routes: the rate comes from the device setup, while tempo
        // and time signature arrive through the play head, copied from the stub.
        data->deviceSetup.setSampleRate (c.rate);
        juce::AudioPlayHead::PositionInfo host;
        host.setTimeSignature (TS { c.numerator, 4 });
        host.setBpm ((double) c.bpm);
        rivetta::test::FakePlayHead stub (host);
        data->playHead.copyPositionFrom (&stub);
        EXPECT_EQ (data->getSamplesPerBar(), c.expected) << c.rate << " " << c.bpm << " " << c.numerator;

        // The free function must agree with the member when it is given the same rate and position
        // directly.
        EXPECT_DOUBLE_EQ (getSamplesPerBarFor (c.rate, host), (double) c.expected);
    }

    juce::AudioPlayHead::PositionInfo noSignature;
    noSignature.setBpm (120.0);
    // Without a time signature the result is a fixed 44100, even though the rate passed in is
    // 48000.
    EXPECT_EQ (getSamplesPerBarFor (48000.0, noSignature), 44100.0);
}

//==============================================================================
TEST_F (SharedData, CommandsAndTheirInfo)
{
    auto data = getSharedData();
    juce::Array<juce::CommandID> ids;
    data->getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 204, 208 }));

    juce::ApplicationCommandInfo manage (204), download (208);
    data->getCommandInfo (204, manage);
    data->getCommandInfo (208, download);
    EXPECT_EQ (manage.shortName, "Manage Plugins");
    EXPECT_EQ (manage.description, "Manage the plugin list");
    EXPECT_EQ (manage.categoryName, "General");
    EXPECT_EQ (manage.flags, 0);
    EXPECT_EQ (download.shortName, "Download Plugins");
    EXPECT_EQ (download.description, "");
    EXPECT_EQ (download.categoryName, "General");

    juce::StringArray launched;
    int windowsOpened = 0;
    // Replaces the launcher, so the test records the address and opens no browser.
    data->launchUrl = [&] (const juce::URL& url) {
        launched.add (url.toString (true));
        return true;
    };
    data->openPluginListWindow = [&] { ++windowsOpened; };

    // An unknown command id is refused with false, and neither callback runs.
    EXPECT_FALSE (data->perform (juce::ApplicationCommandTarget::InvocationInfo (999)));
    EXPECT_TRUE (data->perform (juce::ApplicationCommandTarget::InvocationInfo (204)));
    EXPECT_EQ (windowsOpened, 1);

    // The command counts as handled even when there is no address to open, so the result alone
    // does not tell whether something was launched.
    EXPECT_TRUE (data->perform (juce::ApplicationCommandTarget::InvocationInfo (208)));
    EXPECT_TRUE (launched.isEmpty()); // no site configured

    // The address already ends in a slash, and the result must join "products/" to it without
    // doubling it.
    ServiceSettings::setSiteAddress ("https://www.example.org/");
    EXPECT_TRUE (data->perform (juce::ApplicationCommandTarget::InvocationInfo (208)));
    EXPECT_EQ (launched, juce::StringArray ("https://www.example.org/products/"));
}

TEST_F (SharedData, MidiRingStartsWithTwentyNoteOnsAndWraps)
{
    auto data = getSharedData();
    auto& ring = data->midiMonitorRing;
    EXPECT_EQ (ring.getWriteIndex(), 0);
    // The ring is readable before the first push: its slots start as three-byte note-ons on
    // channel 1, note 1, velocity 127.
    for (int i = 0; i < MidiMonitorRing::size; ++i)
    {
        const auto m = ring.read (i);
        ASSERT_EQ (m.getRawDataSize(), 3);
        EXPECT_EQ (m.getRawData()[0], 0x90);
        EXPECT_EQ (m.getRawData()[1], 0x01);
        EXPECT_EQ (m.getRawData()[2], 0x7F);
    }

    // The ring has 20 slots, so the push with i = 20 wraps round and overwrites slot 0. The write
    // index ends at 1, and slot 1 still holds controller 1 as the oldest entry.
    for (int i = 0; i < 21; ++i)
        ring.push (juce::MidiMessage::controllerEvent (1, i, 64));
    EXPECT_EQ (ring.getWriteIndex(), 1);
    EXPECT_EQ (ring.read (0).getControllerNumber(), 20);
    EXPECT_EQ (ring.readNewest().getControllerNumber(), 20);
    EXPECT_EQ (ring.read (1).getControllerNumber(), 1);

    // A long system-exclusive message is kept cut to a record and marked, without allocating.
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Ten data bytes plus the start and end bytes make 12 raw bytes, more than a record holds.
    const auto long_ = juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex));
    ring.push (long_);
    EXPECT_EQ (ring.getWriteIndex(), 2);
    // The message went into slot 1, where the write index stood. The entry keeps the leading bytes
    // and the full original length, so a reader can tell how much was cut.
    const auto entry = ring.readEntry (1);
    EXPECT_TRUE (entry.truncated);
    EXPECT_EQ (entry.originalLength, long_.getRawDataSize());
    ASSERT_EQ (entry.message.getRawDataSize(), MidiMonitorRing::recordBytes);
    EXPECT_EQ (std::memcmp (entry.message.getRawData(), long_.getRawData(), (size_t) MidiMonitorRing::recordBytes), 0);
    EXPECT_FALSE (ring.readEntry (0).truncated);
}

TEST_F (SharedData, ServicesAreMadeOnFirstRequestOnly)
{
    auto data = getSharedData();
    auto* player = data->getAudioPlayer();
    EXPECT_EQ (player, data->getAudioPlayer());
    auto* library = data->getLibraryManager();
    EXPECT_NE (library, nullptr);

    LibraryManager* fromWorker = nullptr;
    // A request from another thread must get the library made above and not one of its own.
    std::thread worker ([&] { fromWorker = data->getLibraryManager(); });
    worker.join();
    EXPECT_EQ (fromWorker, library);
    EXPECT_EQ (data->getAudioDeviceManager(), data->getAudioDeviceManager());
}

TEST_F (SharedData, SettingsAreSavedAfterAChangeAndDeviceStateAtTheEnd)
{
    auto data = getSharedData();
    const auto file = data->getSettings()->getFile();
    data->getSettings()->setValue ("probe", 1);
    EXPECT_FALSE (file.existsAsFile()); // not at once: a while after the last change
    EXPECT_TRUE (pumpUntil ([&] { return file.loadFileAsString().contains ("probe"); }, 20000));

    // The device manager is requested before the release. Nothing in this test sets DEVICESETUP,
    // so finding it in the file shows that ending the object stored it.
    data->getAudioDeviceManager();
    data = nullptr;
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    bool found = false;
    // The settings file keeps its entries as child elements with the key in the "name" attribute,
    // so the key is searched for there and not as a tag.
    for (auto* e : xml->getChildIterator())
        found = found || e->getStringAttribute ("name") == "DEVICESETUP";
    EXPECT_TRUE (found);
}

TEST_F (SharedData, AudioDeviceOpensWithoutSavedStateAndKeepsAUsableRate)
{
    auto data = getSharedData();
    // Neither saved state is usable: the first has the wrong root element, the second declares an
    // entity. Opening the device must get past both and still leave a manager.
    for (const char* saved : { "<NOTADEVICE/>", "<!DOCTYPE D [<!ENTITY a \"aaaa\">]><DEVICESETUP deviceType=\"&a;\"/>" })
    {
        data->getSettings()->setValue ("DEVICESETUP", saved);
        data->initAudioDevice();
        ASSERT_NE (data->getAudioDeviceManager(), nullptr);
        // With or without a sound card, the shared rate stays usable.
        EXPECT_GT (data->deviceSetup.getSampleRate(), 0.0);
        EXPECT_GT (data->getSamplesPerBar(), 0);
    }
}

TEST_F (SharedData, ConcurrentFirstLibraryRequestsMakeOneLibrary)
{
    auto data = getSharedData();
    LibraryManager* results[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes to its own slot in results, so the threads contend only inside
    // getLibraryManager. The slots are read after all the joins.
    for (auto& r : results)
        threads.emplace_back ([&data, &r] { r = data->getLibraryManager(); });
    for (auto& t : threads)
        t.join();
    for (auto* r : results)
        EXPECT_EQ (r, results[0]);
    // Needed beside the comparison above, which would also hold if all four results were null.
    EXPECT_NE (results[0], nullptr);
}
