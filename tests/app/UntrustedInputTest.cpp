// Every crafted input of tests/data/untrusted/ (see make_corpus.py there) fed to the reader it once
// crashed, hung or misled.
#include "app/AppConstants.h"
#include "app/MySharedData.h"
#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "framework/DataFolders.h"
#include "library/LibraryFiles.h"
#include "library/ZipPackInstaller.h"
#include "framework/StrictValueTreeReader.h"
#include "platform/AppFolders.h"
#include "platform/OutsideText.h"
#include "support/FakeAudioDeviceType.h"
#include "support/LogCapture.h"
#include "support/StoreTestSupport.h"
#include "support/UntrustedCorpus.h"

#include <map>

using namespace rivetta::test;

namespace
{
juce::String textOf (const juce::MemoryBlock& bytes) { return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()); }

// The bytes of every file of the user's own that no input may change: the library files, the User
// packs and the MIDI maps (the input itself and what it was kept aside as left out).
std::map<juce::String, juce::MemoryBlock> userFiles (const juce::String& input)
{
    std::map<juce::String, juce::MemoryBlock> files;
    const auto sandbox = userDataRoot();

    for (const auto& folder : { libraryFolder(), userPresetsFolder().getChildFile ("Rivetta/User"), userPresetsFolder().getChildFile ("EchoThief/User"), midiMapsFolder() })
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            if (const auto name = f.getRelativePathFrom (sandbox); input.isEmpty() || ! name.startsWith (input))
                f.loadFileAsData (files[name]);

    return files;
}

// The listing without the input itself and what it was kept aside as.
juce::StringArray listingWithout (const juce::File& sandbox, const juce::String& input)
{
    auto listing = listFilesBelow (sandbox);
    if (input.isNotEmpty())
        for (int i = listing.size(); --i >= 0;)
            if (listing[i].startsWith (input))
                listing.remove (i);
    return listing;
}
} // namespace

class UntrustedInput : public StoreTest
{
};

TEST_F (UntrustedInput, EachCraftedInputIsRefusedQuicklyAndHarmsNothing)
{
    TestProcessor processor { 2, "Rivetta" };
    processor.finishConstruction();
    auto& client = webClientOf (processor);

    // the user's own preset, which records from elsewhere must leave alone
    processor.getMetaTree().setProperty ("name", "Precious", nullptr);
    ASSERT_TRUE (processor.savePresetFile());
    const auto precious = userPresetsFolder().getChildFile ("Rivetta/User/Precious.fx");
    ASSERT_TRUE (processor.addPresetFileToIndex (precious.getFullPathName()));
    juce::MemoryBlock preciousBytes;
    ASSERT_TRUE (precious.loadFileAsData (preciousBytes));
    processor.createMetaAndStateTrees();

    // an effect whose state names a store file, and the library's and MIDI map's files beside the presets
    EchoThiefProcessor echo;
    echo.getMetaTree().setProperty ("name", "Kept", nullptr);
    ASSERT_TRUE (echo.savePresetFile());
    echo.createMetaAndStateTrees();
    juce::ValueTree libraryTree ("Library");
    libraryTree.appendChild (juce::ValueTree ("Samples", { { "path", "/music/a.wav" } }), nullptr);
    ASSERT_TRUE (libraryFolder().createDirectory() && midiMapsFolder().createDirectory());
    ASSERT_TRUE (LibraryFiles::writeTree (libraryTree, libraryFolder().getChildFile ("Samples")));
    ASSERT_TRUE (midiMapsFolder().getChildFile ("Live Set").replaceWithText ("<settings/>"));

    // the program's own writes at start are done before the listings are taken
    // (the index rebuild the save started included: a late one would read the crafted files as they land)
    const auto settled = [&] {
        return ! processor.isBusy() && ! processor.isSearchingPresets() && ! echo.isBusy() && ! echo.isSearchingPresets();
    };
    ASSERT_TRUE (pumpUntil ([&] { return settled() && userDataRoot().getChildFile ("plugins.xml").getSize() > 0; }));
    pumpMessages (20);

    const auto sandbox = dataRoot.getAppData();
    const auto root = userDataRoot().getRelativePathFrom (sandbox) + "/";
    const auto chunk = [&] (const juce::MemoryBlock& b) { processor.setStateInformation (b.getData(), (int) b.getSize()); };
    const auto echoChunk = [&] (const juce::MemoryBlock& b) { echo.setStateInformation (b.getData(), (int) b.getSize()); };
    const auto reply = [&] (const juce::MemoryBlock& b) {
        client.injectReply (API_Adaptor::makeRequestUrl ("audioclip/get_audio_info/").withParameter ("id", "77"), textOf (b));
        processor.handleWebReply();
    };

    struct Case
    {
        const char* input;
        const char* placedAt; // below the data root; nullptr when the bytes go straight to the reader
        std::function<void (const juce::MemoryBlock&)> feed;
        bool refused;
    };

    const Case cases[] = {
        { "invalid-utf8-name.zip", "pack.zip", [&] (auto&) { ZipPackInstaller::installAll (userDataRoot()); }, true },
        // packs that unpack to gigabytes: more than a pack may take, and eight entries of one local header
        { "bomb-3gib.zip.gz", "pack.zip", [&] (auto&) { ZipPackInstaller::installAll (userDataRoot()); }, true },
        { "overlap-8x128mib.zip.gz", "pack.zip", [&] (auto&) { ZipPackInstaller::installAll (userDataRoot()); }, true },
        { "entity.fx", "Presets/Rivetta/User/Evil.fx", [&] (auto&) { processor.loadPresetFile ("Evil"); }, true },
        { "entity-chunk.bin", nullptr, chunk, true },
        { "deep-elements.fx.gz", "Presets/Rivetta/User/Deep.fx", [&] (auto&) { processor.loadPresetFile ("Deep"); }, true },
        { "deep-arrays.json.gz", nullptr, reply, true },
        { "sfz-dotdot.json", nullptr, reply, true },
        { "user-huge-array", "Settings/user", [&] (auto&) { shared->loadUserData(); }, true },
        { "midimap-huge-array", "Midi Maps/Rivetta", [&] (auto&) { EXPECT_FALSE (shared->loadMidiMap ("Rivetta").isValid()); }, true },
        { "props-80k.bin.gz", nullptr, chunk, true },
        { "overlong-utf8-chunk.bin", nullptr, chunk, true },
        // well-formed, but naming the user's own preset with a higher version
        { "precious-chunk.bin", nullptr, chunk, false },
        { "precious-pack.fx", "Presets/Rivetta/Factory/Trap.fx", [&] (auto&) { processor.loadPresetFile ("Trap"); }, false },
        // a link whose escaped byte is no character: loaded, but naming no file and fetching nothing
        { "escaped-link-chunk.bin", nullptr, echoChunk, false },
        { "escaped-link.fx", "Presets/EchoThief/Factory/Escaped.fx", [&] (auto&) { echo.loadPresetFile ("Escaped"); }, false },
        { "escaped-link.json", nullptr, reply, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto bytes = untrustedCorpus (c.input);
        const auto placed = c.placedAt != nullptr ? root + c.placedAt : juce::String();

        if (c.placedAt != nullptr)
        {
            const auto file = userDataRoot().getChildFile (c.placedAt);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        processor.getAssetTree().setProperty ("id", 77, nullptr);
        const auto before = listingWithout (sandbox, placed);
        const auto userFilesBefore = userFiles (c.placedAt != nullptr ? juce::String (c.placedAt) : juce::String());
        const auto requestsBefore = transport->getNumRequests();

        LogCapture log;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        c.feed (bytes);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        ASSERT_TRUE (pumpUntil ([&] { return settled() && ! client.hasPendingRequests(); }));
        pumpMessages (20);

        EXPECT_EQ (log.getLines().size(), c.refused ? 1 : 0) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (listingWithout (sandbox, placed).joinIntoString ("\n"), before.joinIntoString ("\n"));
        const auto userFilesAfter = userFiles (c.placedAt != nullptr ? juce::String (c.placedAt) : juce::String());
        EXPECT_EQ (userFilesAfter.size(), userFilesBefore.size());
        for (const auto& [name, content] : userFilesBefore)
            EXPECT_TRUE (userFilesAfter.count (name) > 0 && userFilesAfter.at (name) == content) << name << " changed";

        juce::MemoryBlock now;
        EXPECT_TRUE (precious.loadFileAsData (now) && now == preciousBytes);

        for (int i = requestsBefore; i < transport->getNumRequests(); ++i)
            EXPECT_NE (transport->getRequests()[i].kind, "download") << transport->getRequests()[i].url.toString (true);

        // the next input starts from scratch
        processor.createMetaAndStateTrees();
        echo.createMetaAndStateTrees();
        if (c.placedAt != nullptr)
            for (const auto& f : userDataRoot().getChildFile (c.placedAt).getParentDirectory().findChildFiles (juce::File::findFiles, false, userDataRoot().getChildFile (c.placedAt).getFileName() + "*"))
                f.deleteFile();
    }

    EXPECT_FALSE (juce::File ("/tmp/rivetta-escaped.wav").exists());
}

//==============================================================================
namespace
{
// The XML text of a corpus input: an XML-in-binary block's text, or the file itself.
juce::String xmlTextOf (const juce::MemoryBlock& bytes)
{
    if (StrictValueTreeReader::looksLikeXmlBinary (bytes.getData(), bytes.getSize()))
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 9);
    return textOf (bytes);
}

// The parser never returns on some of these: each is checked refused before any reader gets it.
testing::AssertionResult refusedByTheGuard (const juce::MemoryBlock& bytes)
{
    const auto text = xmlTextOf (bytes);
    if (OutsideText::checkXml (text).isEmpty())
        return testing::AssertionFailure() << "passes the XML guard: " << text;
    return testing::AssertionSuccess();
}

} // namespace

TEST_F (UntrustedInput, XmlTheParserCannotEndOnIsRefusedByThePresetAndStateReaders)
{
    TestProcessor processor { 2, "Rivetta" };
    processor.finishConstruction();
    const auto settled = [&] { return ! processor.isBusy() && ! processor.isSearchingPresets(); };
    ASSERT_TRUE (pumpUntil (settled));
    processor.getMetaTree().setProperty ("name", "Kept", nullptr);

    const auto presets = userPresetsFolder().getChildFile ("Rivetta/User");
    const auto chunk = [&] (const juce::MemoryBlock& b, const juce::File&) { processor.setStateInformation (b.getData(), (int) b.getSize()); };
    const auto load = [&] (const juce::MemoryBlock&, const juce::File& f) { processor.loadPresetFile (f.getFileNameWithoutExtension()); };
    const auto index = [&] (const juce::MemoryBlock&, const juce::File& f) { EXPECT_FALSE (processor.addPresetFileToIndex (f.getFullPathName())); };
    const auto rebuild = [&] (const juce::MemoryBlock&, const juce::File&) {
        processor.rescanPresetFiles (false);
        EXPECT_TRUE (pumpUntil (settled, 2000)) << "the index rebuild stalled";
    };

    struct Case
    {
        const char* input;
        const char* placedAs; // a preset file of that name, or nullptr when the bytes go straight to the reader
        std::function<void (const juce::MemoryBlock&, const juce::File&)> feed;
        bool onThisThread = true; // else the rebuild's own thread reads it
    };

    const Case cases[] = {
        { "pi-in-element.fx", "Short.fx", load },
        { "pi-in-preset.fx", "Stall.fx", load },
        { "pi-in-element.fx", "Short.fx", index },
        { "pi-in-preset.fx", "Stall.fx", index },
        { "pi-in-element.fx", "Short.fx", rebuild, false },
        { "pi-chunk.bin", nullptr, chunk },
        { "hex-cut-chunk.bin", nullptr, chunk },
        { "entity-element-chunk.bin", nullptr, chunk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto bytes = untrustedCorpus (c.input);
        ASSERT_TRUE (refusedByTheGuard (bytes));

        juce::File placed;
        if (c.placedAs != nullptr)
        {
            placed = presets.getChildFile (c.placedAs);
            ASSERT_TRUE (presets.createDirectory());
            ASSERT_TRUE (placed.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        LogCapture log;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        c.feed (bytes, placed);
        if (c.onThisThread)
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);
        ASSERT_TRUE (pumpUntil (settled));

        EXPECT_FALSE (log.getLines().isEmpty()) << "refused without a word";
        EXPECT_EQ (processor.getMetaTree()["name"].toString(), "Kept");

        if (placed != juce::File())
        {
            // an unreadable preset stays where it is, for the user to look at
            juce::MemoryBlock now;
            EXPECT_TRUE (placed.loadFileAsData (now) && now == bytes);
            placed.deleteFile();
        }
    }
}

class UntrustedFiles : public DataRootTest
{
};

TEST_F (UntrustedFiles, XmlTheParserCannotEndOnIsRefusedByTheSettingsPluginListMidiMapAndDeviceReaders)
{
    const auto settingsFile = [] { return AppFolders::getSettingsFileFolder().getChildFile ("Rivetta.settings"); };
    const auto pluginList = [] { return userDataRoot().getChildFile ("plugins.xml"); };
    const auto midiMap = [] { return userDataRoot().getChildFile ("Midi Maps/Rivetta"); };

    struct Case
    {
        const char* input;
        std::function<juce::File()> placedAt;
        bool readAtStart; // the shared data reads it as it is made, else the reader below does
        bool keptAside;   // else the file stays and only the value in it is refused
        std::function<void (MySharedData&)> read;
        bool xml = true; // else the reader takes no XML at all
    };

    const Case cases[] = {
        { "pi-settings.xml", settingsFile, true, true, [] (MySharedData& d) { EXPECT_FALSE (d.getSettings()->containsKey ("a")); } },
        { "pi-plugins.xml", pluginList, false, true, [] (MySharedData& d) { d.loadKnownPluginList(); } },
        { "pi-midimap", midiMap, false, true, [] (MySharedData& d) { EXPECT_FALSE (d.loadMidiMap ("Rivetta").isValid()); }, false },
        { "pi-devicesetup.xml", settingsFile, true, false, [] (MySharedData& d) { d.initAudioDevice(); }, false },
    };

    // the device set-up inside pi-devicesetup.xml, which the settings file holds as a value
    ASSERT_TRUE (OutsideText::checkXml ("<DEVICESETUP deviceType=\"Fake Audio\">b<?x?>c</DEVICESETUP>").isNotEmpty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        TempDataRoot root;
        const auto placed = c.placedAt();
        const auto bytes = untrustedCorpus (c.input);
        if (c.xml)
            ASSERT_TRUE (refusedByTheGuard (bytes));

        const auto place = [&] {
            ASSERT_TRUE (placed.getParentDirectory().createDirectory());
            ASSERT_TRUE (placed.replaceWithData (bytes.getData(), bytes.getSize()));
        };

        LogCapture log;
        {
            if (c.readAtStart)
                place();

            // made in well under a second, however long its parts take on a loaded machine
            auto start = juce::Time::getMillisecondCounterHiRes();
            auto data = getSharedData();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
            data->getAudioDeviceManager()->addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (juce::StringArray()));

            if (! c.readAtStart)
                place();

            start = juce::Time::getMillisecondCounterHiRes();
            c.read (*data);
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);
            EXPECT_EQ (data->knownPluginList.getNumTypes(), 20);
        }

        EXPECT_FALSE (log.getLines().isEmpty()) << "refused without a word";
        const auto kept = placed.getSiblingFile (placed.getFileName() + " (unreadable)");
        juce::MemoryBlock keptBytes;
        if (c.keptAside)
            EXPECT_TRUE (kept.loadFileAsData (keptBytes) && keptBytes == bytes) << "not kept aside whole";
        else
            EXPECT_FALSE (kept.exists());
        pumpMessages (20);
    }
}
