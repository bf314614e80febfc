/*
 * Tests a pair of columns, the packs and the entries of the selected pack, that mirror a tree of
 * search results. The tests change the tree or hand mouse events straight to the columns, then
 * look at the tiles and rows, at the requests the test service got and at what the processor was
 * told to load. Additions to the tree show through posted messages, so the message loop is pumped
 * before the outcome is read, while redirecting the tree takes effect at once. Paging and the
 * "more" button depend on the client's current query, which several tests set by hand.
 */
#include "ResultColumnsTestSupport.h"

#include "library/StoreRecords.h"

using namespace rivetta::test;

namespace
{
class SearchColsTest : public ResultColumnsTest
{
protected:
    void SetUp() override
    {
        ResultColumnsTest::SetUp();
        cols = std::make_unique<SearchCols> (&processor);
        cols->results = results;
        // JUCE keeps listeners on the ValueTree object, not on the node it refers to. Listening on
        // this very member is what lets a plain assignment to results reach the columns as a
        // redirect.
        results.addListener (cols.get());
        cols->setSize (400, 100);
    }

    void TearDown() override
    {
        // results outlives the columns here, so they are unhooked before they are destroyed. The
        // base class is taken down last, in the reverse order of SetUp().
        results.removeListener (cols.get());
        cols = nullptr;
        ResultColumnsTest::TearDown();
    }

    // Appends a pack to the results' "packs" and lets the posted refresh run.
    juce::ValueTree addPack (juce::ValueTree pack)
    {
        auto packs = results.getOrCreateChildWithName ("packs", nullptr);
        packs.appendChild (pack, nullptr);
        pumpMessages (20);
        return pack;
    }

    // Trees compare equal only if they refer to the same node, so two packs with equal contents
    // aren't mixed up. A miss is reported as a failure and then falls back on the first tile, so
    // at least one tile must exist.
    SearchCols::PackColumn::PackItem& tileOf (const juce::ValueTree& pack)
    {
        for (auto* tile : cols->packColumn.items)
            if (tile->pack == pack)
                return *tile;
        ADD_FAILURE() << "no tile";
        return *cols->packColumn.items.getFirst();
    }

    void pressTile (const juce::ValueTree& pack)
    {
        auto& tile = tileOf (pack);
        // The event names the tile as its component and gives the position within it, while the
        // columns get the call, since they sort out what was pressed.
        cols->mouseDown (mouseEvent (tile, { 10.0f, 10.0f }));
    }

    SearchCols::PresetColumn::PresetItem& row (int i) { return *cols->presetColumn.items[i]; }

    void pressRow (int i, float x, juce::ModifierKeys mods = {})
    {
        cols->mouseDown (mouseEvent (row (i), { x, 10.0f }, mods));
    }

    void doubleClickRow (int i) { cols->mouseDoubleClick (mouseEvent (row (i), { 60.0f, 10.0f }, {}, 2)); }

    LoadRecordingProcessor processor;
    juce::ValueTree results { "results" };
    std::unique_ptr<SearchCols> cols;
};
} // namespace

TEST_F (SearchColsTest, TheColumnsFollowTheResultsTree)
{
    EXPECT_EQ (cols->getClient(), client);

    const auto first = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 3));
    ASSERT_EQ (cols->packColumn.items.size(), 1);
    // The first pack to arrive is selected without a press, which is why its entries show too.
    EXPECT_TRUE (cols->packColumn.selectedPack == first);
    ASSERT_EQ (cols->presetColumn.items.size(), 3);
    EXPECT_TRUE (cols->presetColumn.entries == first.getChildWithName ("presets"));

    // an entry of the selected pack shows at its place
    auto list = first.getChildWithName ("presets");
    list.appendChild (makeRecord ("preset", { { "name", "new" } }), nullptr);
    pumpMessages (20);
    ASSERT_EQ (cols->presetColumn.items.size(), 4);
    EXPECT_TRUE (row (3).entry == list.getChild (3));


    // one of another pack does not, but has its pack number mended from the library's record
    library->storePack (processor.getName(), makeRecord ("pack", { { "name", "Snares" }, { "id", 9 } }));
    const auto other = addPack (makePack ({ { "name", "Snares" } }, 0));
    EXPECT_EQ (cols->packColumn.items.size(), 2);
    const auto stray = makeRecord ("preset", { { "name", "snare" }, { "pack", "Snares" }, { "pack_id", 2 } });
    other.getChildWithName ("presets").appendChild (stray, nullptr);
    pumpMessages (20);
    EXPECT_EQ (cols->presetColumn.items.size(), 4);
    EXPECT_EQ ((int) stray.getProperty ("pack_id"), 9);

    // a "packs" list that arrives whole is shown too
    juce::ValueTree fresh ("results");
    juce::ValueTree packs ("packs");
    packs.appendChild (makePack ({ { "name", "Hats" } }, 2), nullptr);
    results = fresh;
    EXPECT_TRUE (cols->packColumn.items.isEmpty());
    // The tree reports one added child, the list, and nothing for the pack already in it, so the
    // columns have to read its contents themselves.
    results.appendChild (packs, nullptr);
    pumpMessages (20);
    EXPECT_EQ (cols->packColumn.items.size(), 1);
    EXPECT_EQ (cols->presetColumn.items.size(), 2);
}

TEST_F (SearchColsTest, EntriesArrivingBesideANewPackShowOnce)
{
    const auto first = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 1));
    auto list = first.getChildWithName ("presets");
    ASSERT_EQ (cols->presetColumn.items.size(), 1);

    // the refresh the new pack posts shows both entries before their own posted additions run
    list.appendChild (makeRecord ("preset", { { "name", "a" } }), nullptr);
    // Nothing is pumped between these three changes, so their updates are all waiting when the
    // first one runs.
    results.getChildWithName ("packs").appendChild (makePack ({ { "name", "Toms" } }, 0), nullptr);
    list.appendChild (makeRecord ("preset", { { "name", "b" } }), nullptr);
    pumpMessages (20);

    ASSERT_EQ (cols->presetColumn.items.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (row (i).entry == list.getChild (i)) << i;
}

TEST_F (SearchColsTest, RedirectingTheResultsEmptiesBothColumns)
{
    addPack (makePack ({ { "name", "Kicks" } }, 3));
    ASSERT_EQ (cols->packColumn.items.size(), 1);
    cols->presetColumn.setSelectedEntry (row (0).entry);

    juce::ValueTree other ("results");
    // No messages are pumped after this: the columns must be empty as soon as the assignment
    // returns.
    results = other;
    EXPECT_TRUE (cols->packColumn.items.isEmpty());
    EXPECT_FALSE (cols->packColumn.selectedPack.isValid());
    EXPECT_TRUE (cols->presetColumn.items.isEmpty());
    EXPECT_FALSE (cols->presetColumn.selectedEntry.isValid());
    EXPECT_EQ (cols->presetColumn.getNumChildComponents(), 0) << "the \"more\" button goes too";
    // The columns keep a handle of their own, which has to move to the new tree as well.
    EXPECT_TRUE (cols->results == other);
}

TEST_F (SearchColsTest, PressingAnEntrySelectsItAndItsPack)
{
    const auto first = addPack (makePack ({ { "name", "Kicks" } }, 2));
    const auto second = addPack (makePack ({ { "name", "Snares" } }, 2));
    pressTile (second);
    EXPECT_TRUE (cols->packColumn.selectedPack == second);
    ASSERT_EQ (cols->presetColumn.items.size(), 2);

    pressRow (1, 50.0f);
    EXPECT_TRUE (cols->presetColumn.selectedEntry == second.getChildWithName ("presets").getChild (1));
    EXPECT_TRUE (row (1).selected);
    EXPECT_TRUE (cols->packColumn.selectedPack == second);

    // an entry outside any pack marks no tile
    juce::ValueTree loose ("presets");
    loose.appendChild (makeRecord ("preset", { { "name", "loose" } }), nullptr);
    // This list has no pack above it, so the press finds nothing to select and must drop the
    // earlier selection as well.
    cols->presetColumn.setEntries (loose);
    pressRow (0, 50.0f);
    EXPECT_FALSE (cols->packColumn.selectedPack.isValid());
    for (auto* tile : cols->packColumn.items)
        EXPECT_FALSE (tile->selected);
    juce::ignoreUnused (first);
}

TEST_F (SearchColsTest, TheBuyZoneFetchesMissingMediaFirstAndBuysItOnceItIsThere)
{
    signInAs (false);
    settle();
    const auto link = mediaLink ("media/kick_p.mp3");
    service.setFile ("media/kick_p.mp3", juce::MemoryBlock ("ID3 preview", 11));
    auto pack = makePack ({ { "name", "Kicks" } }, 0, "clips");
    pack.getChildWithName ("clips").appendChild (makeRecord ("clip", { { "title", "kick" }, { "id", 7 }, { "preview_link", link } }), nullptr);
    // It has a "name" but no "title", which is what decides between the two kinds of purchase at
    // the end.
    auto preset = makeRecord ("preset", { { "name", "lead" }, { "id", 8 }, { "preview_link", mediaLink ("media/lead_p.mp3") } });
    pack.getChildWithName ("clips").appendChild (preset, nullptr);
    addPack (pack);
    ASSERT_EQ (cols->presetColumn.items.size(), 2);
    const auto w = (float) row (0).getWidth();
    const auto entry = row (0).entry;

    // The zone is x > width - 20, so a press at exactly width - 20 falls short and the one a pixel
    // further right is the first to count.
    pressRow (0, w - 20.0f);
    EXPECT_FALSE (client->hasPendingRequests()) << "x = W - 20 is outside the buy zone";

    pressRow (0, w - 19.0f);
    const juce::File local (API_Adaptor::localPathForUrl (juce::URL (link)));
    ASSERT_TRUE (pumpUntil ([&] { return local.existsAsFile(); }, 10000));
    settle();
    EXPECT_EQ (requestsTo ("clips/purchase"), 0) << "nothing is bought in the gesture that fetches";

    // The same press again; only the file that has arrived since makes the difference. The request
    // is read with no pumping in between, so the purchase has to be made during the press.
    pressRow (0, w - 19.0f);
    const auto bought = service.getRequestsTo ("clips/purchase");
    ASSERT_EQ (bought.size(), 1);
    EXPECT_TRUE (bought.getFirst().query.contains ("clip_id=7")) << bought.getFirst().query;
    EXPECT_TRUE ((bool) entry.getProperty ("owned")) << "the local copy is a preview";

    // a record without "title" is bought as a preset
    placeDownload (mediaLink ("media/lead_p.mp3"));
    pressRow (1, w - 1.0f);
    const auto presetBought = service.getRequestsTo ("presets/purchase/");
    ASSERT_EQ (presetBought.size(), 1);
    EXPECT_EQ (presetBought.getFirst().field ("preset_id"), "8");
}

TEST_F (SearchColsTest, AFailedPurchaseLeavesTheEntryAsItWas)
{
    settle();
    const auto link = mediaLink ("media/hat_p.mp3");
    // With the preview in place the press goes straight to buying, so that a refused purchase is
    // what gets tested and not a fetch.
    placeDownload (link);
    auto pack = makePack ({ { "name", "Hats" } }, 0, "clips");
    pack.getChildWithName ("clips").appendChild (makeRecord ("clip", { { "title", "hat" }, { "id", 3 }, { "preview_link", link } }), nullptr);
    addPack (pack);

    // nobody is signed in
    pressRow (0, (float) row (0).getWidth() - 1.0f);
    pumpMessages (20);
    EXPECT_TRUE (notices.contains ("Not Logged In!")) << notices.joinIntoString ("|");
    EXPECT_FALSE (row (0).entry.hasProperty ("owned"));
}

TEST_F (SearchColsTest, DoubleClicksLoadPresetsByNameAndMediaByFile)
{
    settle();
    const auto link = mediaLink ("media/loop.wav");
    service.setFile ("media/loop.wav", juce::MemoryBlock ("RIFF", 4));
    auto pack = makePack ({ { "name", "Loops" } }, 0, "clips");
    // Both a name and a file link are given, so that either way of loading has what it needs and
    // only searchType decides.
    pack.getChildWithName ("clips").appendChild (makeRecord ("clip", { { "title", "loop" }, { "name", "loop preset" }, { "download_link", link } }), nullptr);
    addPack (pack);

    client->currentQuery.searchType = 2;
    doubleClickRow (0);
    EXPECT_EQ (processor.presetsLoaded, juce::StringArray { "loop preset" });
    EXPECT_TRUE (processor.mediaLoaded.isEmpty());

    client->currentQuery.searchType = 0;
    doubleClickRow (0);
    EXPECT_TRUE (processor.mediaLoaded.isEmpty()) << "missing media is fetched, not loaded";
    const juce::File local (API_Adaptor::localPathForUrl (juce::URL (link)));
    ASSERT_TRUE (pumpUntil ([&] { return local.existsAsFile(); }, 10000));

    doubleClickRow (0);
    EXPECT_EQ (processor.mediaLoaded, juce::StringArray { local.getFullPathName() });
    EXPECT_EQ (processor.presetsLoaded.size(), 1);
}

TEST_F (SearchColsTest, ScrollingToTheEndAsksForOneNextPage)
{
    const auto pack = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 20));
    settle();
    ASSERT_TRUE (cols->presetViewport.getVerticalScrollBar().isVisible());

    auto& q = client->currentQuery;
    q.searchType = 2;
    q.page = 1;
    q.pageCount = 3;
    // The query starts without the pack's number and takes over the selected pack's 5 when the
    // page is asked for.
    q.packId = -1;

    // the page request is held at the service, so it is still running when the list is scrolled again
    service.setFault ("presets/get_presets/", StandInService::Fault::stall);
    // Far past the end on purpose: the viewport limits the position to the last one that fits.
    cols->presetViewport.setViewPosition (0, 100000);
    pumpMessages (20);
    EXPECT_EQ (client->currentQuery.page, 2);
    EXPECT_EQ (client->currentQuery.packId, 5);
    ASSERT_TRUE (pumpUntil ([this] { return service.getNumStalled() == 1; }));

    // Going back to the top first matters, because setting the position the view already has would
    // be no scroll at all.
    cols->presetViewport.setViewPosition (0, 0);
    pumpMessages (20);
    cols->presetViewport.setViewPosition (0, 100000);
    pumpMessages (20);
    EXPECT_EQ (client->currentQuery.page, 2) << "nothing more is asked while a request runs";

    // The fault is lifted before the held request is released, so that the next page request isn't
    // stalled as well.
    service.setFault ("presets/get_presets/", StandInService::Fault::none);
    service.release();
    settle();

    // once it has come back, the end of the list asks again
    cols->presetViewport.setViewPosition (0, 0);
    pumpMessages (20);
    cols->presetViewport.setViewPosition (0, 100000);
    pumpMessages (20);
    EXPECT_EQ (client->currentQuery.page, 3);
    juce::ignoreUnused (pack);
}

TEST_F (SearchColsTest, TheNextPageNeedsTheEndInReachALongListAndAnIdleClient)
{
    // A page is asked for when at most 15 remain below the visible part: 200 - 185 = 15 asks, 200
    // - 184 = 16 does not. The list must also be longer than 30, so 31 passes and 30 fails even
    // with its end in view, and the client must be idle.
    const struct
    {
        double total, visibleEnd;
        bool idle, asks;
    } cases[] = {
        { 200, 185, true, true },
        { 200, 184, true, false },
        { 200, 200, false, false },
        { 31, 16, true, true },
        { 30, 30, true, false },
        { 0, 0, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SearchCols::asksForNextPage (c.total, c.visibleEnd, c.idle), c.asks) << c.total << " " << c.visibleEnd;
}

TEST_F (SearchColsTest, MoreShowsWhenThePackOrTheSearchHasMoreToGive)
{
    const auto pack = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 20));
    settle();
    auto& q = client->currentQuery;
    auto& more = cols->presetColumn.moreButton;

    // q is a reference, so this resets the client's own query, and each press below judges the
    // button anew from the values just set.
    q = {};
    q.packId = -1;
    pressTile (pack);
    EXPECT_TRUE (more.isVisible()) << "the pack's own contents are not shown yet";

    q.packId = 5;
    q.page = 1;
    q.pageCount = 3;
    pressTile (pack);
    ASSERT_TRUE (cols->presetViewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (more.isVisible()) << "a list long enough to scroll pages by scrolling";

    q.searchText = "x";
    pressTile (pack);
    EXPECT_TRUE (more.isVisible());

    q.page = 3;
    pressTile (pack);
    EXPECT_FALSE (more.isVisible()) << "no pages left";
}

TEST_F (SearchColsTest, MoreLoadsTheSelectedPackOrTheNextPage)
{
    const auto pack = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 2));
    settle();
    auto& q = client->currentQuery;

    // another pack's search: the selected pack's contents from page 1
    q = {};
    q.packId = -1;
    q.searchType = 2;
    const auto before = requestsTo ("presets/get_presets/");
    cols->moreClicked();
    EXPECT_EQ (client->currentQuery.packId, 5);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("presets/get_presets/") == before + 1; }));
    EXPECT_EQ (service.getRequestsTo ("presets/get_presets/").getLast().field ("pack_id"), "5");
    settle();

    // the pack's own list: its next page
    q.page = 1;
    // The first click left packId at 5, which matches the selected pack, so this one turns page 1
    // of 2 into page 2.
    q.pageCount = 2;
    cols->moreClicked();
    EXPECT_EQ (client->currentQuery.page, 2);
    juce::ignoreUnused (pack);
}

TEST_F (SearchColsTest, PressesOnTileButtonsLeaveTheSelectionAlone)
{
    const auto first = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 1));
    const auto second = addPack (makePack ({ { "name", "Snares" }, { "id", 6 } }, 1));
    ASSERT_TRUE (cols->packColumn.selectedPack == first);
    auto& tile = tileOf (second);
    // The event's component is the button inside the tile. Such a press belongs to the button, so
    // the columns must not take it for one on the tile around it.
    cols->mouseDown (mouseEvent (tile.viewButton, { 2.0f, 2.0f }));
    EXPECT_TRUE (cols->packColumn.selectedPack == first);
}

TEST_F (SearchColsTest, ACuratorSeesATreesPropertiesAsAReadOnlyMenu)
{
    auto pack = makeRecord ("pack", { { "name", "Kicks" }, { "id", 5 } });
    pack.appendChild (makeRecord ("presets", { { "count", 2 } }), nullptr);
    const auto menu = SearchCols::makeTreePropertiesMenu (pack);

    juce::StringArray texts;
    juce::PopupMenu::MenuItemIterator items (menu);
    while (items.next())
    {
        const auto& item = items.getItem();
        texts.add (item.text);
        // A row with a submenu passes here whatever its id; the others must have -1. PopupMenu
        // reserves 0 for a menu closed without a choice.
        EXPECT_EQ (item.itemID, item.subMenu != nullptr ? item.itemID : -1);
        EXPECT_TRUE (item.isEnabled);
        if (item.subMenu != nullptr)
        {
            juce::PopupMenu::MenuItemIterator sub (*item.subMenu);
            ASSERT_TRUE (sub.next());
            EXPECT_EQ (sub.getItem().text, "count : 2");
            EXPECT_EQ (sub.getItem().itemID, -1);
        }
    }
    EXPECT_EQ (texts, (juce::StringArray { "presets", "name : Kicks", "id : 5" }));
}

TEST_F (SearchColsTest, ARightPressOnATileOpensThePropertiesMenuOnlyForACurator)
{
    const auto first = addPack (makePack ({ { "name", "Kicks" }, { "id", 5 } }, 1));
    const auto second = addPack (makePack ({ { "name", "Snares" }, { "id", 6 } }, 2));
    auto* modal = juce::ModalComponentManager::getInstance();
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    // false signs in an ordinary user and true, further down, a curator; the same right press is
    // then tried as both.
    signInAs (false);
    cols->mouseDown (mouseEvent (tileOf (second), { 10.0f, 10.0f }, right));
    pumpMessages (20);
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    EXPECT_TRUE (cols->packColumn.selectedPack == second) << "a right press selects like a left one";

    signInAs (true);
    cols->mouseDown (mouseEvent (tileOf (first), { 10.0f, 10.0f }, right));
    // the menu is modal as soon as it shows; read before pumping, as a menu closes when another
    // program's window on the shared test display takes the focus
    EXPECT_GT (modal->getNumModalComponents(), 0);
    EXPECT_TRUE (cols->packColumn.selectedPack == first);
    EXPECT_EQ (cols->presetColumn.items.size(), 1) << "the entry list is updated first";
    // Closing the menu here and letting that run keeps it from staying modal into the next test.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
}

TEST_F (SearchColsTest, AChangedPackFetchesItsArtworkAgain)
{
    settle();
    service.setFile ("media/cover.png", juce::MemoryBlock ("png", 3));
    const auto pack = addPack (makePack ({ { "name", "Kicks" } }, 1));
    auto& tile = tileOf (pack);
    tile.artworkPath = "/somewhere/old.png";

    // pack is const, so the property is set through a second handle on the same node.
    auto changed = pack;
    changed.setProperty ("image_link", mediaLink ("media/cover.png"), nullptr);
    // The old path must be gone during the change itself; the new picture is fetched later, hence
    // the pumping on the next line.
    EXPECT_TRUE (tile.artworkPath.isEmpty());
    EXPECT_TRUE (pumpUntil ([this] { return requestsTo ("media/cover.png") == 1; }));
}

TEST_F (SearchColsTest, APostedUpdateForColumnsThatAreGoneDoesNothing)
{
    auto packs = results.getOrCreateChildWithName ("packs", nullptr);
    // Appended directly, because addPack() pumps and would run the updates while the columns still
    // exist.
    packs.appendChild (makePack ({ { "name", "Kicks" } }, 1), nullptr);
    packs.getChild (0).getChildWithName ("presets").appendChild (makeRecord ("preset", { { "name", "late" } }), nullptr);
    results.removeListener (cols.get());
    cols = nullptr;
    pumpMessages (30);
    // Reaching this line is the test: an update that still used the deleted columns would touch
    // freed memory during the pumping above.
    SUCCEED();
}
