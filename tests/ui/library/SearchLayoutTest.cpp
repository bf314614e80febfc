/*
 * Tests the search page with a real library and a web client that talks to a test service. Results
 * come by two routes, a pass over the library's index on the page's search thread and web replies
 * merged on arrival, and both end in one results tree grouped into packs beside an "All" pack.
 * finishPass waits for the first route; settle waits for the second and then forgets the replies,
 * so an injected reply stands alone. The query lives in the client and is shared, so what a test
 * writes there shapes the page's next search.
 */
#include "framework/DataFolders.h"

#include "SearchPageTestSupport.h"

#include <atomic>

using namespace rivetta::test;

namespace
{
juce::ValueTree preset (std::initializer_list<std::pair<const char*, juce::var>> properties) { return record (properties, "preset"); }

// Records on which thread a tree's listeners are called.
struct ThreadCheckingListener : public juce::ValueTree::Listener
{
    // Counts instead of asserting, so the test can judge the totals once the passes are over.
    void note()
    {
        ++calls;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { note(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { note(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { note(); }
    void valueTreeRedirected (juce::ValueTree&) override { note(); }

    // Atomic because a callback on the search thread would otherwise race with the test's reads.
    std::atomic<int> calls { 0 }, offMessageThread { 0 };
};
} // namespace

TEST_F (SearchPageTest, LaysOutWideAndNarrow)
{
    // Declared before the page, here and in the other tests, because the page is given a pointer
    // to it and has to be destroyed first.
    BrowsedProcessor player ("Sample Player");
    SearchLayout page (&player);

    // Wide and low: the table takes the space right of the controls and stops 4 pixels short of
    // the edges (131 + 365 = 496, 4 + 192 = 196).
    page.setSize (500, 200);
    EXPECT_EQ (page.kindButton.getBounds(), juce::Rectangle<int> (34, 4, 45, 20));
    EXPECT_TRUE (page.kindButton.isVisible());
    EXPECT_EQ (page.searchBox.getBounds(), juce::Rectangle<int> (79, 4, 40, 20));
    EXPECT_EQ (page.table.getBounds(), juce::Rectangle<int> (131, 4, 365, 192));

    // Narrow and tall: the columns replace the table and fill the height below y 24 (24 + 676 =
    // 700). The search box is half the width, centred at (450 - 225) / 2 = 112 after truncation,
    // and the button follows 4 pixels after its end at 337.
    page.setSize (450, 700);
    EXPECT_EQ (page.searchBox.getBounds(), juce::Rectangle<int> (112, 0, 225, 20));
    EXPECT_EQ (page.kindButton.getBounds(), juce::Rectangle<int> (341, 0, 40, 20));
    EXPECT_EQ (page.columns.getBounds(), juce::Rectangle<int> (0, 24, 450, 676));
    EXPECT_FALSE (page.table.isVisible());
    EXPECT_TRUE (page.columns.isVisible());
    EXPECT_EQ (page.getName(), "search layout");
}

TEST_F (SearchPageTest, TheKindFollowsTheProcessorAndTheButtonSearchesAgain)
{
    {
        // This page lives in its own block so that it is gone before the second one starts
        // searching and cannot add requests to the counts below.
        BrowsedProcessor player ("Sample Player");
        SearchLayout page (&player);
        settle();
        EXPECT_TRUE (page.kindButton.isVisible());
        EXPECT_EQ (page.kindButton.getButtonText(), "Audio");
        EXPECT_EQ (page.kindButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff008080));
        EXPECT_EQ (client->currentQuery.searchType, 0);
        EXPECT_EQ (service.getRequestsTo ("audioclip/search_audio/").size(), 1);
        EXPECT_EQ (service.getRequestsTo ("presets/get_presets/").size(), 0);
    }

    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    settle();
    EXPECT_FALSE (page.kindButton.isVisible());
    EXPECT_EQ (page.kindButton.getButtonText(), "Presets");
    EXPECT_EQ (page.kindButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffff4500));
    // Building the page sends a search without a click, so the count starts at 1 and the click
    // below brings it to 2.
    auto sent = service.getRequestsTo ("presets/get_presets/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].field ("product_name"), "Gain");

    page.kindButton.triggerClick();
    // The click is posted. Without this pump, settle could find nothing pending and return before
    // the request is on its way.
    pumpMessages (20);
    settle();
    sent = service.getRequestsTo ("presets/get_presets/");
    EXPECT_EQ (sent.size(), 2);
    EXPECT_EQ (sent.getLast().field ("product_name"), "Gain");
    EXPECT_EQ (client->currentQuery.searchType, 2) << "the click keeps the kind";
    EXPECT_EQ (service.getRequestsTo ("audioclip/search_audio/").size(), 1);
}

TEST_F (SearchPageTest, TheSearchTextDrivesTheSharedQuery)
{
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    settle();
    const auto searches = [&] { return service.getRequestsTo ("presets/get_presets/"); };
    ASSERT_EQ (searches().size(), 1);

    // Values unlike the defaults, so that the reset by a new search text shows: page 4 becomes 1
    // and pack 9 becomes -1.
    client->currentQuery.page = 4;
    client->currentQuery.packId = 9;
    // The synchronous notification runs the page's text handler inside setText, so the query has
    // changed before settle starts waiting.
    page.searchBox.setText ("bass", juce::sendNotificationSync);
    settle();
    EXPECT_EQ (client->currentQuery.searchText, "bass");
    EXPECT_EQ (client->currentQuery.page, 1);
    EXPECT_EQ (client->currentQuery.packId, -1);
    ASSERT_EQ (searches().size(), 2);
    EXPECT_EQ (searches().getLast().field ("search"), "bass");

    // the word of the default text, in any case, clears the text and keeps page and pack
    client->currentQuery.page = 3;
    client->currentQuery.packId = 5;
    page.searchBox.setText ("SEARCH", juce::sendNotificationSync);
    settle();
    EXPECT_EQ (client->currentQuery.searchText, "");
    EXPECT_EQ (client->currentQuery.page, 3);
    EXPECT_EQ (client->currentQuery.packId, 5);
    ASSERT_EQ (searches().size(), 3);
    EXPECT_EQ (searches().getLast().field ("search"), "");

    // back to the default text while the query text is already empty: nothing is sent
    page.searchBox.setText ("search", juce::sendNotificationSync);
    settle();
    // The three are the opening search, "bass" and the cleared text.
    EXPECT_EQ (searches().size(), 3);

    // a double-click on a table row loads that preset; a row without a name loads nothing
    auto rows = page.table.getTree();
    // A ValueTree is a handle to shared data, so appending to rows changes the table's own tree.
    rows.appendChild (preset ({ { "name", "Lead" } }), nullptr);
    rows.appendChild (preset ({ { "id", 3 } }), nullptr);
    // Makes the table read its new row count, without which the rows selected below would not
    // exist for it.
    page.table.getTable().updateContent();
    for (int row : { 0, 1 })
    {
        page.table.getTable().selectRow (row);
        page.table.cellDoubleClicked (row, 1, mouseEvent (page.table, { 2.0f, 2.0f }, {}, 2));
        pumpMessages (20);
    }
    EXPECT_EQ (gain.loaded, juce::StringArray ({ "Lead" }));
}

TEST_F (SearchPageTest, TheLocalSearchGroupsMatchesByPack)
{
    const auto folder = userDataRoot().getChildFile ("mine");
    // Just the first of these is created; the second path is meant to lead nowhere.
    const auto existing = folder.getChildFile ("a.fx"), gone = folder.getChildFile ("gone.fx");
    ASSERT_TRUE (existing.create().wasOk());
    // For a file below the downloads folder the pack is named after its folder: "Kick ambient"
    // claims "Elsewhere" but is listed under "Drums". The "Keys" files lie outside that folder and
    // keep their stated pack.
    const auto drums = downloadsFolder().getChildFile ("Store Pack/Drums/k.fx");
    ASSERT_TRUE (drums.create().wasOk());

    auto index = library->getProductPresets ("Gain");
    // Each record stands for one case: a match in the name, a match in the pack name alone, no
    // match, no pack property, an empty pack that becomes "User", a pack taken from the path, two
    // records without ids, and a path to a missing file.
    index.appendChild (preset ({ { "name", "Dark Ambient Pad" }, { "pack", "Pads" }, { "id", 1 } }), nullptr);
    index.appendChild (preset ({ { "name", "Rain" }, { "pack", "Ambient Textures" }, { "id", 2 } }), nullptr);
    index.appendChild (preset ({ { "name", "Bass" }, { "pack", "Low" }, { "id", 3 } }), nullptr);
    index.appendChild (preset ({ { "name", "Loose ambient" }, { "id", 4 } }), nullptr);
    index.appendChild (preset ({ { "name", "Mine ambient" }, { "pack", "" }, { "id", 5 } }), nullptr);
    index.appendChild (preset ({ { "name", "Kick ambient" }, { "pack", "Elsewhere" }, { "id", 6 }, { "path", drums.getFullPathName() } }), nullptr);
    index.appendChild (preset ({ { "name", "Keys ambient 1" }, { "pack", "Keys" }, { "path", existing.getFullPathName() } }), nullptr);
    index.appendChild (preset ({ { "name", "Keys ambient 2" }, { "pack", "Keys" }, { "path", existing.getFullPathName() } }), nullptr);
    index.appendChild (preset ({ { "name", "Gone ambient" }, { "pack", "Lost" }, { "path", gone.getFullPathName() } }), nullptr);

    // Set before the page is built so that its opening pass already uses it. The capitals show
    // that case is ignored.
    client->currentQuery.searchText = "AMBIENT";
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);

    const auto results = page.results;
    EXPECT_EQ (packNames (results), juce::StringArray ({ "All", "Pads", "Ambient Textures", "User", "Drums", "Keys", "Lost" }));
    // Of nine records, "Bass" does not match and "Loose ambient" has no pack, which leaves seven.
    // Both "Keys" records are here, so "All" does not drop repeats the way a named pack does.
    EXPECT_EQ (entries (results, "All"),
               juce::StringArray ({ "Dark Ambient Pad", "Rain", "Mine ambient", "Kick ambient", "Keys ambient 1", "Keys ambient 2", "Gone ambient" }));
    // A named pack takes an id once. Neither record has an id, so the second counts as a repeat of
    // the first.
    EXPECT_EQ (entries (results, "Keys"), juce::StringArray ({ "Keys ambient 1" })) << "a missing id matches a missing id";
    EXPECT_EQ (entries (results, "User"), juce::StringArray ({ "Mine ambient" }));
    EXPECT_EQ (entries (results, "Drums"), juce::StringArray ({ "Kick ambient" }));
    EXPECT_EQ (entries (results, "Lost"), juce::StringArray ({ "Gone ambient" }));
    // The same -1 that a new search text puts into the query's packId.
    EXPECT_EQ ((int) packNode (results, "All")["id"], -1);

    // the entry whose file is gone was shown once and left the index; entries are copies
    EXPECT_FALSE (index.getChildWithProperty ("name", "Gone ambient").isValid());
    // Nine were added and one was removed. Records without a path, such as "Rain", are not taken
    // for missing files.
    EXPECT_EQ (index.getNumChildren(), 8);
    packNode (results, "Pads").getChildWithName ("presets").getChild (0).setProperty ("name", "changed", nullptr);
    EXPECT_TRUE (index.getChildWithProperty ("name", "Dark Ambient Pad").isValid());

    // an empty text lists every entry that has a pack, and never one without
    page.searchBox.setText ("search", juce::sendNotificationSync);
    // Returning to the default text starts nothing when the query text is already empty, so "x"
    // first gives it something to clear.
    page.searchBox.setText ("x", juce::sendNotificationSync);
    page.searchBox.setText ("search", juce::sendNotificationSync);
    finishPass (page);
    EXPECT_EQ (client->currentQuery.searchText, "");
    // The eight remaining records less "Loose ambient"; "Bass" now counts because an empty text
    // matches it.
    EXPECT_EQ (entries (page.results, "All").size(), 7);
    EXPECT_TRUE (entries (page.results, "Low").contains ("Bass"));
    EXPECT_FALSE (entries (page.results, "All").contains ("Loose ambient"));
}

TEST_F (SearchPageTest, TheSamplePlayerSearchesTheLibrarysSamples)
{
    // Samples are matched and listed by "title" where presets use "name".
    library->getSamples().appendChild (record ({ { "title", "Dusty Loop" }, { "pack", "Vinyl" }, { "id", 8 } }, "Sample"), nullptr);
    library->getSamples().appendChild (record ({ { "title", "Dusty Hat" }, { "id", 9 } }, "Sample"), nullptr);
    // A decoy: it matches the text and has a pack, but sits in the preset index, which this page
    // must not read for the Sample Player.
    library->getProductPresets ("Sample Player").appendChild (preset ({ { "name", "Dusty Preset" }, { "pack", "P" }, { "id", 10 } }), nullptr);

    client->currentQuery.searchText = "dusty";
    BrowsedProcessor player ("Sample Player");
    SearchLayout page (&player);
    finishPass (page);
    // The fixture's teardown empties the presets of "Gain" and the samples, not these, so they are
    // removed here.
    library->getProductPresets ("Sample Player").removeAllChildren (nullptr);

    EXPECT_EQ (packNames (page.results), juce::StringArray ({ "All", "Vinyl" }));
    EXPECT_EQ (entries (page.results, "All", "title"), juce::StringArray ({ "Dusty Loop" }));
}

TEST_F (SearchPageTest, ANewSearchStopsTheRunningPassWhoseResultsNeverAppear)
{
    auto index = library->getProductPresets ("Gain");
    for (int i = 0; i < 20000; ++i)
        index.appendChild (preset ({ { "name", "n" + juce::String (i) }, { "pack", "P" }, { "id", i + 1 } }), nullptr);

    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);
    ASSERT_EQ (entries (page.results, "All").size(), 20000);

    ThreadCheckingListener listener;
    // Added to the page's own member and not to a copy, because JUCE keeps listeners per ValueTree
    // object. Assigning a new tree to the member is then reported as a redirect. The first pass is
    // over, so its changes are not counted.
    page.results.addListener (&listener);

    // the next pass is held at its eleventh entry until it is asked to stop
    std::atomic<bool> holdOnce { true };
    std::atomic<int> visited { 0 };
    juce::WaitableEvent held;
    // Runs on the search thread once for each entry a pass visits. It is set while no pass is
    // running, so nothing reads it during the assignment.
    page.onPassEntry = [&] (int i) {
        ++visited;
        // exchange returns true a single time, so the second pass goes by index 10 without
        // stopping.
        if (i == 10 && holdOnce.exchange (false))
        {
            held.signal();
            // The pass stays here until the next search asks the thread to stop, so it cannot
            // finish early and spoil the count.
            while (! page.searchThread.threadShouldExit())
                juce::Thread::sleep (1);
        }
    };

    page.searchBox.setText ("x", juce::sendNotificationSync); // matches nothing
    // The new text may be set only once the pass is known to be held; a pass stopped earlier would
    // have visited fewer than 11 entries.
    ASSERT_TRUE (held.wait (10000));
    page.searchBox.setText ("n7", juce::sendNotificationSync);
    finishPass (page);

    // The held pass visits indexes 0 to 10, which is 11 calls, and the one for "n7" visits the
    // full 20000.
    EXPECT_EQ (visited.load(), 11 + 20000) << "the held pass ended at its next entry";
    const auto found = entries (page.results, "All");
    // "n7", then n70 to n79, n700 to n799 and n7000 to n7999, together 1111. A name such as "n17"
    // does not contain "n7".
    EXPECT_EQ (found.size(), 1 + 10 + 100 + 1000);
    for (const auto& name : found)
        EXPECT_TRUE (name.startsWith ("n7")) << name;

    // Without at least one call, the zero expected next would prove nothing.
    EXPECT_GT (listener.calls.load(), 0);
    EXPECT_EQ (listener.offMessageThread.load(), 0);
    // The listener is declared after the page and so destroyed before it; it must not stay
    // registered while the page is torn down.
    page.results.removeListener (&listener);
}

TEST_F (SearchPageTest, SearchRepliesMergeIntoPacksAndSetThePaging)
{
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);
    settle();

    // Record 2 names no pack and is filed under "User". The pagination values go into the shared
    // query, from which the next request is made.
    inject ("presets/get_presets/", R"({"presets":[{"id":1,"pack":"Drums"},{"id":2}],"pagination":{"page":2,"pages":5}})");
    EXPECT_EQ (packNames (page.results), juce::StringArray ({ "All", "Drums", "User" }));
    EXPECT_EQ (entries (page.results, "All", "id"), juce::StringArray ({ "1", "2" }));
    EXPECT_EQ (entries (page.results, "Drums", "id"), juce::StringArray ({ "1" }));
    EXPECT_EQ (entries (page.results, "User", "id"), juce::StringArray ({ "2" }));
    EXPECT_EQ (client->currentQuery.page, 2);
    EXPECT_EQ (client->currentQuery.pageCount, 5);

    // a text typed in another page reaches this page's box with the next search reply, silently
    client->currentQuery.searchText = "typed elsewhere";
    inject ("presets/get_presets/", R"({"presets":[]})");
    EXPECT_EQ (page.searchBox.getText(), "typed elsewhere");
    // The single request is the page's opening search.
    EXPECT_EQ (service.getRequestsTo ("presets/get_presets/").size(), 1) << "setting the box sends no search";
    client->currentQuery.searchText = {};

    // The empty reply above had no pagination and left the page at 2, so the next one asked for is
    // 3.
    client->requestNextPage();
    settle();
    ASSERT_EQ (service.getRequestsTo ("presets/get_presets/").size(), 2);
    EXPECT_EQ (service.getRequestsTo ("presets/get_presets/").getLast().field ("page"), "3");

    // a record already there is not added again; a newer unrelated reply does not hide the search reply
    client->injectReply (request ("presets/get_presets/"), R"({"presets":[{"id":1,"pack":"Drums"},{"id":3,"pack":"Drums"}]})");
    // Both replies go in before messages are pumped, which the inject helper would not allow, so
    // the page finds the search reply with a newer one behind it.
    client->injectReply (request ("registration/get_user_info/"), R"({"user_id":5,"name":"someone"})");
    pumpMessages (20);
    EXPECT_EQ (entries (page.results, "All", "id"), juce::StringArray ({ "1", "2", "3" }));
    EXPECT_EQ (entries (page.results, "Drums", "id"), juce::StringArray ({ "1", "3" }));

    // only "presets" when a reply carries both lists
    juce::ValueTree both ("response"), presets ("presets"), clips ("clips");
    presets.appendChild (preset ({ { "id", 40 }, { "pack", "Drums" } }), nullptr);
    clips.appendChild (preset ({ { "id", 41 }, { "pack", "Drums" } }), nullptr);
    both.appendChild (presets, nullptr);
    both.appendChild (clips, nullptr);
    // Called directly with a hand-built tree, so neither the client nor its stored replies take
    // part.
    page.mergeWebResults (both);
    EXPECT_EQ (entries (page.results, "Drums", "id"), juce::StringArray ({ "1", "3", "40" }));
}

TEST_F (SearchPageTest, APurchaseMarksItsRecordsOwnedOnce)
{
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);
    inject ("presets/get_presets/", R"({"presets":[{"id":17,"pack":"Drums"},{"id":18,"pack":"Drums"},{"id":19}]})");
    settle();
    ASSERT_EQ (entries (page.results, "All", "id"), juce::StringArray ({ "17", "18", "19" }));

    // Names the packs in which the record is marked. A record has separate nodes in "All" and in
    // its own pack, so a purchase has to mark both.
    const auto owned = [&] (int id) {
        juce::StringArray where;
        for (const auto& pack : page.results.getChildWithName ("packs"))
            for (const auto& entry : pack.getChildWithName ("presets"))
                if ((int) entry["id"] == id && (bool) entry["owned"])
                    where.add (pack["name"].toString());
        return where;
    };

    inject ("presets/purchase/", R"({"preset_id":17,"balance":3})");
    EXPECT_EQ (owned (17), juce::StringArray ({ "All", "Drums" }));
    settle();
    const auto lookUps = service.getRequestsTo ("presets/get_preset/");
    // A lower bound, since the rule under test is that the purchase leads to a look-up of 17 and
    // of no other id.
    ASSERT_GE (lookUps.size(), 1);
    for (const auto& sent : lookUps)
        EXPECT_EQ (sent.field ("preset_id"), "17");

    // the change messages that follow ask for nothing more
    inject ("registration/get_user_info/", "{}");
    inject ("presets/get_preset/", R"({"id":17})");
    settle();
    EXPECT_EQ (service.getRequestsTo ("presets/get_preset/").size(), lookUps.size());

    // a refusal and a purchase without an item mark nothing
    inject ("presets/purchase/", R"({"preset_id":18,"error_message":"Insufficient funds"})");
    // A clip_id of 0 counts as no item, even though the reply carries a balance and no error.
    inject ("clips/purchase", R"({"clip_id":0,"balance":2})");
    EXPECT_TRUE (owned (18).isEmpty());
    // "Already Owned" marks the record although it arrives as an error, unlike "Insufficient
    // funds" above. Record 19 has no pack, so its second node is under "User".
    inject ("clips/purchase", R"({"clip_id":19,"error_message":"Already Owned"})");
    EXPECT_EQ (owned (19), juce::StringArray ({ "All", "User" }));
    settle();
    EXPECT_GT (service.getRequestsTo ("presets/get_preset/").size(), lookUps.size()) << "19 is asked for";
}

TEST_F (SearchPageTest, OnlyThePagesOwnDownloadsReachTheProcessor)
{
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);
    settle();

    const auto mine = downloadsFolder().getChildFile ("API/Media/mine.fx");
    const auto artwork = downloadsFolder().getChildFile ("API/Media/art.png");
    const auto failed = downloadsFolder().getChildFile ("API/Media/failed.fx");
    // Registering a path is what makes a later download count as the page's own. The artwork is
    // left out on purpose.
    page.addOwnDownload (mine.getFullPathName());
    page.addOwnDownload (failed.getFullPathName());

    injectDownload (artwork);
    // This path is registered, so it is the failed status that keeps it from the processor.
    injectDownload (failed, true);
    EXPECT_TRUE (gain.downloads.isEmpty());
    EXPECT_EQ (repliesTo (juce::URL (artwork).toString (false)), 1) << "another consumer's download stays";

    injectDownload (mine);
    EXPECT_EQ (gain.downloads, juce::StringArray ({ mine.getFullPathName() }));
    // A download that was handed over is also taken out of the client's replies, while the
    // artwork's reply is left for whoever asked for it.
    EXPECT_EQ (repliesTo (juce::URL (mine).toString (false)), 0);

    // The first hand-over used up the registration, so the same file arriving again, or a bare
    // change message, does nothing.
    injectDownload (mine);
    client->sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (gain.downloads.size(), 1) << "handed over once";
}

TEST_F (SearchPageTest, PackRepliesRefreshTheirNodesAndPurchasesListTheirPresets)
{
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);
    inject ("presets/get_presets/", R"({"presets":[{"id":1,"pack":"Warm Keys"},{"id":2,"pack":"Vinyl"}]})");
    settle();
    ASSERT_EQ (packNames (page.results), juce::StringArray ({ "All", "Warm Keys", "Vinyl" }));

    // The name in the reply picks the node. Its properties are copied there, and the pack is
    // stored in the library under "Gain".
    inject ("presets/get_pack/", R"({"id":70,"name":"Warm Keys","price":2})");
    EXPECT_EQ ((int) packNode (page.results, "Warm Keys")["id"], 70);
    EXPECT_EQ ((int) packNode (page.results, "Warm Keys")["price"], 2);
    EXPECT_EQ ((int) library->getPackByName ("Gain", "Warm Keys")["id"], 70);

    // This reply carries the name as "pack_name" and is stored under "Sample Player", although the
    // page belongs to "Gain".
    inject ("pack/get_pack_info/", R"({"id":90,"pack_name":"Vinyl"})");
    EXPECT_EQ ((int) packNode (page.results, "Vinyl")["id"], 90);
    EXPECT_EQ ((int) library->getPackByName ("Sample Player", "Vinyl")["id"], 90);

    // a pack reply without its name is neither stored nor copied
    inject ("presets/get_pack/", R"({"id":71,"price":5})");
    EXPECT_EQ ((int) packNode (page.results, "Warm Keys")["price"], 2);

    // the account's purchases come back as presets
    client->enqueueRequest (request ("customer/get_purchases/"));
    // This request really goes to the test service and back, unlike the injected replies, hence
    // the long limit.
    EXPECT_TRUE (pumpUntil ([&] { return entries (page.results, "Leads").contains ("Bought Lead"); }, 10000));
    EXPECT_TRUE (entries (page.results, "All").contains ("Bought Lead"));
}

TEST_F (SearchPageTest, ABalanceOnThePickedResultMarksItAndItsRowOwned)
{
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);

    auto rows = page.table.getTree();
    auto row = preset ({ { "id", 5 }, { "name", "Paid" } });
    rows.appendChild (row, nullptr);
    page.table.getTable().updateContent();
    // Selects the matching row and puts a copy of the record into page.focused, where the test
    // picks it up.
    page.table.setFocusedItem (row, false);
    ASSERT_EQ (page.table.getTable().getSelectedRow (0), 0);

    auto picked = page.focused.getChild (0);
    ASSERT_TRUE (picked.isValid());
    EXPECT_NE (picked, row) << "the table keeps a copy";
    // The mark and the copy to the row happen inside this call, in the tree's change callbacks, so
    // no messages are pumped before checking.
    picked.setProperty ("balance", 12, nullptr);
    EXPECT_TRUE ((bool) picked["owned"]);
    EXPECT_TRUE ((bool) row["owned"]) << "the selected row of the same id takes the picked result's properties";
    EXPECT_EQ ((int) row["balance"], 12);

    // a row of another id is left alone
    auto other = preset ({ { "id", 6 } });
    rows.appendChild (other, nullptr);
    page.table.getTable().updateContent();
    page.table.getTable().selectRow (1);
    // The value has to differ from 12, because a ValueTree does not notify when a property is set
    // to what it already holds. Row 1 has id 6 and the picked result id 5, so nothing may be
    // copied.
    picked.setProperty ("balance", 13, nullptr);
    EXPECT_FALSE (other.hasProperty ("owned"));
    pumpMessages (20);
}

TEST_F (SearchPageTest, WithoutALibraryThePageSearchesNothingAndStillWorks)
{
    // The factory is shared by the whole test program, so it is put back once the page is gone;
    // the fixture's set-up gets its library through it.
    const auto saved = ScreenContext::getFactory();
    ScreenContext::setFactory ({});
    {
        BrowsedProcessor gain ("Gain");
        SearchLayout page (&gain);
        EXPECT_EQ (page.api, nullptr);
        page.searchBox.setText ("bass", juce::sendNotificationSync);
        page.kindButton.triggerClick();
        pumpMessages (20);
        EXPECT_FALSE (page.searchThread.isThreadRunning());
        // The "All" pack is there even when nothing can be searched.
        EXPECT_EQ (packNames (page.results), juce::StringArray ({ "All" }));
        page.mergeWebResults (juce::ValueTree ("response"));
    }
    ScreenContext::setFactory (saved);
    EXPECT_EQ (service.getRequestsTo ("presets/get_presets/").size(), 0);
}

TEST_F (SearchPageTest, AnEntryFetchedByThePagesColumnsReachesTheProcessor)
{
    // The length 9 is that of the text without its terminating zero.
    service.setFile ("media/row.fx", juce::MemoryBlock ("<Preset/>", 9));
    BrowsedProcessor gain ("Gain");
    SearchLayout page (&gain);
    finishPass (page);
    settle();

    const auto link = service.getAddress() + "media/row.fx";
    const auto local = API_Adaptor::downloadPathForUrl (juce::URL (link));
    ASSERT_TRUE (local.isNotEmpty());
    // A copy left from an earlier run would make the check for the file below pass without a
    // download.
    juce::File (local).deleteFile();

    // The test does not call addOwnDownload here, so the file reaches the processor only if
    // fetching through the columns registers it with the page.
    page.columns.fetchEntryMedia (preset ({ { "id", 3 }, { "name", "Row" }, { "download_link", link } }));
    ASSERT_TRUE (pumpUntil ([&] { return ! gain.downloads.isEmpty(); }, 10000));
    EXPECT_EQ (gain.downloads, juce::StringArray ({ local }));
    EXPECT_TRUE (juce::File (local).existsAsFile());
    juce::File (local).deleteFile();
}
