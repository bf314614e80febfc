#include "library/LibraryManager.h"

#include "support/RepaintCounter.h"
#include "TableTestSupport.h"

#include <thread>

using namespace rivetta::test;

namespace
{
// Rounds up to whole pixels. The width depends on the default font of the machine, so expected
// column widths are computed from it and not written as constants.
int textWidth (const juce::String& text) { return (int) std::ceil (juce::Font().getStringWidthFloat (text)); }

// Gives the values of one property in the present child order. The table sorts the tree itself, so
// this is also the order its rows have.
juce::StringArray columnOrder (const juce::ValueTree& rows, const char* key)
{
    juce::StringArray order;
    for (const auto& row : rows)
        order.add (row[key].toString());
    return order;
}
} // namespace

TEST_F (TableTest, SetColumnsTitlesAndSizesColumnsByTheirNames)
{
    // Without rows the constructor makes no columns, so those counted below come from setColumns
    // alone.
    juce::ValueTree rows ("results");
    ValueTreeTable t (rows);
    t.setColumns ({ "name", "user_name" });
    auto& header = t.getTable().getHeader();

    ASSERT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getColumnName (1), "name");
    // The part from the underscore on is left off the title, and sorting by this column later goes
    // by the property "user".
    EXPECT_EQ (header.getColumnName (2), "user");

    // "name" has the base 85, "user_name" its text width + 8; at least 1.5 x the text width; +10 is
    // the minimum; then 120 and 65 asked for, kept within [minimum, 250]
    const auto nameT = textWidth ("name"), userT = textWidth ("user_name");
    // With a text width of 30, 1.5 x 30 = 45 lies below 85, so the minimum is 85 + 10 = 95 and the
    // 120 asked for stands.
    const auto nameW = (85 < (int) (1.5 * nameT) ? (int) (1.5 * nameT) : 85) + 10;
    const auto userBase = userT + 8;
    // With a text width of 60 the base is 68, but 1.5 x 60 = 90 is more, so the minimum is 90 + 10
    // = 100 and the 65 asked for is raised to 100. The cap of 200 applies to the base alone, not
    // to the 1.5 x width.
    const auto userW = (userBase < (int) (1.5 * userT) ? (int) (1.5 * userT) : juce::jmin (200, userBase)) + 10;
    EXPECT_EQ (header.getColumnWidth (1), juce::jlimit (nameW, 250, 120));
    EXPECT_EQ (header.getColumnWidth (2), juce::jlimit (userW, 250, 65));
    EXPECT_GT (header.getColumnWidth (2), 65) << "the minimum of \"user_name\" lies above 65";

    // An empty list takes the columns away again, both from the header and from the table's own
    // record of them.
    t.setColumns ({});
    EXPECT_EQ (header.getNumColumns (false), 0);
    EXPECT_TRUE (t.getColumns().isEmpty());
}

TEST_F (TableTest, AnEmptyTableTakesItsColumnsFromTheFirstRowAddedLastPropertyFirst)
{
    juce::ValueTree rows ("results");
    ValueTreeTable t (rows);
    auto& header = t.getTable().getHeader();
    EXPECT_EQ (header.getNumColumns (false), 0);

    // Both rows go in before the message loop runs, so the late column setup must still look at
    // the first row and not at the newest one.
    rows.appendChild (record ({ { "a", "1" }, { "b", "2" }, { "c", "3" } }), nullptr);
    rows.appendChild (record ({ { "x", "9" } }), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return header.getNumColumns (false) == 3; }));

    for (int index = 0; index < 3; ++index)
    {
        // Ids follow the property order of the row (a = 1, b = 2, c = 3), while the positions run
        // backwards: position 0 has id 3 and the title "c".
        const auto id = header.getColumnIdOfIndex (index, false);
        EXPECT_EQ (id, 3 - index);
        EXPECT_EQ (header.getColumnName (id), juce::String::charToString ((juce::juce_wchar) ('c' - index)));
    }

    rows.appendChild (record ({ { "y", "8" }, { "z", "7" } }), nullptr);
    pumpMessages (20);
    EXPECT_EQ (header.getNumColumns (false), 3) << "later rows change nothing";
}

TEST_F (TableTest, ATableOverRowsHasWideColumnsAndComesOutSortedBackwardsByColumnOne)
{
    juce::ValueTree rows ("results");
    for (auto* name : { "b", "a", "c" })
        rows.appendChild (record ({ { "name", name }, { "title_text", "t" } }), nullptr);

    // The rows exist before the table does, so the constructor makes the columns at once and asks
    // for a sort that arrives later.
    ValueTreeTable t (rows);
    auto& header = t.getTable().getHeader();
    ASSERT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getColumnName (2), "title_text") << "the constructor keeps whole names";
    EXPECT_EQ (header.getColumnWidth (1), 150);
    // Widths are held within 150 to 300: 100 comes back as 150, and 400 as 300.
    header.setColumnWidth (1, 100);
    EXPECT_EQ (header.getColumnWidth (1), 150);
    header.setColumnWidth (1, 400);
    EXPECT_EQ (header.getColumnWidth (1), 300);

    // The rows went in as b, a, c and nobody clicked a header, so this order can come only from
    // the constructor's own request.
    ASSERT_TRUE (pumpUntil ([&] { return columnOrder (rows, "name") == juce::StringArray { "c", "b", "a" }; }));
}

TEST_F (TableTest, SortingByColumnTitlesFlipsOnTheSameColumnOnly)
{
    // The values tell the candidate rules apart. Sorting by "user_name" would give Bob, kim, Lee,
    // ann, unlike sorting by "user". A case-sensitive order would put Bob before ann, and a plain
    // text order would put "Gamma 10" before "Gamma 9".
    juce::ValueTree rows ("results");
    rows.appendChild (record ({ { "name", "Beta" }, { "user", "kim" }, { "user_name", "x" } }), nullptr);
    rows.appendChild (record ({ { "name", "alpha" }, { "user", "Lee" }, { "user_name", "y" } }), nullptr);
    rows.appendChild (record ({ { "name", "Gamma 10" }, { "user", "ann" }, { "user_name", "z" } }), nullptr);
    rows.appendChild (record ({ { "name", "Gamma 9" }, { "user", "Bob" }, { "user_name", "w" } }), nullptr);

    ValueTreeTable t (rows);
    t.setColumns ({ "name", "user_name" });
    pumpMessages (20); // the constructor's request arrives for a column that is gone

    // The flag passed in does not set the direction: false gives a forward order here.
    t.sortOrderChanged (2, false);
    EXPECT_EQ (columnOrder (rows, "user"), juce::StringArray ({ "ann", "Bob", "kim", "Lee" })) << "by \"user\", forwards";
    // The same column a second time turns the order round.
    t.sortOrderChanged (2, true);
    EXPECT_EQ (columnOrder (rows, "user"), juce::StringArray ({ "Lee", "kim", "Bob", "ann" }));
    // A change of column keeps the direction reached so far, so column one starts out backwards.
    t.sortOrderChanged (1, true);
    EXPECT_EQ (columnOrder (rows, "name"), juce::StringArray ({ "Gamma 10", "Gamma 9", "Beta", "alpha" })) << "stays backwards";

    // JUCE header column ids start at 1 and 0 means no column, so this must leave the rows as they
    // are.
    t.sortOrderChanged (0, true);
    EXPECT_EQ (columnOrder (rows, "name"), juce::StringArray ({ "Gamma 10", "Gamma 9", "Beta", "alpha" }));
}

TEST_F (TableTest, ASortOfOneRowDoesNotRefreshTheList)
{
    juce::ValueTree rows ("results");
    rows.appendChild (record ({ { "name", "only" } }), nullptr);
    ValueTreeTable t (rows);
    t.setBounds (0, 0, 300, 200);
    pumpMessages (20);

    // Installed after the pump, so that repaints from the construction and the resize are not
    // counted.
    auto& counter = RepaintCounter::install (t.getTable());
    t.sortOrderChanged (1, true);
    pumpMessages (20);
    EXPECT_EQ (counter.count, 0);
}

TEST_F (TableTest, ADoubleClickFocusesACopyOfTheSelectedRowAndAnnouncesIt)
{
    juce::ValueTree rows ("results");
    for (auto* name : { "a", "b", "c" })
        rows.appendChild (record ({ { "name", name } }), nullptr);
    ValueTreeTable t (rows);

    // Change messages are delivered later by the message loop, and several pending ones merge into
    // one call, so the count is read after pumping.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    // The listener is declared after the table and so destroyed before it, which is why it has to
    // be removed at the end of the test.
    t.addChangeListener (&changes);

    t.getTable().selectRow (1);
    const auto event = mouseEvent (t, { 10.0f, 30.0f }, {}, 2);
    t.cellDoubleClicked (0, 1, event); // the selected row counts, not the clicked one
    pumpMessages (20);
    EXPECT_EQ (changes.count, 1);

    const auto focused = t.getFocusedItem();
    // isEquivalentTo compares contents, while the inequality below compares identity. Only both
    // together show that the focused item is a copy.
    EXPECT_TRUE (focused.isEquivalentTo (rows.getChild (1)));
    EXPECT_NE (focused, rows.getChild (1)) << "a copy";

    // a copy is not a row: it is stored and the selection stays
    const auto copy = rows.getChild (2).createCopy();
    // The tree has equal contents to row 2 but another identity, and rows are looked up by
    // identity.
    t.setFocusedItem (copy, false);
    pumpMessages (20);
    EXPECT_EQ (changes.count, 1);
    EXPECT_TRUE (t.getFocusedItem().isEquivalentTo (copy));
    EXPECT_EQ (t.getTable().getSelectedRow (0), 1);

    // the row itself selects it
    t.setFocusedItem (rows.getChild (2), false);
    EXPECT_EQ (t.getTable().getSelectedRow (0), 2);
    // Three items have been focused by now and one child is left, so a new item replaces the old
    // one instead of joining it.
    EXPECT_EQ (t.focusedItem.getNumChildren(), 1);
    t.removeChangeListener (&changes);
}

TEST_F (TableTest, RowsDragAsFilesOrAsWebAddressesOrNotAtAll)
{
    // The space in the folder name shows that the path is handed on unchanged. The test does not
    // create the file.
    const auto loop = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("My Loops/kick.wav");
    juce::ValueTree rows ("results");
    rows.appendChild (record ({ { "name", "kick" }, { "path", loop.getFullPathName() } }), nullptr);
    rows.appendChild (record ({ { "name", "web" }, { "download_link", "https://store.example.org/media/web.wav" } }), nullptr);
    rows.appendChild (record ({ { "name", "nothing" } }), nullptr);

    ValueTreeTable t (rows);
    t.setColumns ({ "name" });
    t.setBounds (0, 0, 300, 200);
    auto drags = std::make_shared<RecordingDragStarter>();
    t.setDragStarter (drags);
    // Cell components exist only for rows the list has laid out, so the bounds and this update
    // must come before getCellComponent.
    t.getTable().updateContent();

    // Hands the same press and drag to the cell and to the table, since both have mouse handlers
    // of their own. The recorder then shows whether a drag was started twice.
    auto dragRow = [&] (int rowNumber, float distance) {
        auto* cell = dynamic_cast<CellComponent*> (t.getTable().getCellComponent (1, rowNumber));
        EXPECT_NE (cell, nullptr);
        // EXPECT_NE does not end the lambda, so without this return a missing cell would be
        // dereferenced.
        if (cell == nullptr)
            return;
        cell->mouseDown (mouseEvent (*cell, { 30.0f, 8.0f }));
        t.mouseDown (mouseEvent (*cell, { 30.0f, 8.0f }));
        const auto e = mouseEvent (*cell, { 30.0f + distance, 8.0f }, { 30.0f, 8.0f });
        cell->mouseDrag (e);
        t.mouseDrag (e);
    };

    // Nine pixels of travel are still a click. The drag starts at ten, as the next call shows.
    dragRow (0, 9.0f);
    EXPECT_TRUE (drags->files.isEmpty());
    EXPECT_TRUE (drags->texts.isEmpty());

    dragRow (0, 10.0f);
    // One entry in either list: a row with a path starts one file drag and one text drag, both
    // with the full path.
    EXPECT_EQ (drags->files, juce::StringArray { loop.getFullPathName() });
    EXPECT_EQ (drags->texts, juce::StringArray { loop.getFullPathName() });

    drags->files.clear();
    drags->texts.clear();
    dragRow (1, 20.0f);
    EXPECT_TRUE (drags->files.isEmpty());
    EXPECT_EQ (drags->texts, juce::StringArray { "https://store.example.org/media/web.wav" });
    juce::SparseSet<int> selected;
    // A range's end is exclusive, so { 1, 2 } selects row 1 alone and { 2, 3 } further down
    // selects row 2 alone.
    selected.addRange ({ 1, 2 });
    EXPECT_EQ (t.getDragSourceDescription (selected).toString(), "https://store.example.org/media/web.wav");

    drags->texts.clear();
    dragRow (2, 20.0f);
    EXPECT_TRUE (drags->files.isEmpty());
    EXPECT_TRUE (drags->texts.isEmpty());
    selected.clear();
    selected.addRange ({ 2, 3 });
    // A void description is how JUCE's list box is told to start no drag, so a row with neither
    // path nor link must give one.
    EXPECT_TRUE (t.getDragSourceDescription (selected).isVoid());
    EXPECT_TRUE (t.getDragSourceDescription ({}).isVoid());

    // dropping is accepted and changes nothing
    EXPECT_TRUE (t.isInterestedInFileDrag ({ "/x.wav" }));
    t.filesDropped ({ "/x.wav" }, 1, 1);
    EXPECT_EQ (rows.getNumChildren(), 3);
}

TEST_F (TableTest, TheWheelAtTheEndAsksTheLibraryForTheNextPageOnce)
{
    auto* library = shared->getLibraryManager();
    auto& client = library->getClient();
    // Requests still running from earlier would hold back the page request this test waits for, so
    // the client has to be idle first.
    ASSERT_TRUE (pumpUntil ([&] { return ! client.hasPendingRequests(); }, 10000));

    juce::ValueTree rows ("results");
    for (int i = 0; i < 60; ++i)
        rows.appendChild (record ({ { "name", "row " + juce::String (i) } }), nullptr);
    ValueTreeTable t (rows);
    t.setColumns ({ "name" });
    t.setBounds (0, 0, 300, 200);
    t.getTable().updateContent();

    auto& viewport = *t.getTable().getViewport();
    // The largest scroll position: the height of the content less the part in view. With 60 rows
    // in a height of 200 it must be above zero, or the list would be at its end from the start.
    const auto range = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
    ASSERT_GT (range, 0);

    SearchQuery query;
    query.searchText = "kick";
    // Page 1 of 3 leaves a next page to ask for. The request recorded at the end must therefore
    // name page 2.
    query.page = 1;
    query.pageCount = 3;
    client.currentQuery = query;

    // not at the end: nothing asked
    t.mouseWheelMove (mouseEvent (t, { 50.0f, 50.0f }), {});
    EXPECT_EQ (client.currentQuery.page, 1);

    viewport.setViewPosition (0, range);
    ASSERT_TRUE (t.isScrolledToEnd());
    juce::Thread::sleep (2); // another event than the last
    t.mouseWheelMove (mouseEvent (t, { 50.0f, 50.0f }), {});
    // Asking for a page also moves the view back from the end, to 95 percent of the range: with a
    // range of 1000 it goes to 950. That is why the test scrolls down again before the next wheel
    // event.
    EXPECT_EQ (viewport.getViewPositionY(), juce::roundToInt (0.95 * range));

    // while that request runs, the end asks nothing more
    viewport.setViewPosition (0, range);
    juce::Thread::sleep (2);
    t.mouseWheelMove (mouseEvent (t, { 50.0f, 50.0f }), {});
    EXPECT_TRUE (pumpUntil ([&] { return ! client.hasPendingRequests(); }, 10000));
    pumpMessages (20);

    const auto searches = service.getRequestsTo ("audioclip/search_audio/");
    // Counts the requests of all three wheel events together: the one away from the end and the
    // one during the running request must have added none.
    ASSERT_EQ (searches.size(), 1);
    EXPECT_EQ (searches[0].field ("page"), "2");
    EXPECT_EQ (searches[0].field ("search"), "kick");
    // The client belongs to the shared library manager and not to this table, so the query is
    // cleared for whoever uses it next.
    client.currentQuery = {};
}

TEST_F (TableTest, RowsAddedOnAnotherThreadShowOnceTheMessageLoopRuns)
{
    juce::ValueTree rows ("results");
    ValueTreeTable t (rows);
    t.setBounds (0, 0, 300, 200);

    // the message thread does not pump while the worker adds: a lock wait would never end
    std::thread worker ([rows]() mutable {
        for (int i = 0; i < 500; ++i)
            rows.appendChild (record ({ { "name", "row " + juce::String (i) }, { "bpm", i } }), nullptr);
    });
    // Joining before pumping makes sure the 500 additions are complete while the table has had no
    // chance to handle a message.
    worker.join();

    auto& list = t.getTable();
    // The content is as high as 500 rows, so no addition got lost between the threads.
    ASSERT_TRUE (pumpUntil ([&] { return list.getViewport()->getViewedComponent()->getHeight() == 500 * list.getRowHeight(); }));
    EXPECT_EQ (list.getHeader().getNumColumns (false), 2);
}

TEST_F (TableTest, AClipIsReportedOnlyAfterItWasBought)
{
    signIn();
    juce::ValueTree rows ("results");
    ValueTreeTable t (rows);

    service.setReply ("clips/purchase", 200, R"({"balance": 5})");
    // The purchase request is already recorded when the call returns, so it is checked without
    // pumping. The report and the info request follow later and are waited for.
    EXPECT_TRUE (t.buyClip (17));
    const auto bought = service.getRequestsTo ("clips/purchase");
    ASSERT_EQ (bought.size(), 1);
    EXPECT_TRUE (bought[0].query.contains ("clip_id=17")) << bought[0].query;
    EXPECT_TRUE (bought[0].query.contains ("user_id=")) << bought[0].query;
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/CY_asset_purchased/").size() == 1; }));
    const auto report = service.getRequestsTo ("presets/CY_asset_purchased/")[0];
    EXPECT_EQ (report.field ("id"), "17");
    EXPECT_EQ (report.field ("user_id"), secretId);
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("audioclip/get_audio_info/").size() == 1; }));

    // The status is 200 again, so the refusal can be told only from the error message in the body.
    service.setReply ("clips/purchase", 200, R"({"error_message": "Insufficient funds"})");
    EXPECT_FALSE (t.buyClip (18));
    // Clip information is asked for after a refused purchase too, so this count rises to 2 while
    // that of the reports stays at 1.
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("audioclip/get_audio_info/").size() == 2; }));
    // Gives a wrongly sent report time to arrive before the count is read.
    pumpMessages (50);
    EXPECT_EQ (service.getRequestsTo ("presets/CY_asset_purchased/").size(), 1);
    EXPECT_TRUE (notices.contains ("Insufficient funds"));
}
