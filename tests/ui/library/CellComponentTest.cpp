/*
 * Checks how a table cell turns a row's properties into text, colour, a play square, a buy button
 * and a curator menu. Most tests build a CellComponent on its own over a row, act on it directly,
 * then read the row, the rendered image or the requests that reached the test service. The row is
 * a ValueTree, a shared reference, so what a cell writes shows in the test's own copy. The preview
 * tests use a separate fixture whose player reads remote media from memory.
 */
#include "framework/DataFolders.h"
#include "library/AudioPlayer.h"
#include "library/StoreRecords.h"
#include "ui/toolkit/StyleSheet.h"

#include "TableTestSupport.h"
#include "support/WavFixtures.h"

using namespace rivetta::test;

namespace
{
// Stops at the first match, so it tells that a colour occurs but not where or how often.
bool hasColour (const juce::Image& image, juce::Colour colour, int tolerance = 3)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (coloursMatch (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}
} // namespace

class CellTest : public TableTest
{
protected:
    juce::String textOf (juce::ValueTree row, const juce::String& column)
    {
        CellComponent cell (table, row, column);
        return cell.getCellText();
    }

    // Must stay above the table, which is built from it: members are initialised in the order they
    // are declared. Both refer to the same tree, so rows appended here later reach the table too.
    juce::ValueTree rows { "results" };
    ValueTreeTable table { rows };
};

TEST_F (CellTest, TextsAreFormattedByColumn)
{
    struct Case
    {
        juce::ValueTree row;
        const char* column;
        const char* text;
    };
    // Each row fixes a format or which property wins. Hours appear from 3600 seconds. Whole prices
    // have no decimals, others have two, and a price that is 0 or missing, or an owned flag of
    // YES, reads Owned. For the user column user_name goes before producer, and artist and
    // producer_name before username. For a group the subdir goes before the name, and the name
    // before the plain group. A bpm is cut, not rounded: 120.7 gives 120. An unknown column gives
    // a dash, but a missing name gives an empty text.
    const Case cases[] = {
        { record ({ { "length", 59 } }), "length", "00:59" },
        { record ({ { "length", 61 } }), "length", "01:01" },
        { record ({ { "length", 3600 } }), "length", "1:00:00" },
        { record ({ { "price", 2.5 } }), "price", "$2.50" },
        { record ({ { "price", 3 } }), "price", "$3" },
        { record ({ { "price", 0 } }), "price", "Owned" },
        { record ({ { "price", 0.5 } }), "price", "$0.50" },
        { record ({ { "name", "x" } }), "price", "Owned" },
        { record ({ { "price", 4 }, { "owned", "YES" } }), "price", "Owned" },
        { record ({ { "user_name", "kim" }, { "producer", "p" } }), "user", "Kim" },
        { record ({ { "artist", "a" }, { "username", "u" } }), "user", "A" },
        { record ({ { "producer_name", "pn" }, { "username", "u" } }), "user", "Pn" },
        { record ({ { "username", "u" } }), "user_name", "U" },
        { record ({ { "title", "kick loop" } }), "name", "Kick loop" },
        { record ({ { "id", 3 } }), "name", "" },
        { record ({ { "bpm", 120.7 } }), "bpm", "120" },
        { record ({ { "pack", "p" }, { "pack_name", "Drums" } }), "pack", "Drums" },
        { record ({ { "pack_subdir", "sub" } }), "pack", "Sub" },
        { record ({ { "group", "g" }, { "group_name", "gn" }, { "group_subdir", "gs" } }), "group", "Gs" },
        { record ({ { "group", "g" }, { "group_name", "gn" } }), "group", "Gn" },
        { record ({ { "name", "lead" } }), "name", "Lead" },
        { record ({ { "preset_name", "warm" } }), "preset", "Warm" },
        { record ({ { "other", 1 } }), "missing", "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.row, c.column), c.text) << c.column << " of " << c.row.toXmlString();

    // a child named like the column gives its first property
    auto withChild = record ({});
    withChild.appendChild (record ({ { "first", "inner" }, { "second", "x" } }, "asset"), nullptr);
    EXPECT_EQ (textOf (withChild, "asset"), "Inner");
}

TEST_F (CellTest, APathIsDrawnAsItsFolder)
{
    CellComponent cell (table, record ({ { "name", "/home/u/Kicks/k.wav" }, { "path", "/home/u/Kicks/k.wav" } }), "name");
    cell.setSize (200, 30);
    const auto shown = render (cell);

    // The reference cell holds the shortened text as its name and keeps the same path, so the two
    // cells differ only in how the text came about.
    CellComponent expected (table, record ({ { "name", "../Kicks" }, { "path", "/home/u/Kicks/k.wav" } }), "name");
    expected.setSize (200, 30);
    EXPECT_TRUE (rendersEqual (shown, render (expected)));
    // Looks to the right of the play square, so two renders without any text can't pass as equal.
    EXPECT_TRUE (hasInk (shown, { 30, 4, 100, 22 }));
}

TEST_F (CellTest, AWebRecordFoundInDownloadsGetsItsPathAndTurnsGreenYellow)
{
    const auto link = service.getAddress() + "media/a%20b.wav";
    const juce::File local (API_Adaptor::localPathForUrl (juce::URL (link)));
    ASSERT_EQ (local, downloadsFolder().getChildFile ("media/a b.wav"));
    ASSERT_TRUE (local.getParentDirectory().createDirectory());
    ASSERT_TRUE (local.replaceWithText ("x"));

    // The row starts without a path. By the end of the render the cell has found the downloaded
    // file and written its path into the row. The %20 in the link has to become a space for the
    // file to be found.
    auto row = record ({ { "name", "lead" }, { "download_link", link } });
    CellComponent cell (table, row, "user");
    cell.setSize (200, 30);
    const auto image = render (cell);
    EXPECT_EQ (row["path"].toString(), local.getFullPathName());
    EXPECT_TRUE (hasColour (image, juce::Colour (0xffadff2f))) << saveRender (image, "green-yellow").getFullPathName();

    // the source is now that path
    EXPECT_EQ (cell.getSourceText(), local.getFullPathName());
}

TEST_F (CellTest, ALinkLeadingOutOfDownloadsWritesNoPath)
{
    for (const auto& link : { service.getAddress() + "media/..%2F..%2Fx.wav", service.getAddress() + "%2E%2E/%2E%2E/x.wav" })
    {
        // Puts a file at each place the links could lead to, so a missing path can't be explained
        // by a missing file. Decoded, the first link climbs to the folder holding downloads and
        // the second one level higher. The third file stands where a climb held at the downloads
        // folder would end.
        for (const auto& outside : { downloadsFolder().getSiblingFile ("x.wav"), downloadsFolder().getParentDirectory().getSiblingFile ("x.wav"),
                                     downloadsFolder().getChildFile ("x.wav") })
            outside.replaceWithText ("x");

        auto row = record ({ { "name", "lead" }, { "download_link", link } });
        CellComponent cell (table, row, "user");
        cell.setSize (200, 30);
        render (cell);
        EXPECT_FALSE (row.hasProperty ("path")) << link << " -> " << row["path"].toString();
    }
}

TEST_F (CellTest, PlaySquaresOnlyForPlayableMediaInNameColumns)
{
    const juce::Rectangle<int> square { 7, 7, 30 - 14, 30 - 14 };
    const auto renderCell = [&] (juce::ValueTree row, const char* column) {
        CellComponent cell (table, row, column);
        cell.setSize (200, 30);
        return render (cell);
    };

    // The name is empty so that ink inside the square can come only from the play mark and not
    // from text. The second check shows that the column name may be Title with a capital.
    const auto wav = record ({ { "name", "" }, { "download_link", "https://store.example.org/a.wav" } });
    EXPECT_TRUE (hasInk (renderCell (wav, "name"), square));
    EXPECT_TRUE (hasInk (renderCell (wav, "Title"), square));

    const auto preset = record ({ { "name", "" }, { "download_link", "https://store.example.org/p/Lead.fx" } });
    const auto image = renderCell (preset, "name");
    EXPECT_FALSE (hasInk (image, square)) << saveRender (image, "fx").getFullPathName();
}

TEST_F (CellTest, RowsAlternateTheirShade)
{
    for (int i = 0; i < 4; ++i)
        rows.appendChild (record ({ { "name", "" } }), nullptr);
    table.setColumns ({ "name" });
    table.setBounds (0, 0, 300, 200);
    table.getTable().updateContent();
    // The table makes its row components from the message loop, so they need a moment before the
    // render.
    pumpMessages (20);

    const auto image = render (table);
    const auto base = table.findColour (StyleSheet::blendColourId);
    const auto rowHeight = table.getTable().getRowHeight();
    // The middle of the first row, below the header. Adding whole row heights moves to the same
    // spot in the next rows: the first and third are shaded, the second has the base colour.
    const auto y0 = table.getTable().getHeaderHeight() + 2 + rowHeight / 2;
    EXPECT_TRUE (colourAt (image, 60, y0, base.contrasting (0.1f)));
    EXPECT_TRUE (colourAt (image, 60, y0 + rowHeight, base));
    EXPECT_TRUE (colourAt (image, 60, y0 + 2 * rowHeight, base.contrasting (0.1f)));
}

TEST_F (CellTest, APresetBoughtInAPriceCellReadsOwnedAndHidesItsButton)
{
    signIn();
    juce::ValueTree parent ("presets");
    parent.setProperty ("searchtype", "presets", nullptr);
    auto row = record ({ { "id", 5 }, { "price", 3 }, { "name", "Lead" } });
    parent.appendChild (row, nullptr);

    CellComponent cell (table, row, "price");
    cell.setSize (120, 30);
    render (cell);
    EXPECT_TRUE (cell.getBuyButton().isVisible());
    EXPECT_EQ (cell.getCellText(), "$3");

    service.setReply ("presets/purchase/", 200, R"({"balance": 2})");
    // Called directly instead of through a click, and the request, the owned mark and the new text
    // are all there when it returns. The button's visibility is read after another render.
    cell.buttonClicked (&cell.getBuyButton());
    ASSERT_EQ (service.getRequestsTo ("presets/purchase/").size(), 1);
    EXPECT_EQ (service.getRequestsTo ("presets/purchase/")[0].field ("preset_id"), "5");
    EXPECT_TRUE (StoreRecords::isOwned (row));
    EXPECT_EQ (cell.getCellText(), "Owned");
    render (cell);
    EXPECT_FALSE (cell.getBuyButton().isVisible());

    // a price below 1 shows its text but no button; other columns have no button at all
    CellComponent cheap (table, record ({ { "price", 0.5 } }), "price");
    cheap.setSize (120, 30);
    render (cheap);
    EXPECT_FALSE (cheap.getBuyButton().isVisible());
    // The button object exists in every cell, but outside the price column it is not added to the
    // component.
    CellComponent name (table, row, "name");
    EXPECT_EQ (name.getBuyButton().getParentComponent(), nullptr);
}

TEST_F (CellTest, ACuratorsMenuListsThePacksDeleteAndTheRowsProperties)
{
    signInAsCurator (true);
    // The first pack has id 0, which must still give a usable menu id: pack entries are numbered
    // 1000 plus the pack's id, so Drums is 1000 and Keys 1003.
    service.setReply ("presets/list_packs/", 200, R"({"packs": [{"id": 0, "name": "Drums"}, {"id": 3, "name": "Keys"}]})");
    auto row = record ({ { "id", 42 }, { "name", "Lead" }, { "pack", "Drums" } });
    CellComponent cell (table, row, "name");
    cell.setSize (200, 30);

    const auto menu = cell.buildCuratorMenu();
    const auto asked = service.getRequestsTo ("presets/list_packs/");
    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0].fieldNames, juce::StringArray { "product" });
    EXPECT_EQ (asked[0].field ("product"), "Rivetta");

    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Packs");
    ASSERT_NE (items.getItem().subMenu, nullptr);
    {
        juce::PopupMenu::MenuItemIterator packs (*items.getItem().subMenu);
        ASSERT_TRUE (packs.next());
        EXPECT_EQ (packs.getItem().itemID, 1000);
        EXPECT_EQ (packs.getItem().text, "Drums");
        EXPECT_TRUE (packs.getItem().isTicked);
        ASSERT_TRUE (packs.next());
        EXPECT_EQ (packs.getItem().itemID, 1003);
        EXPECT_FALSE (packs.getItem().isTicked);
        EXPECT_FALSE (packs.next());
    }
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, 1);
    EXPECT_EQ (items.getItem().text, "Delete");
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSeparator);
    juce::StringArray properties;
    juce::Array<int> ids;
    // The rest are the row's properties in stored order, numbered from 2000. With 1 for Delete and
    // 1000 upwards for packs, the id alone tells handleCuratorMenuResult what was chosen.
    while (items.next())
    {
        properties.add (items.getItem().text);
        ids.add (items.getItem().itemID);
    }
    EXPECT_EQ (properties, juce::StringArray ({ "id: 42", "name: Lead", "pack: Drums" }));
    EXPECT_EQ (ids, juce::Array<int> ({ 2000, 2001, 2002 }));

    // a failed list gives an empty sub-menu
    service.setReply ("presets/list_packs/", 500, "<html>");
    const auto failed = cell.buildCuratorMenu();
    juce::PopupMenu::MenuItemIterator first (failed);
    ASSERT_TRUE (first.next());
    ASSERT_NE (first.getItem().subMenu, nullptr);
    EXPECT_EQ (first.getItem().subMenu->getNumItems(), 0);
}

TEST_F (CellTest, TheCuratorMenuDeletesAndAddsToPacksOnTheService)
{
    signInAsCurator (true);
    auto row = record ({ { "id", 42 }, { "name", "Lead" } });
    CellComponent cell (table, row, "name");

    // A status of 200 is not enough for a deletion. An error message in the reply is shown as a
    // notice, an empty reply gives a network notice, and in both cases the cell keeps its row.
    // Only the reply with success set to true makes the cell drop it.
    service.setReply ("presets/delete/", 200, R"({"error_message": "Not allowed"})");
    table.handleCuratorMenuResult (1, &cell);
    ASSERT_EQ (service.getRequestsTo ("presets/delete/").size(), 1);
    const auto sent = service.getRequestsTo ("presets/delete/")[0];
    EXPECT_EQ (sent.fieldNames, juce::StringArray ({ "id", "preset_name", "email" }));
    EXPECT_EQ (sent.fieldValues[0], "42");
    EXPECT_EQ (sent.fieldValues[1], "Lead");
    EXPECT_EQ (sent.fieldValues[2], secretEmail);
    // The notice arrives through the message loop, so it has to be waited for; the request itself
    // was already made.
    EXPECT_TRUE (pumpUntil ([&] { return notices.contains ("Not allowed"); }));
    EXPECT_EQ (cell.getRow(), row);

    service.setReply ("presets/delete/", 200, "");
    table.handleCuratorMenuResult (1, &cell);
    EXPECT_TRUE (pumpUntil ([&] { return notices.contains ("Network Error"); }));
    EXPECT_EQ (cell.getRow(), row);

    service.setReply ("presets/delete/", 200, R"({"success": true})");
    table.handleCuratorMenuResult (1, &cell);
    EXPECT_EQ (service.getRequestsTo ("presets/delete/").size(), 3);
    EXPECT_FALSE (cell.getRow().isValid());
    EXPECT_EQ (row.getParent(), juce::ValueTree()) << "the tree keeps what it had";

    // a row without a store id sends nothing and keeps its cell
    auto local = record ({ { "name", "Mine" } });
    CellComponent localCell (table, local, "name");
    table.handleCuratorMenuResult (1, &localCell);
    EXPECT_EQ (service.getRequestsTo ("presets/delete/").size(), 3);
    EXPECT_EQ (localCell.getRow(), local);

    // The deletion left the cell without a row, so it needs one again before a pack can be chosen.
    cell.setRow (row);
    table.handleCuratorMenuResult (1000, &cell);
    const auto added = service.getRequestsTo ("presets/add_preset_to_pack/");
    ASSERT_EQ (added.size(), 1);
    EXPECT_EQ (added[0].field ("preset_id"), "42");
    EXPECT_EQ (added[0].field ("pack_id"), "0");

    // A property entry, and 0 for a menu closed without a choice, send nothing. The total stays at
    // 4: three deletions and one addition to a pack.
    table.handleCuratorMenuResult (2001, &cell);
    table.handleCuratorMenuResult (0, &cell);
    EXPECT_EQ (service.getNumRequests(), 4);
}

TEST_F (CellTest, ARightClickOpensTheCuratorMenuOnlyForCurators)
{
    rows.appendChild (record ({ { "id", 42 }, { "name", "Lead" } }), nullptr);
    pumpMessages (20);
    CellComponent cell (table, rows.getChild (0), "user");
    cell.setSize (200, 30);
    const auto rightClick = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    signInAsCurator (false);
    cell.mouseDown (mouseEvent (cell, { 50.0f, 10.0f }, rightClick));
    // The right click selects and focuses the row for everyone. Building the curator menu asks for
    // the pack list, so the count of those requests tells whether the menu was opened.
    EXPECT_EQ (table.getTable().getSelectedRow (0), 0);
    EXPECT_TRUE (table.getFocusedItem().isEquivalentTo (rows.getChild (0)));
    EXPECT_EQ (service.getRequestsTo ("presets/list_packs/").size(), 0);

    signInAsCurator (true);
    cell.mouseDown (mouseEvent (cell, { 50.0f, 10.0f }, rightClick));
    EXPECT_EQ (service.getRequestsTo ("presets/list_packs/").size(), 1);
    // Closes the menu so that it doesn't stay open into later tests.
    juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
class CellPreviewTest : public JuceTest
{
protected:
    // Makes half a second of sine as WAV bytes by way of a temporary file, which can go once the
    // bytes are loaded. The player is prepared here because no audio device drives it in these
    // tests.
    void SetUp() override
    {
        JuceTest::SetUp();
        ensureStyleSheet();
        ServiceSettings::setWebServiceEndpoint ("https://service.rivetta.test/api/");
        const auto file = juce::File::createTempFile (".wav");
        writeSine (file, 0.5);
        file.loadFileAsData (bytes);
        file.deleteFile();
        player = shared->getAudioPlayer();
        ASSERT_NE (player, nullptr);
        player->prepareToPlay (512, 44100.0);
        // Replaces the network: whatever URL is asked for, the stream holds the same WAV bytes.
        // Passing true gives each stream its own copy, so it doesn't depend on the fixture's block
        // staying alive.
        player->setStreamOpener ([this] (const juce::URL&, int, const std::function<bool()>&) -> std::unique_ptr<juce::InputStream> {
            return std::make_unique<juce::MemoryInputStream> (bytes, true);
        });
    }

    void TearDown() override
    {
        // Playback stops before the opener is taken away. The opener captures this fixture, so it
        // must not stay in the player after the fixture is gone.
        player->stopPlaying();
        player->setStreamOpener (nullptr);
        ServiceSettings::reset();
        JuceTest::TearDown();
    }

    // Keeps the shared data alive for the whole test, since player is a plain pointer obtained
    // from it.
    std::shared_ptr<MySharedData> shared = getSharedData();
    AudioPlayer* player = nullptr;
    juce::MemoryBlock bytes;
};

TEST_F (CellPreviewTest, ThePlaySquareStartsThePreviewAndAnyClickInTheCellStopsIt)
{
    juce::ValueTree rows ("results");
    const juce::String source ("https://service.rivetta.test/media/clip_p.mp3?v=2");
    rows.appendChild (record ({ { "name", "clip" }, { "preview_link", source } }), nullptr);
    ValueTreeTable table (rows);
    CellComponent cell (table, rows.getChild (0), "name");
    cell.setSize (200, 30);
    ASSERT_EQ (cell.getPreviewSource(), source);

    // The cell is 30 high and its play square lies within the first 30 pixels, so x = 40 misses
    // it. The pause gives a wrongly started preview time to show up.
    cell.mouseDown (mouseEvent (cell, { 40.0f, 10.0f }));
    pumpMessages (100);
    EXPECT_FALSE (player->isPlaying()) << "right of the play square";

    cell.mouseDown (mouseEvent (cell, { 10.0f, 10.0f }));
    // A remote preview starts some time after the click, so the test waits. The source must be
    // kept whole, query included.
    ASSERT_TRUE (pumpUntil ([&] { return player->isPlaying(); }));
    EXPECT_EQ (player->getCurrentSource(), source);
    EXPECT_TRUE (cell.isPreviewPlaying());

    // while it plays, the square shows the blue stop mark
    const auto image = render (cell);
    EXPECT_TRUE (hasColour (image, juce::Colour (0xff0000ff), 40)) << saveRender (image, "stop").getFullPathName();

    // While a preview plays, x = 150 works as well as the square does. Stopping takes effect at
    // once and clears the player's source.
    cell.mouseDown (mouseEvent (cell, { 150.0f, 10.0f }));
    EXPECT_FALSE (player->isPlaying());
    EXPECT_FALSE (cell.isPreviewPlaying());
    EXPECT_EQ (player->getCurrentSource(), "");
}

TEST_F (CellPreviewTest, ALocalFilePreviewsAsAFile)
{
    const auto file = juce::File::createTempFile (".wav");
    writeSine (file, 0.5);
    juce::ValueTree rows ("results");
    rows.appendChild (record ({ { "title", "kick" }, { "path", file.getFullPathName() } }), nullptr);
    ValueTreeTable table (rows);
    CellComponent cell (table, rows.getChild (0), "title");
    cell.setSize (200, 30);

    cell.mouseDown (mouseEvent (cell, { 10.0f, 10.0f }));
    // Unlike a remote source, a local file is playing by the time mouseDown returns, so nothing is
    // pumped here. The second click on the square stops it, and the file is deleted after that.
    EXPECT_TRUE (player->isPlaying());
    EXPECT_EQ (player->getCurrentSource(), file.getFullPathName());
    EXPECT_TRUE (cell.isPreviewPlaying());
    cell.mouseDown (mouseEvent (cell, { 10.0f, 10.0f }));
    EXPECT_FALSE (player->isPlaying());
    file.deleteFile();
}
