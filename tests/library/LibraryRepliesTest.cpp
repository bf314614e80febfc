/*
 * Tests what the library does with replies from the store and with finished downloads. Most tests
 * skip the network: they put a reply, with the address it answers, into the adaptor's list and let
 * the library go through that list, then compare its packs, clips, ownership records or files. The
 * address counts as much as the content, since product, account and clip are taken from it. The
 * last test runs a real download through the test service, from the queue to the unpacked preset.
 */
#include "support/LibraryTestSupport.h"
#include "support/ZipTestSupport.h"

using namespace rivetta::test;

namespace
{
// Builds the address under which a pack list is answered. Without a product the parameter is left
// out entirely, which gives the list that cannot be assigned.
juce::URL listPacks (const juce::String& product)
{
    auto url = API_Adaptor::makeRequestUrl ("presets/list_packs/");
    return product.isEmpty() ? url : url.withParameter ("product", product);
}

// Writes each pack as name/id, with /size added if it has one, so a comparison covers order and
// content: "A2/4/3" is pack A2 with id 4 and size 3.
juce::String packsText (const juce::ValueTree& product)
{
    juce::StringArray texts;
    for (const auto& pack : product)
        texts.add (pack["name"].toString() + "/" + pack["id"].toString() + (pack.hasProperty ("size") ? "/" + pack["size"].toString() : ""));
    return texts.joinIntoString (",");
}

juce::URL purchase (const juce::String& userId, int clipId)
{
    return API_Adaptor::makeRequestUrl ("clips/purchase").withParameter ("user_id", userId).withParameter ("clip_id", juce::String (clipId));
}
} // namespace

TEST_F (LibraryTest, PackListsAreStoredByIdThenByNameAndRepeatTheSame)
{
    auto& lib = makeLibrary();
    settle();
    const auto rivetta = [&] { return lib.getPacks().getChildWithName ("Rivetta"); };

    injectReply (listPacks ("Rivetta"), R"({"packs":[{"id":4,"name":"A"},{"id":5,"name":"B"}]})");
    EXPECT_EQ (packsText (rivetta()), "A/4,B/5");
    EXPECT_TRUE (rivetta().getChild (0).hasType ("pack"));

    // Both records have id 4, so the second updates the first: A becomes A2 and gains a size. B is
    // not in this list and still stays.
    injectReply (listPacks ("Rivetta"), R"({"packs":[{"id":4,"name":"A"},{"id":4,"name":"A2","size":3}]})");
    EXPECT_EQ (packsText (rivetta()), "A2/4/3,B/5");

    lib.storePack ("Rivetta", juce::ValueTree ("pack").setProperty ("id", 6, nullptr).setProperty ("name", "Drums", nullptr));
    // No pack has id 9, so the name decides: Drums changes its id from 6 to 9 instead of appearing
    // twice.
    injectReply (listPacks ("Rivetta"), R"({"packs":[{"id":9,"name":"Drums"}]})");
    EXPECT_EQ (packsText (rivetta()), "A2/4/3,B/5,Drums/9");

    const auto before = lib.getPacks().toXmlString();
    // Another change message without a new reply must leave the packs exactly as they are.
    library->adaptor.sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (lib.getPacks().toXmlString(), before);

    // records without "id" or "name" change nothing
    injectReply (listPacks ("Rivetta"), R"({"packs":[{"name":"Nameless"},{"id":12}]})");
    EXPECT_EQ (lib.getPacks().toXmlString(), before);
}

TEST_F (LibraryTest, AListWithoutProductIsSkippedAndTheOlderRepliesStillCount)
{
    auto& lib = makeLibrary();
    settle();
    changes.count = 0;

    // Both replies are in the list before the one change message, so they are handled in the same
    // pass; the list without a product must not end that pass early.
    appendRaw (API_Adaptor::makeRequestUrl ("pack/get_pack_info/"),
               juce::ValueTree ("response").setProperty ("id", 7, nullptr).setProperty ("name", "Kits", nullptr), Clock::getMillisecondCounter());
    juce::ValueTree list ("response"), packs ("packs");
    packs.appendChild (juce::ValueTree ("object").setProperty ("id", 1, nullptr).setProperty ("name", "Stray", nullptr), nullptr);
    list.appendChild (packs, nullptr);
    appendRaw (listPacks ({}), list, Clock::getMillisecondCounter());

    library->adaptor.sendChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return changes.count.load() > 0; }));
    // The pack information names no product and is filed under SamplePlayer.
    EXPECT_EQ (packsText (lib.getPacks().getChildWithName ("SamplePlayer")), "Kits/7");
    // A second child would mean that Stray was stored under some product after all.
    EXPECT_EQ (lib.getPacks().getNumChildren(), 1) << lib.getPacks().toXmlString();
}

TEST_F (LibraryTest, NineRepliesAreKeptATenthPurgesTheOldOnes)
{
    makeLibrary();
    settle();
    // With the clock fixed at 100000, the nine replies are 10000 ms old and the tenth 1000 ms.
    const Clock::ScopedInjectedTime now (100000);

    for (int i = 0; i < 9; ++i)
        appendRaw (API_Adaptor::makeRequestUrl ("other/" + juce::String (i)), juce::ValueTree ("response"), 90000);
    handleReplies();
    // Age alone removes nothing while there are no more than nine replies.
    EXPECT_EQ (library->adaptor.getNumReplies(), 9);

    appendRaw (API_Adaptor::makeRequestUrl ("other/new"), juce::ValueTree ("response"), 99000);
    handleReplies();
    // The tenth makes the old ones go at once; the new one is recent enough to stay.
    EXPECT_EQ (library->adaptor.getNumReplies(), 1);
}

TEST_F (LibraryTest, OnlyConfirmedPurchasesOfTheSignedInAccountMarkTheClip)
{
    auto& lib = makeLibrary();
    settle();
    API_Adaptor::setAccountTree (juce::ValueTree ("userData").setProperty ("id", 42, nullptr).setProperty ("email", "p@example.org", nullptr));

    struct Case
    {
        const char* what;
        juce::String userId;
        int asked;
        const char* reply;
        int marked; // -1: nothing
    };
    // A purchase counts if the reply reports a balance or says that the clip is already owned, if
    // it names the clip that was asked for, and if the address carries the signed-in account, 42.
    // The last two cases each break one of these conditions.
    const Case cases[] = {
        { "a new balance", "42", 17, R"({"clip_id":17,"balance":5})", 17 },
        { "a refusal", "42", 18, R"({"clip_id":18,"error_message":"Insufficient funds"})", -1 },
        { "already owned", "42", 19, R"({"clip_id":19,"error_message":"Already Owned"})", 19 },
        { "another clip than asked", "42", 21, R"({"clip_id":20,"balance":5})", -1 },
        { "another account", "7", 22, R"({"clip_id":22,"balance":5})", -1 },
    };

    for (const auto& c : cases)
    {
        const int requests = service.getNumRequests();
        injectReply (purchase (c.userId, c.asked), c.reply);
        settle();

        for (int id : { 17, 18, 19, 20, 21, 22 })
        {
            const auto clip = lib.getSamples().getChildWithProperty ("id", id);
            // Ownership from earlier cases stays, so 17 and 19 are expected once a later case is
            // reached. This works because the asked numbers rise from case to case: at 21 both are
            // owned, at 18 just 17. A new case that marks a clip needs its number added here.
            const bool shouldBeOwned = id == c.marked || (id < c.asked && (id == 17 || id == 19));
            EXPECT_EQ (clip.isValid() && (int) clip["owned"] == 1, shouldBeOwned) << c.what << ", clip " << id;
        }

        if (c.marked >= 0)
        {
            const auto clip = lib.getSamples().getChildWithProperty ("id", c.marked);
            EXPECT_TRUE (clip["owned"].isInt()) << c.what;
            EXPECT_TRUE (OwnershipRecords::getShared().ownsClip (42, c.marked)) << c.what;
            // Marking a clip that the library does not have creates its entry, and that asks the
            // store once.
            EXPECT_EQ (service.getNumRequests() - requests, 1) << c.what << ": the missing clip's information is asked for";
            EXPECT_EQ (service.getRequestsTo ("audioclip/get_audio_info/").getLast().field ("id"), juce::String (c.marked));
        }
        else
        {
            EXPECT_EQ (service.getNumRequests(), requests) << c.what;
            // A refused reply must not even create an entry for the clip.
            EXPECT_FALSE (lib.getSamples().getChildWithProperty ("id", c.asked).isValid()) << c.what;
        }
    }

    // a reply counts once: later change messages change and ask nothing
    injectReply (purchase ("42", 30), R"({"clip_id":30,"balance":5})");
    // Waits for the clip's own information request, so that it cannot disturb the count taken
    // below.
    EXPECT_TRUE (pumpUntil ([&] { return ! lib.adaptor.hasPendingRequests() && ! lib.adaptor.isThreadRunning(); }));
    auto clip = lib.getSamples().getChildWithProperty ("id", 30);
    EXPECT_EQ ((int) clip["owned"], 1);
    // Taken away by hand: if the old reply were applied again, the property would come back.
    clip.removeProperty ("owned", nullptr);
    const int requests = service.getNumRequests();
    for (int i = 0; i < 3; ++i)
    {
        lib.adaptor.sendChangeMessage();
        pumpMessages (20);
    }
    // Shows that the reply was skipped although still in the list, not merely gone from it.
    EXPECT_TRUE (lib.adaptor.getReplyFor (purchase ("42", 30)).response.hasProperty ("clip_id")) << "still listed";
    EXPECT_FALSE (clip.hasProperty ("owned"));
    EXPECT_EQ (service.getNumRequests(), requests);
}

TEST_F (LibraryTest, DownloadedZipsAreInstalledOrKeptAside)
{
    auto& lib = makeLibrary();
    settle();
    const auto root = userDataRoot();

    struct Case
    {
        const char* what;
        const char* fileName;
        // The optional third value of an entry makes it a link, with the text as its target.
        std::vector<ZipEntryToWrite> entries;
        const char* notice; // empty: left alone
    };
    // Each refused zip has the harmless C.fx in front of the bad entry. Were entries written while
    // being checked, C.fx would already be on disk when the bad one is met, so its absence proves
    // that the whole zip is checked first.
    const Case cases[] = {
        { "a pack", "pack.zip", { { "Presets/Gain/Drums/A.fx", "<Preset/>" } }, "New Presets Installed" },
        { "capital extension", "pack.ZIP", { { "Presets/Gain/Drums/B.fx", "<Preset/>" } }, "" },
        { "an empty zip", "pack.zip", {}, "New Presets Installed" },
        { "a parent folder", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "../x", "bad" } }, "Install Failed" },
        { "an absolute path", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "/x", "bad" } }, "Install Failed" },
        { "a link", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "Library/link", "/etc", true } }, "Install Failed" },
        { "the plug-in list", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "plugins.xml", "bad" } }, "Install Failed" },
        { "the account cache", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "Settings/user", "bad" } }, "Install Failed" },
        { "the user's pack", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "Presets/Gain/User/A.fx", "bad" } }, "Install Failed" },
        { "a library file", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "Library/Samples", "bad" } }, "Install Failed" },
        { "a library file in other case", "pack.zip", { { "Presets/Gain/Drums/C.fx", "c" }, { "Library/ownership", "bad" } }, "Install Failed" },
    };

    for (const auto& c : cases)
    {
        notices.clear();
        const auto zip = downloadsFolder().getChildFile (c.fileName);
        const auto refused = downloadsFolder().getChildFile (juce::String (c.fileName) + ".refused");
        // Most cases share one file name, so a file left by the previous case would pass for this
        // one's.
        refused.deleteFile();
        writeZip (zip, c.entries);
        appendRaw (juce::URL (zip), juce::ValueTree ("response"), Clock::getMillisecondCounter(), zip.getFullPathName());
        handleReplies();

        // The notice tells the three outcomes apart. Installed: reply and zip are gone. Refused:
        // the reply is gone and the zip has been renamed with .refused. No notice: both are still
        // there.
        const juce::String notice (c.notice);
        // notices reach the display through the message thread
        if (notice.isNotEmpty())
            EXPECT_TRUE (pumpUntil ([&] { return ! notices.isEmpty(); })) << c.what;
        else
            pumpMessages (20);
        const bool replyKept = library->adaptor.getReplyFor (juce::URL (zip)).text.isNotEmpty();
        EXPECT_EQ (notices.joinIntoString ("|"), notice) << c.what;
        EXPECT_EQ (replyKept, notice.isEmpty()) << c.what;
        EXPECT_EQ (zip.existsAsFile(), notice.isEmpty()) << c.what;
        EXPECT_EQ (refused.existsAsFile(), notice == "Install Failed") << c.what;
        EXPECT_FALSE (root.getChildFile ("Presets/Gain/Drums/C.fx").exists()) << c.what << ": nothing is written";
        EXPECT_FALSE (root.getChildFile ("Presets/Gain/Drums/B.fx").exists()) << c.what;
        EXPECT_FALSE (root.getChildFile ("x").exists()) << c.what;
        // Clears what a zip that was left alone leaves behind, so the next case starts without
        // file or reply.
        zip.deleteFile();
        library->adaptor.removeReply (library->adaptor.getReplyFor (juce::URL (zip)));
    }

    // The first case's preset must have survived all the refused zips after it.
    EXPECT_EQ (root.getChildFile ("Presets/Gain/Drums/A.fx").loadFileAsString(), "<Preset/>");
    EXPECT_FALSE (root.getChildFile ("Presets/Gain/User/A.fx").exists());
    EXPECT_FALSE (libraryFile ("Samples").existsAsFile() && libraryFile ("Samples").loadFileAsString() == "bad");

    // a failed download and a file outside the download folders are not touched
    const auto outside = dataRoot.getAppData().getChildFile ("elsewhere.zip");
    writeZip (outside, { { "Presets/Gain/Drums/D.fx", "d" } });
    // The reply looks like that of a finished download; just the file's place, outside the
    // downloads folder, keeps it from being installed.
    appendRaw (juce::URL (outside), juce::ValueTree ("response"), Clock::getMillisecondCounter(), outside.getFullPathName());
    notices.clear();
    handleReplies();
    pumpMessages (20);
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (notices.isEmpty());
    juce::ignoreUnused (lib);
}

TEST_F (LibraryTest, DownloadUrlQueuesOnlyWhatTheAddressRuleAllows)
{
    auto& lib = makeLibrary();
    settle();

    for (const char* refused : { "http://other.example/p.zip", "ftp://h/p.zip", "not a url" })
    {
        lib.downloadUrl (juce::URL (refused));
        // Looked at right after the call, without pumping, so a refused address must not be queued
        // even for a moment.
        EXPECT_FALSE (lib.adaptor.hasPendingRequests()) << refused;
        EXPECT_FALSE (lib.adaptor.isDownloading ({})) << refused;
    }

    service.setFile ("media/pack.zip", makeZip ({ { "Presets/Gain/Drums/E.fx", "<Preset/>" } }));
    const juce::URL url (service.getAddress() + "media/pack.zip");
    // Worked out beforehand, because the file itself is deleted once it is unpacked.
    const auto target = API_Adaptor::downloadPathForUrl (url);
    ASSERT_TRUE (target.isNotEmpty());
    lib.downloadUrl (url);
    // The second call for the same address must join the first; the single request counted below
    // proves it.
    lib.downloadUrl (url);
    EXPECT_TRUE (lib.adaptor.isDownloading (target));

    // the finished download is a pack: unpacked and deleted
    EXPECT_TRUE (pumpUntil ([&] { return notices.contains ("New Presets Installed"); }));
    EXPECT_EQ (service.getRequestsTo ("media/pack.zip").size(), 1);
    EXPECT_EQ (userDataRoot().getChildFile ("Presets/Gain/Drums/E.fx").loadFileAsString(), "<Preset/>");
    EXPECT_FALSE (juce::File (target).exists());
}
