// Every crafted input of tests/data/untrusted/ (see make_corpus.py there) fed to the reader it once
// crashed, hung or misled.
#include "app/AppConstants.h"
#include "app/MySharedData.h"
#include "app/ZipPackInstaller.h"
#include "support/LogCapture.h"
#include "support/StoreTestSupport.h"

using namespace rivetta::test;

namespace
{
juce::MemoryBlock corpus (const juce::String& name)
{
    const auto file = juce::File (RIVETTA_TEST_SOURCE_DIR).getChildFile ("data/untrusted").getChildFile (name);
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << name;

    if (! name.endsWith (".gz"))
        return bytes;

    juce::MemoryInputStream packed (bytes, false);
    juce::GZIPDecompressorInputStream unpacked (&packed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock out;
    unpacked.readIntoMemoryBlock (out);
    return out;
}

juce::String textOf (const juce::MemoryBlock& bytes) { return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()); }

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
    // the program's own writes at start are done before the listings are taken
    // (the index rebuild the save started included: a late one would read the crafted files as they land)
    const auto settled = [&] { return ! processor.isBusy() && ! processor.isSearchingPresets(); };
    ASSERT_TRUE (pumpUntil ([&] { return settled() && userDataRoot().getChildFile ("plugins.xml").getSize() > 0; }));
    pumpMessages (20);

    const auto sandbox = dataRoot.getAppData();
    const auto root = userDataRoot().getRelativePathFrom (sandbox) + "/";
    const auto chunk = [&] (const juce::MemoryBlock& b) { processor.setStateInformation (b.getData(), (int) b.getSize()); };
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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto bytes = corpus (c.input);
        const auto placed = c.placedAt != nullptr ? root + c.placedAt : juce::String();

        if (c.placedAt != nullptr)
        {
            const auto file = userDataRoot().getChildFile (c.placedAt);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        processor.getAssetTree().setProperty ("id", 77, nullptr);
        const auto before = listingWithout (sandbox, placed);
        const auto requestsBefore = transport->getNumRequests();

        LogCapture log;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        c.feed (bytes);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        ASSERT_TRUE (pumpUntil ([&] { return settled() && ! client.hasPendingRequests(); }));
        pumpMessages (20);

        EXPECT_EQ (log.getLines().size(), c.refused ? 1 : 0) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (listingWithout (sandbox, placed).joinIntoString ("\n"), before.joinIntoString ("\n"));

        juce::MemoryBlock now;
        EXPECT_TRUE (precious.loadFileAsData (now) && now == preciousBytes);

        for (int i = requestsBefore; i < transport->getNumRequests(); ++i)
            EXPECT_NE (transport->getRequests()[i].kind, "download") << transport->getRequests()[i].url.toString (true);

        // the next input starts from scratch
        processor.createMetaAndStateTrees();
        if (c.placedAt != nullptr)
            for (const auto& f : userDataRoot().getChildFile (c.placedAt).getParentDirectory().findChildFiles (juce::File::findFiles, false, userDataRoot().getChildFile (c.placedAt).getFileName() + "*"))
                f.deleteFile();
    }

    EXPECT_FALSE (juce::File ("/tmp/rivetta-escaped.wav").exists());
}
