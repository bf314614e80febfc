/*
 * Checks a processor's preset index, its pack list and its asset record by writing files under the
 * presets folder, calling the processor and comparing the trees and folders that result. The index
 * and the pack list live in the shared library, so a tree got from the processor is a handle on
 * the library's own node and not a copy. Indexing can leave a searcher thread running, so tests
 * that set one off wait for it before they delete files or end. The last test swaps in a transport
 * with prepared replies to follow what a request merges into the asset.
 */
#include "support/PresetTestSupport.h"

#include "library/LibraryManager.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

class PresetIndexTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        reverb.finishConstruction();
    }

    // Waits for the thread to end first and then pumps a little longer, so that messages it posted
    // just before ending are delivered too. A failing ASSERT here leaves only this helper; the
    // calling test goes on.
    void waitForRebuild()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! reverb.presetSearcher->isThreadRunning(); }));
        pumpMessages (20);
    }

    TestProcessor reverb { 2, "Reverb" };
};

TEST_F (PresetIndexTest, ProcessorsOfOneNameShareTheLibrarysIndex)
{
    TestProcessor other (2, "Reverb"), gain (2, "Gain");
    reverb.rescanPresetFiles (true);
    other.rescanPresetFiles (true);
    gain.rescanPresetFiles (true);

    auto entry = reverb.getOrCreatePresetTree ("Warm");
    entry.setProperty ("id", 3, nullptr);
    // Comparing two ValueTrees compares the node they refer to, not its contents. Equality
    // therefore proves that both processors reach one entry, and an equal-looking copy would fail.
    EXPECT_EQ (other.getOrCreatePresetTree ("Warm"), entry);
    EXPECT_NE (gain.getOrCreatePresetTree ("Warm"), entry);
    EXPECT_EQ (shared->getLibraryManager()->getProductPresets ("Reverb"), reverb.presetsTree);

    // the current preset's spelling wins
    reverb.getMetaTree().setProperty ("name", "Warm", nullptr);
    EXPECT_EQ (reverb.getOrCreatePresetTree ("warm"), entry);
}

TEST_F (PresetIndexTest, NextAndPreviousStepFromTheCurrentPreset)
{
    // Written out of order, so the sorted list below cannot come from the order of creation. The
    // contents hold no preset, so the names can only come from the file names.
    for (const auto* name : { "C", "A", "B" })
        writeText (presetsOf().getChildFile (juce::String ("User/") + name + ".fx"), "<not a preset/>");

    EXPECT_EQ (reverb.getPresetNames().joinIntoString (","), "A,B,C");
    waitForRebuild();

    struct Case
    {
        const char* current;
        bool next;
        const char* expected;
    };

    // The list is A, B, C and wraps at both ends. The lower-case "b" is found as B. The unlisted
    // "Z" behaves like index -1: next gives 0, which is A, and previous gives -2, which wraps over
    // three names to 1, which is B.
    const Case cases[] = {
        { "B", true, "C" },
        { "B", false, "A" },
        { "C", true, "A" },
        { "A", false, "C" },
        { "b", true, "C" },
        { "Z", true, "A" },
        { "Z", false, "B" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + (c.next ? " next" : " previous"));
        // New trees for each case, so nothing that the previous step did to the current preset
        // carries over.
        reverb.createMetaAndStateTrees();
        reverb.getMetaTree().setProperty ("name", c.current, nullptr);

        if (c.next)
            reverb.selectNextPreset();
        else
            reverb.selectPreviousPreset();

        // The files cannot be loaded as presets, so the check is on the name the processor asked
        // for, not on what was loaded.
        EXPECT_EQ (reverb.hookCalls->lastPresetFileRequested, c.expected);
    }

    // a deleted file's name stays listed
    presetsOf().getChildFile ("User/B.fx").deleteFile();
    reverb.rescanPresetFiles (true);
    EXPECT_TRUE (reverb.getPresetNames().contains ("B"));
    waitForRebuild();
}

TEST_F (PresetIndexTest, PackNamesJoinFoldersAndStorePacksInNaturalOrder)
{
    for (const auto* folder : { "Pack 10", "Pack 2", "pack", "Both" })
        ASSERT_TRUE (presetsOf().getChildFile (folder).createDirectory());

    auto packs = shared->getLibraryManager()->getPacks();
    // The library's pack list has one child for each product, typed with the product's name, and
    // the store packs sit below it. "Both" is also a folder on disk and must be listed once.
    juce::ValueTree mine ("Reverb");
    for (const auto* name : { "Store Pack", "Both" })
    {
        juce::ValueTree pack ("pack");
        pack.setProperty ("name", name, nullptr);
        pack.setProperty ("id", 1, nullptr);
        mine.appendChild (pack, nullptr);
    }
    packs.appendChild (mine, nullptr);

    // Case is ignored and numbers count as numbers: "pack" comes before "Pack 2", and 2 before 10.
    // Plain character order would put "Pack 10" before "Pack 2" and "pack" last.
    EXPECT_EQ (reverb.getPackNames().joinIntoString ("|"), "Both|pack|Pack 2|Pack 10|Store Pack");
    // the folder "pack" got its own child; the store's packs keep their names
    EXPECT_EQ (reverb.getPacksTree().getChildWithProperty ("name", "Store Pack").getType().toString(), "pack");
    EXPECT_TRUE (presetsOf().getChildFile ("pack").isDirectory());
}

TEST_F (PresetIndexTest, PacksTreeListsEachFoldersFilesOnce)
{
    writeText (presetsOf().getChildFile ("Keys/Pad.fx"), "x");
    writeText (presetsOf().getChildFile ("Keys/Bell.FX"), "x");

    // The first result is dropped on purpose. The second call has to update the entries of the
    // first, so two files still give two children and not four. The upper-case extension counts as
    // a preset file here.
    reverb.getPacksTree();
    const auto tree = reverb.getPacksTree();
    const auto keys = tree.getChildWithName ("Keys");
    ASSERT_TRUE (keys.isValid());
    EXPECT_EQ (keys.getProperty ("name").toString(), "Keys");
    EXPECT_EQ (keys.getChildWithName ("presets").getNumChildren(), 2);
    EXPECT_EQ (shared->getLibraryManager()->getPacks().getChildWithName ("Reverb"), tree);
}

TEST_F (PresetIndexTest, FilesInAPackAndLooseDownloads)
{
    writeText (presetsOf().getChildFile ("Foo.fx"), "x");
    writeText (presetsOf().getChildFile ("bar.fx"), "x");
    writeText (presetsOf().getChildFile ("Keys/Pad 10.fx"), "x");
    writeText (presetsOf().getChildFile ("Keys/Pad 9.fx"), "x");
    writeText (presetsOf().getChildFile ("Keys/notes.txt"), "x");

    // An empty pack name stands for the files directly in the presets folder. Names come back
    // without extension, sorted without regard to case, and other file types are left out.
    EXPECT_EQ (reverb.getPresetFilesInPack ("").joinIntoString (","), "bar,Foo");
    EXPECT_EQ (reverb.getPresetFilesInPack ("Keys").joinIntoString (","), "Pad 9,Pad 10");
    EXPECT_TRUE (reverb.getPresetFilesInPack ("Missing").isEmpty());
    // A name that leads out of the presets folder gives an empty list, just like an unknown pack.
    EXPECT_TRUE (reverb.getPresetFilesInPack ("..").isEmpty());
}

TEST_F (PresetIndexTest, ALooseFileMovesIntoItsPackWhenIndexed)
{
    struct Case
    {
        const char* text;
        const char* expectedPack;
    };

    // The file's own "pack" attribute picks the folder, and "User" is used when there is none. Of
    // a pack that looks like a path only the last part counts, so "../../up" becomes "up" inside
    // the presets folder.
    const Case cases[] = {
        { "<Preset name=\"Foo\" pack=\"Drums\" state=\"00\"/>", "Drums" },
        { "<Preset name=\"Foo\" state=\"00\"/>", "User" },
        { "<Preset name=\"Foo\" pack=\"../../up\" state=\"00\"/>", "up" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedPack);
        presetsOf().deleteRecursively();
        const auto loose = writeText (presetsOf().getChildFile ("Foo.fx"), c.text);

        ASSERT_TRUE (reverb.addPresetFileToIndex (loose.getFullPathName()));
        const auto moved = presetsOf().getChildFile (c.expectedPack).getChildFile ("Foo.fx");
        EXPECT_FALSE (loose.exists());
        EXPECT_TRUE (moved.existsAsFile());

        // This call would create a missing entry, so a valid result proves little. The pack and
        // path checked below are what show that the file was indexed, and at its new place.
        const auto entry = reverb.getOrCreatePresetTree ("Foo");
        EXPECT_EQ (entry.getProperty ("pack").toString(), c.expectedPack);
        EXPECT_EQ (entry.getProperty ("path").toString(), moved.getFullPathName());
        EXPECT_FALSE (entry.hasProperty ("state"));
        // The next round deletes the presets folder, so a rebuild still reading it has to end
        // first.
        waitForRebuild();
    }
}

TEST_F (PresetIndexTest, ALooseFileNeverReplacesANewerOneInItsPack)
{
    for (const bool looseIsNewer : { false, true })
    {
        SCOPED_TRACE (looseIsNewer ? "loose newer" : "loose older");
        presetsOf().deleteRecursively();
        const auto mine = writeText (presetsOf().getChildFile ("User/X.fx"), "<Preset name=\"X\" tags=\"mine\" state=\"00\"/>");
        const auto loose = writeText (presetsOf().getChildFile ("X.fx"), "<Preset name=\"X\" pack=\"User\" tags=\"loose\" state=\"00\"/>");
        (looseIsNewer ? mine : loose).setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
        // Read before indexing, because afterwards the path in "mine" may hold the other file's
        // text.
        const auto mineText = mine.loadFileAsString(), looseText = loose.loadFileAsString();

        ASSERT_TRUE (reverb.addPresetFileToIndex (loose.getFullPathName()));

        // the newer one holds the name, the other is kept aside in its own folder, and the entry
        // describes the one that holds the name
        EXPECT_FALSE (loose.exists());
        EXPECT_EQ (mine.loadFileAsString(), looseIsNewer ? looseText : mineText);
        // The name of the kept copy has a part that varies, hence the wildcard. Exactly one match
        // shows that the losing file was renamed and not deleted.
        const auto aside = presetsOf().findChildFiles (juce::File::findFiles, true, "X.fx (replaced *)");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].loadFileAsString(), looseIsNewer ? mineText : looseText);
        EXPECT_EQ (reverb.getOrCreatePresetTree ("X").getProperty ("tags").toString(), looseIsNewer ? "loose" : "mine");
        waitForRebuild();
    }
}

TEST_F (PresetIndexTest, AssetAudioAddressPrefersTheDownloadLink)
{
    struct Case
    {
        juce::StringArray keys;
        const char* expected;
    };

    // The keys are set with the least preferred first, so an implementation that took the first
    // link it met would fail.
    const Case cases[] = {
        { { "preview_link", "audio_link", "download_link" }, "https://cdn.example/download_link" },
        { { "preview_link", "audio_link" }, "https://cdn.example/audio_link" },
        { { "preview_link" }, "https://cdn.example/preview_link" },
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        reverb.createMetaAndStateTrees();
        auto asset = reverb.getAssetTree();
        for (const auto& key : c.keys)
            asset.setProperty (key, "https://cdn.example/" + key, nullptr);

        EXPECT_EQ (reverb.getAssetAudioUrl().toString (false), c.expected);
    }

    reverb.createMetaAndStateTrees();
    EXPECT_EQ (reverb.getAssetId(), -1);
    EXPECT_TRUE (reverb.getAssetLocalAudioPath().isEmpty());
}

namespace
{
// Answers clip records and notes what the processor's asset looked like while the request ran.
class AssetTransport : public RecordingTransport
{
public:
    // The base class is called only to record the request, and its reply is dropped. The hook runs
    // before that, while the caller is still waiting for its answer.
    Reply post (const Request& request) override
    {
        if (onPost)
            onPost();
        RecordingTransport::post (request);
        return { 200, {}, reply };
    }

    std::function<void()> onPost;
    juce::String reply;
};
} // namespace

TEST_F (PresetIndexTest, AssetInfoKeepsTheRecordAndMergesOnlyItsOwnId)
{
    auto clips = std::make_shared<AssetTransport>();
    ServiceTransport::setCurrent (clips);

    auto asset = reverb.getAssetTree();
    asset.setProperty ("id", 7, nullptr);
    asset.setProperty ("title", "Old", nullptr);

    juce::String titleDuringRequest;
    clips->onPost = [&] { titleDuringRequest = reverb.getAssetTree().getProperty ("title").toString(); };

    // The reply names id 8 while the asset has id 7, so none of it may be merged. The title noted
    // by the hook shows that the old record also stays in place during the request.
    clips->reply = R"({"id": 8, "title": "Wrong"})";
    reverb.requestAssetInfo (true);
    EXPECT_EQ (titleDuringRequest, "Old");
    EXPECT_EQ (asset.getProperty ("title").toString(), "Old");
    EXPECT_EQ ((int) asset.getProperty ("id"), 7);

    // Now the ids match and the title is taken over, but "owned" is left out: a reply cannot set
    // it. The result can be read right after the call, so this form of the request needs no
    // pumping.
    clips->reply = R"({"id": 7, "title": "New", "owned": true})";
    reverb.requestAssetInfo (true);
    EXPECT_EQ (asset.getProperty ("title").toString(), "New");
    EXPECT_FALSE (asset.hasProperty ("owned"));

    // "owned" is never claimed in the request, and a queued request remembers its id once
    for (const auto& r : clips->getRequests())
        EXPECT_FALSE (r.url.getParameterNames().contains ("owned"));

    reverb.requestAssetInfo (false);
    // Taking an id uses it up: the first call finds the 7 noted by the queued request, the second
    // finds nothing, and 8 was never asked for.
    EXPECT_TRUE (reverb.takeAskedAssetId (7));
    EXPECT_FALSE (reverb.takeAskedAssetId (7));
    EXPECT_FALSE (reverb.takeAskedAssetId (8));
}
