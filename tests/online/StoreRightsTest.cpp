/*
 * Checks who may use store content and what a reply from the service may change. The first tests
 * call the usability rule, the ownership records and the download address check directly. The
 * later ones put replies into a processor's web client, run handleWebReply on the test's own
 * thread and then read the asset tree, meta tree, account data and shared records. Apart from
 * free, "Core" and self-produced content, use depends on a record for the signed-in account, not
 * on an "owned" flag in a tree. Account and records are shared state, so tests sign in first and
 * clear records between rounds.
 */
#include "framework/StoreRights.h"
#include "online/StoreAddresses.h"
#include "support/StoreTestSupport.h"

using namespace rivetta::test;

namespace
{
// Builds a "meta" tree from the given properties. The "asset" child is added only when it has
// properties, so a case can also cover a preset with no asset at all.
juce::ValueTree preset (std::initializer_list<std::pair<const char*, juce::var>> props,
                        std::initializer_list<std::pair<const char*, juce::var>> assetProps = {})
{
    juce::ValueTree p ("meta");
    for (const auto& [k, v] : props)
        p.setProperty (k, v, nullptr);
    if (assetProps.size() > 0)
    {
        juce::ValueTree a ("asset");
        for (const auto& [k, v] : assetProps)
            a.setProperty (k, v, nullptr);
        p.appendChild (a, nullptr);
    }
    return p;
}
} // namespace

// Account 5 has records for preset 300 and clip 77, and the cases vary one condition at a time
// around them.
TEST (StoreRights, UsableFollowsCleanFreeCoreProducerAndRecordsOnly)
{
    OwnershipRecords records;
    records.recordPreset (5, 300);
    records.recordClip (5, 77);

    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        // The account asking; -1 stands for signed out.
        int user;
        bool usable;
    };

    // Absent keys are not read as clean or free, so an empty preset stays unusable. A preset
    // without a producer, asked for by user -1, makes sure that "no producer" never equals "signed
    // out". Asset id 77 with user 5 shows that a clip record is enough even when the preset has
    // none.
    const Case cases[] = {
        { "clean free, signed out", preset ({ { "dirty", false }, { "price", 0 } }), -1, true },
        { "dirty free", preset ({ { "dirty", true }, { "price", 0 } }), -1, false },
        { "no keys, signed out", preset ({}), -1, false },
        { "no keys, user 5", preset ({}), 5, false },
        { "clean Core", preset ({ { "dirty", false }, { "price", 5 }, { "pack", "Core" } }), -1, true },
        { "clean core (lower case)", preset ({ { "dirty", false }, { "price", 5 }, { "pack", "core" } }), -1, false },
        { "dirty, producer 42, user 42", preset ({ { "dirty", true } }, { { "producer_id", 42 } }), 42, true },
        { "dirty, producer 42, user 5", preset ({ { "dirty", true } }, { { "producer_id", 42 } }), 5, false },
        { "no producer, signed out", preset ({ { "dirty", true } }, { { "id", 3 } }), -1, false },
        { "owned flags in the file only",
          preset ({ { "dirty", false }, { "price", 5 }, { "owned", "1" }, { "id", 9 } }, { { "owned", "1" }, { "id", 8 } }),
          5, false },
        { "preset id in the records", preset ({ { "price", 5 }, { "id", 300 } }), 5, true },
        { "preset id recorded for another account", preset ({ { "price", 5 }, { "id", 300 } }), 6, false },
        { "asset id in the records", preset ({ { "price", 5 } }, { { "id", 77 } }), 5, true },
        { "invalid tree", juce::ValueTree(), -1, false },
    };

    // The case name is streamed out on failure, as the loop itself would not tell which row went
    // wrong.
    for (const auto& c : cases)
        EXPECT_EQ (isPresetUsable (c.tree, c.user, records), c.usable) << c.what;
}

// An account or item id of -1 is ignored when recording, while 0 is a real id: clip 0 must survive
// the round trip.
TEST (StoreRights, RecordsRefuseNoneIdsAndRoundTripThroughTheirTree)
{
    OwnershipRecords records;
    records.recordClip (-1, 4); // signed out owns nothing
    records.recordClip (5, -1); // "no id"
    records.recordPreset (5, 12);
    records.recordClip (5, 0);
    EXPECT_FALSE (records.ownsClip (-1, 4));
    EXPECT_FALSE (records.ownsClip (5, -1));

    OwnershipRecords copy;
    auto tree = records.toTree();
    // An unknown child type must be skipped on reading without spoiling the entries around it.
    tree.appendChild (juce::ValueTree ("junk"), nullptr);
    copy.fromTree (tree);
    EXPECT_TRUE (copy.ownsPreset (5, 12));
    EXPECT_TRUE (copy.ownsClip (5, 0));
    // 12 was recorded as a preset, so asking for clip 12 must fail.
    EXPECT_FALSE (copy.ownsClip (5, 12)) << "preset and clip ids are apart";
}

// The host has to match as a whole, ignoring letter case. One refused address merely begins with
// the right host, and another carries it as the user name before the "@", where the real host
// comes after it.
TEST (StoreRights, StoreDownloadsOnlyFromTheServiceHostsOverHttps)
{
    ServiceSettings::setWebServiceEndpoint ("https://store.example.org/api/");
    EXPECT_TRUE (StoreRights::isStoreDownloadAddress (juce::URL ("https://store.example.org/media/a.wav")));
    EXPECT_TRUE (StoreRights::isStoreDownloadAddress (juce::URL ("https://STORE.example.org/a.wav")));
    EXPECT_FALSE (StoreRights::isStoreDownloadAddress (juce::URL ("http://store.example.org/a.wav")));
    EXPECT_FALSE (StoreRights::isStoreDownloadAddress (juce::URL ("https://evil.example.com/a.wav")));
    EXPECT_FALSE (StoreRights::isStoreDownloadAddress (juce::URL ("https://store.example.org.evil.com/a.wav")));
    EXPECT_FALSE (StoreRights::isStoreDownloadAddress (juce::URL ("https://store.example.org@evil.com/a.wav")));
    // With the endpoint reset, the very address accepted first is refused, so the answer follows
    // the current setting. The reset also keeps the endpoint from reaching later tests.
    ServiceSettings::reset();
    EXPECT_FALSE (StoreRights::isStoreDownloadAddress (juce::URL ("https://store.example.org/a.wav")));
}

//==============================================================================
class Ownership : public StoreTest
{
protected:
    StoreProcessor p;
};

// Ownership flows one way, from the account's records to the asset. Writing it back would let a
// loaded file make its own claim permanent.
TEST_F (Ownership, RefreshCopiesARecordToTheAssetAndNeverBack)
{
    signIn();
    auto* library = shared->getLibraryManager();
    ASSERT_NE (library, nullptr);

    p.getAssetTree().setProperty ("id", 7, nullptr);
    EXPECT_FALSE (p.refreshOwnership()) << "neither the asset nor a record";
    EXPECT_FALSE (p.getAssetTree().hasProperty ("owned"));

    // the asset claims ownership on its own (a loaded state): the library's record stays unowned
    p.setAssetOwned (true);
    p.refreshOwnership();
    EXPECT_FALSE (library->isClipOwned (7));
    EXPECT_FALSE ((bool) library->getClip (7).getProperty ("owned", false));

    // Clears the asset's own claim, so the true result below can come only from the record.
    p.setAssetOwned (false);
    OwnershipRecords::getShared().recordClip (accountId, 7);
    EXPECT_TRUE (p.refreshOwnership());
    EXPECT_TRUE ((bool) p.getAssetTree().getProperty ("owned"));

    // The "owned" property set by the previous refresh is still on the asset; only the id is gone.
    p.getAssetTree().removeProperty ("id", nullptr);
    EXPECT_TRUE (p.refreshOwnership()) << "no asset id";
}

// A record is merged when its id equals the asset's, or when the asset has none yet. A record with
// no id or a different one changes nothing.
TEST_F (Ownership, MergeCopiesTheRecordOfTheSameAssetButNeverOwned)
{
    signIn();
    // Clean and free makes the content usable, so the later check also shows that being usable is
    // not turned into being owned.
    p.metaTree.setProperty ("dirty", false, nullptr);
    p.metaTree.setProperty ("price", 0, nullptr);
    ASSERT_TRUE (p.canUseCurrentContent());

    // A ValueTree is a handle to shared data, so this copy shows what the merge writes into the
    // processor's asset.
    auto asset = p.getAssetTree();
    asset.setProperty ("id", 9, nullptr);

    juce::ValueTree info ("response");
    info.setProperty ("id", 9, nullptr).setProperty ("owned", true, nullptr).setProperty ("title", "X", nullptr);
    p.mergeAssetInfo (info);
    EXPECT_EQ (asset["title"].toString(), "X");
    EXPECT_FALSE (asset.hasProperty ("owned")) << "neither the record's claim nor usable content grants it";

    // The asset is now 8 and the record 9, so neither the id nor the title "Y" may come through.
    asset.setProperty ("id", 8, nullptr);
    p.mergeAssetInfo (juce::ValueTree ("r").setProperty ("id", 9, nullptr).setProperty ("title", "Y", nullptr));
    EXPECT_EQ ((int) asset["id"], 8);
    EXPECT_EQ (asset["title"].toString(), "X");

    // An asset without an id takes over the id of the record.
    asset.removeProperty ("id", nullptr);
    p.mergeAssetInfo (juce::ValueTree ("r").setProperty ("id", 9, nullptr));
    EXPECT_EQ ((int) asset["id"], 9);

    p.mergeAssetInfo (juce::ValueTree ("r").setProperty ("title", "no id", nullptr));
    EXPECT_EQ (asset["title"].toString(), "X");
}

// The same record arrives twice, first under another account's email and then under the signed-in
// one. The account is read from the request, since the reply does not say whom it was for.
TEST_F (Ownership, OnlyTheServiceReplyForTheSignedInAccountRecordsAClip)
{
    signIn();
    p.getAssetTree().setProperty ("id", 9, nullptr);

    // the same record from someone else's request grants nothing
    store (*p.webClient, API_Adaptor::makeRequestUrl ("audioclip/get_audio_info/").withParameter ("email", "other@example.org"),
           R"({"id": 9, "owned": true})");
    p.handleWebReply();
    EXPECT_FALSE (p.getAssetTree().hasProperty ("owned"));

    store (*p.webClient, accountRequest ("audioclip/get_audio_info/"), R"({"id": 9, "owned": true, "title": "Drums"})");
    p.handleWebReply();
    EXPECT_TRUE ((bool) p.getAssetTree()["owned"]);
    EXPECT_EQ (p.getAssetTree()["title"].toString(), "Drums");
    // An accepted reply has to reach three places: the asset, the ownership records and the
    // library's clip.
    EXPECT_TRUE (OwnershipRecords::getShared().ownsClip (accountId, 9));
    EXPECT_TRUE (shared->getLibraryManager()->isClipOwned (9));
    EXPECT_TRUE ((bool) shared->getLibraryManager()->getClip (9)["owned"]);
    // Both replies are passed on to the list, even the one that granted nothing, and none is left
    // in the client.
    EXPECT_EQ (p.apiReplies.size(), 2);
    EXPECT_EQ (p.webClient->getNumReplies(), 0);
}

// The link in a record is data from outside, so it is checked before anything is fetched from it.
TEST_F (Ownership, AssetAudioIsFetchedOnlyFromTheStoreOverHttps)
{
    signIn();
    auto asset = p.getAssetTree();
    asset.setProperty ("id", 9, nullptr);

    auto record = [] (const char* link) {
        return juce::String (R"({"id": 9, "download_link": ")") + link + "\"}";
    };

    // Each link breaks one condition: the first has a foreign host over https, the second has the
    // store's host without https.
    for (const char* link : { "https://evil.example.com/media/a.wav", "http://store.example.org/media/a.wav" })
    {
        // Removed so that the link checked below must come from this round's reply.
        asset.removeProperty ("download_link", nullptr);
        store (*p.webClient, accountRequest ("audioclip/get_audio_info/"), record (link));
        p.handleWebReply();
        // The refused link is still merged into the asset; what is held back is the download.
        EXPECT_EQ (asset["download_link"].toString(), link);
        EXPECT_FALSE (p.webClient->isDownloading ({})) << link;
    }

    asset.removeProperty ("download_link", nullptr);
    transport->setReply ("a.wav", "RIFF");
    store (*p.webClient, accountRequest ("audioclip/get_audio_info/"), record ("https://store.example.org/media/a.wav"));
    p.handleWebReply();
    // The download is sent in the background, so the test pumps until the request has arrived
    // before counting.
    EXPECT_TRUE (pumpUntil ([&] { return transport->getRequestsTo ("a.wav").size() == 1; }));
    EXPECT_EQ (transport->getRequestsTo ("a.wav").size(), 1);
    EXPECT_EQ (transport->getRequestsTo ("evil.example.com").size(), 0);
}

TEST_F (Ownership, AReplyForAnAskedIdIsMergedOnce)
{
    // the queued request waits at the service, so only the injected reply arrives
    transport->holdRequestsTo ("audioclip/get_audio_info/");
    // The id is there just long enough to ask for it. Once it is removed, the reply can be matched
    // only through the remembered question, not through the current asset.
    p.getAssetTree().setProperty ("id", 9, nullptr);
    p.requestAssetInfo (false);
    p.getAssetTree().removeProperty ("id", nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return transport->getNumHeld() == 1; }));

    store (*p.webClient, accountRequest ("audioclip/get_audio_info/"), R"({"id": 9, "title": "Asked"})");
    p.handleWebReply();
    EXPECT_EQ (p.getAssetTree()["title"].toString(), "Asked");
    EXPECT_FALSE (p.takeAskedAssetId (9)) << "the asked id is forgotten";

    // Id 11 is neither the asset's id nor one that was asked for, so the title of the first reply
    // must stay.
    store (*p.webClient, accountRequest ("audioclip/get_audio_info/"), R"({"id": 11, "title": "Other"})");
    p.handleWebReply();
    EXPECT_EQ (p.getAssetTree()["title"].toString(), "Asked") << "neither current nor asked";
    // Lets the request held since the start go.
    transport->release();
}

//==============================================================================
class WebReplies : public StoreTest
{
protected:
    StoreProcessor p;
};

// Both rounds get the same reply, naming clip 7 and preset 300. The purchase path and the id in
// the request decide what is granted: a preset purchase brings its clip along, but a clip purchase
// does not bring the preset.
TEST_F (WebReplies, PresetPurchaseSetsBalanceAssetAndPresetClipPurchaseOnlyTheAsset)
{
    signIn();

    for (const char* path : { "presets/purchase/", "clips/purchase" })
    {
        // A new meta tree and empty records keep the second round from passing on what the first
        // one granted.
        p.metaTree = juce::ValueTree ("meta");
        p.metaTree.setProperty ("id", 300, nullptr).setProperty ("price", 5, nullptr).setProperty ("dirty", false, nullptr);
        p.getAssetTree().setProperty ("id", 7, nullptr);
        OwnershipRecords::getShared().clear();

        const bool presetPurchase = juce::String (path) == "presets/purchase/";
        const auto request = accountRequest (path, "user_email").withParameter (presetPurchase ? "preset_id" : "clip_id", presetPurchase ? "300" : "7");
        store (*p.webClient, request, R"({"balance": 120, "clip_id": 7, "preset_id": 300})");
        p.handleWebReply();

        EXPECT_EQ ((int) shared->userData["balance"], 120) << path;
        EXPECT_TRUE ((bool) p.getAssetTree()["owned"]) << path;
        EXPECT_EQ ((bool) p.metaTree.getProperty ("owned", false), presetPurchase) << path;
        EXPECT_EQ (OwnershipRecords::getShared().ownsPreset (accountId, 300), presetPurchase) << path;
        // After the clip purchase the priced preset is not owned, yet the content is usable
        // through the record for clip 7.
        EXPECT_TRUE (p.canUseCurrentContent()) << path;
    }
}

// The balance is taken over in all six cases, but ownership needs the id in the reply to equal the
// id in the request. An id on one side alone, or two different ids, record nothing.
TEST_F (WebReplies, APurchaseIsRecordedOnlyWhenTheReplyConfirmsTheAskedId)
{
    signIn();

    struct Case
    {
        const char* what;
        const char* path;
        const char* asked; // the request's id, nullptr for none
        const char* reply;
    };

    // In the second case the reply also names clip 7, which is the current asset. As the preset
    // ids 300 and 301 differ, the clip is not granted either.
    const Case cases[] = {
        { "preset reply without an id", "presets/purchase/", "300", R"({"balance": 1})" },
        { "preset reply confirming another id", "presets/purchase/", "300", R"({"balance": 1, "preset_id": 301, "clip_id": 7})" },
        { "preset request that asked for none", "presets/purchase/", nullptr, R"({"balance": 1, "preset_id": 300})" },
        { "clip reply confirming another clip", "clips/purchase", "7", R"({"balance": 1, "clip_id": 8})" },
        { "clip reply without the clip", "clips/purchase", "7", R"({"balance": 1})" },
        { "clip request that asked for none", "clips/purchase", nullptr, R"({"balance": 1, "clip_id": 7})" },
    };

    for (const auto& c : cases)
    {
        p.metaTree = juce::ValueTree ("meta");
        p.metaTree.setProperty ("id", 300, nullptr).setProperty ("price", 5, nullptr);
        p.getAssetTree().setProperty ("id", 7, nullptr);
        OwnershipRecords::getShared().clear();

        auto request = accountRequest (c.path, "user_email");
        // With no asked id the parameter is left out altogether, which is not the same as sending
        // an empty one.
        if (c.asked != nullptr)
            request = request.withParameter (juce::String (c.path) == "presets/purchase/" ? "preset_id" : "clip_id", c.asked);
        store (*p.webClient, request, c.reply);
        p.handleWebReply();

        EXPECT_EQ ((int) shared->userData["balance"], 1) << c.what;
        EXPECT_FALSE (p.metaTree.hasProperty ("owned")) << c.what;
        EXPECT_FALSE ((bool) p.getAssetTree()["owned"]) << c.what;
        EXPECT_FALSE (OwnershipRecords::getShared().ownsPreset (accountId, 300)) << c.what;
        EXPECT_FALSE (OwnershipRecords::getShared().ownsClip (accountId, 7)) << c.what;
        // Clip 8 is the one confirmed in the fourth case. It was not asked for, so it must not be
        // recorded any more than clip 7.
        EXPECT_FALSE (OwnershipRecords::getShared().ownsClip (accountId, 8)) << c.what;
        EXPECT_FALSE (p.canUseCurrentContent()) << c.what;
    }
}

// The "owned" flags are set on both trees as a loaded file might have them, and on a priced preset
// they open nothing until a confirmed purchase is recorded.
TEST_F (WebReplies, AFileClaimingOwnershipIsUsableOnlyOnceThePurchaseArrives)
{
    signIn();
    p.metaTree.setProperty ("id", 300, nullptr).setProperty ("price", 5, nullptr).setProperty ("owned", "1", nullptr);
    p.getAssetTree().setProperty ("owned", "1", nullptr);
    EXPECT_FALSE (p.canUseCurrentContent());

    store (*p.webClient, accountRequest ("presets/purchase/", "user_email").withParameter ("preset_id", "300"),
           R"({"balance": 3, "preset_id": 300})");
    p.handleWebReply();
    EXPECT_TRUE (p.canUseCurrentContent());

    // Signing out leaves the trees as they are, but the record no longer matches the current
    // account, so the content closes again.
    signOut();
    EXPECT_FALSE (p.canUseCurrentContent()) << "the record belongs to account 42";
}

TEST_F (WebReplies, OldRepliesArePurgedFirstWhenTenOrMoreAreHeld)
{
    // Fixes the time at 100000, which makes the ages exact: the first three replies are 10000 ms
    // old and the other nine 1000 ms.
    Clock::ScopedInjectedTime now (100000);

    for (int i = 0; i < 12; ++i)
    {
        // The extra parameter gives each reply a request of its own, so the twelve cannot be taken
        // for answers to one question.
        const auto url = API_Adaptor::makeRequestUrl ("presets/get_pack/").withParameter ("n", juce::String (i));
        appendRaw (*p.webClient, url, juce::ValueTree ("response").setProperty ("id", i, nullptr).setProperty ("name", "Pack" + juce::String (i), nullptr),
                   i < 3 ? 90000u : 99000u);
    }

    p.handleWebReply();
    // The three old replies go before any is handled, so 12 - 3 = 9 reach the list and Pack0 never
    // gets into the pack tree.
    EXPECT_EQ (p.apiReplies.size(), 9);
    EXPECT_EQ (p.packsTree.getNumChildren(), 9);
    EXPECT_FALSE (p.packsTree.getChildWithName ("Pack0").isValid());
    EXPECT_EQ ((int) p.packsTree.getChildWithName ("Pack11")["id"], 11);
    EXPECT_EQ (p.webClient->getNumReplies(), 0);
}

// The order of storing matters: the purchases with balances 10 and 20 are handled oldest first, so
// 20 remains. The empty preset record and the error reply lie around them to show that a bad reply
// does not end the pass.
TEST_F (WebReplies, OldestFirstBadRepliesAreDroppedAndThePassGoesOn)
{
    signIn();
    store (*p.webClient, accountRequest ("presets/get_preset/"), "{}");
    store (*p.webClient, accountRequest ("presets/purchase/", "user_email"), R"({"balance": 10})");
    store (*p.webClient, accountRequest ("audioclip/get_audio_info/"), R"({"error_message": "x", "id": 1, "owned": true})");
    store (*p.webClient, accountRequest ("clips/purchase"), R"({"balance": 20})");
    ASSERT_EQ (p.webClient->getNumReplies(), 4);

    // The request asked again is held, so its own reply cannot arrive before the count below.
    transport->holdRequestsTo ("presets/get_preset/");
    // This id is what the empty preset record must clear, so it has to be set before the pass.
    p.metaTree.setProperty ("id", 5, nullptr);
    p.handleWebReply();

    EXPECT_EQ ((int) shared->userData["balance"], 20) << "the newer purchase wins";
    EXPECT_FALSE (p.metaTree.hasProperty ("id")) << "an empty preset record drops the stale id";
    EXPECT_TRUE (pumpUntil ([&] { return transport->getNumHeld() == 1; })) << "asked again by name";
    EXPECT_EQ (transport->getRequestsTo ("presets/get_preset/").size(), 1);
    EXPECT_FALSE (OwnershipRecords::getShared().ownsClip (accountId, 1)) << "an error reply is only removed";
    EXPECT_EQ (p.webClient->getNumReplies(), 0);
    // Four replies went in and two are listed; dropped replies are not passed on.
    EXPECT_EQ (p.apiReplies.size(), 2);

    // the answer to the new question arrives and is handled in its own pass
    transport->release();
    // Both conditions are needed, since a finished request may have left a reply that is not yet
    // handled.
    EXPECT_TRUE (pumpUntil ([&] { return ! p.webClient->hasPendingRequests() && p.webClient->getNumReplies() == 0; }));
    EXPECT_EQ (p.apiReplies.size(), 2);
}

TEST_F (WebReplies, UserInfoNeverBringsAPasswordIntoTheAccountCache)
{
    // a user record never signs anyone in: the account's own "email" is what stays
    signIn();
    // The password is hidden in three places: as a property, as a nested property with a capital
    // letter, and below as the name of a child. Filtering only the top level or one spelling would
    // miss some of them.
    auto tree = juce::ValueTree ("response").setProperty ("email", accountEmail, nullptr).setProperty ("password", "hunter2", nullptr).setProperty ("id", accountId, nullptr);
    tree.appendChild (juce::ValueTree ("details").setProperty ("Password", "x", nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("password"), nullptr);
    // Puts the tree in as built, without going through JSON text, so the child types and names
    // stay exactly as set above.
    appendRaw (*p.webClient, accountRequest ("registration/get_user_info/"), tree, Clock::getMillisecondCounter());

    p.handleWebReply();
    EXPECT_EQ (shared->userData["email"].toString(), accountEmail);
    // Searching the whole XML text covers names and values at any depth and in any letter case.
    EXPECT_EQ (shared->userData.toXmlString().containsIgnoreCase ("password"), false);
    // The account data is shared, so whatever was taken over under "details" is removed. If there
    // is no such child, this does nothing.
    shared->userData.removeChild (shared->userData.getChildWithName ("details"), nullptr);
}

// The reply mixes identity fields, known profile fields and unknown ones. Name and headline are
// taken over, a different email and id are ignored, and the token and the nested "prefs" are left
// out.
TEST_F (WebReplies, UserInfoTakesOnlyAccountFieldsAndNeverChangesWhoIsSignedIn)
{
    signIn();
    store (*p.webClient, accountRequest ("registration/get_user_info/"),
           R"({"email": "other@example.org", "id": 999, "name": "N", "headline": "H", "token": "t", "prefs": {"x": 1}})");

    p.handleWebReply();
    EXPECT_EQ (shared->userData["email"].toString(), accountEmail);
    EXPECT_EQ ((int) shared->userData["id"], accountId);
    EXPECT_EQ (shared->userData["name"].toString(), "N");
    EXPECT_EQ (shared->userData["headline"].toString(), "H");
    EXPECT_FALSE (shared->userData.hasProperty ("token"));
    EXPECT_FALSE (shared->userData.getChildWithName ("prefs").isValid());
    // Takes the two accepted fields out of the shared account again, so that they do not show up
    // in another test.
    shared->userData.removeProperty ("name", nullptr);
    shared->userData.removeProperty ("headline", nullptr);
}

// A download reply is matched to the pending load by its file. Success loads the preset and
// failure just ends the waiting, so the pending name must not be left behind in either case.
TEST_F (WebReplies, FinishedAndFailedPresetDownloadsEndThePendingLoad)
{
    // a preset file where downloads of this processor land
    p.getMetaTree().setProperty ("name", "Lead", nullptr);
    ASSERT_TRUE (p.savePresetFile());
    const auto lead = juce::File (p.resolvePresetFile ("Lead"));
    ASSERT_TRUE (lead.existsAsFile());
    // Starts again with new trees after saving, so the preset is no longer the current one when
    // its download is reported.
    p.createMetaAndStateTrees();

    // Makes the reply a download would leave: a file address as the request, the full path as the
    // text, and status 1 for finished or -1 for failed.
    auto download = [&] (const juce::File& f, int status) {
        ApiReply r;
        r.request = juce::URL (f);
        r.text = f.getFullPathName();
        r.status = status;
        // The reply list belongs to the web client and is guarded by this lock, so adding to it
        // directly must take the lock as well.
        const juce::ScopedLock sl (p.webClient->replyLock);
        p.webClient->replies.add (r);
    };

    p.pendingPresetName = "Lead";
    // The hook count is compared with this starting value, so loads made during the setup do not
    // matter.
    const auto loadsBefore = p.hookCalls->loadPresetFile.load();
    download (lead, 1);
    p.handleWebReply();
    EXPECT_TRUE (p.pendingPresetName.isEmpty());
    EXPECT_EQ (p.hookCalls->loadPresetFile.load(), loadsBefore + 1);
    EXPECT_EQ (p.hookCalls->lastPresetFileRequested, "Lead");
    EXPECT_TRUE (p.presetsTree.getChildWithProperty ("name", "Lead").isValid()) << "indexed";
    EXPECT_EQ (p.downloads.size(), 1);

    p.pendingPresetName = "Bass";
    // No such file is created here, which fits a failed download: the name is cleared, but the
    // load count stays at one above the start.
    download (lead.getSiblingFile ("Bass.fx"), -1);
    p.handleWebReply();
    EXPECT_TRUE (p.pendingPresetName.isEmpty());
    EXPECT_EQ (p.hookCalls->loadPresetFile.load(), loadsBefore + 1) << "a failed download loads nothing";

    p.pendingPresetName = "X";
    // Finished with status 1 and with a matching base name, so the upper case extension is the
    // only reason for the pending load to stay.
    download (lead.getSiblingFile ("X.FX"), 1);
    p.handleWebReply();
    EXPECT_EQ (p.pendingPresetName, "X") << "only the exact extension .fx is a preset";
    // All three downloads are listed, including the failed one and the one that was not taken for
    // a preset.
    EXPECT_EQ (p.downloads.size(), 3);
}
