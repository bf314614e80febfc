/*
 * Checks the column of result rows and the single row: layout, reuse of rows, selection, and what
 * a row makes of its record. Column tests pass in a ValueTree list and compare rows by address and
 * records by node. Row tests build one row with makeRow, then query it, render it or send it mouse
 * events. Much of a row's state follows from whether the media is on disk, so tests place files
 * under the fixture's data root or at a link's download location before asking.
 */
#include "ResultColumnsTestSupport.h"

#include "framework/DataFolders.h"
#include "platform/DisplayGuard.h"
#include "library/AudioPlayer.h"
#include "support/RepaintCounter.h"
#include "support/WavFixtures.h"

using namespace rivetta::test;

namespace
{
using PresetColumn = SearchCols::PresetColumn;
using PresetItem = SearchCols::PresetColumn::PresetItem;

// Values that getStatusIcon returns for the marks; -1 stands for no mark.
constexpr int cloud = 64, tick = 60, padlock = 58, dollar = 59;

juce::ValueTree entriesOf (int n)
{
    juce::ValueTree list ("presets");
    for (int i = 0; i < n; ++i)
        list.appendChild (makeRecord ("preset", { { "name", "entry " + juce::String (i) } }), nullptr);
    return list;
}

class PresetColumnTest : public ResultColumnsTest
{
protected:
    std::unique_ptr<PresetItem> makeRow (juce::ValueTree record, int w = 200)
    {
        auto row = std::make_unique<PresetItem> (record, ScreenContext::get());
        row->setSize (w, 20);
        return row;
    }

    juce::File wavFile (const juce::String& name)
    {
        return writeSine (dataRoot.getDataRoot().getChildFile (name), 0.2);
    }
};
} // namespace

TEST_F (PresetColumnTest, RowsSitOnATwentyFourPixelPitchWithMoreBelowThem)
{
    PresetColumn column (ScreenContext::get());
    column.setSize (180, 10);
    EXPECT_EQ (column.moreButton.getButtonText(), "more");

    const auto list = entriesOf (3);
    column.setEntries (list);
    ASSERT_EQ (column.items.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Rows are 20 high on a pitch of 24, so they start at 0, 24 and 48. Three rows take up 72;
        // the button follows 8 lower at 80 and ends at 100, and the height is 72 + 44 = 116.
        EXPECT_EQ (column.items[i]->getBounds(), juce::Rectangle<int> (0, 24 * i, 180, 20));
        EXPECT_TRUE (column.items[i]->entry == list.getChild (i));
    }
    EXPECT_EQ (column.moreButton.getParentComponent(), &column);
    EXPECT_EQ (column.moreButton.getBounds(), juce::Rectangle<int> (0, 80, 180, 20));
    EXPECT_EQ (column.getHeight(), 3 * 24 + 44);

    // an empty list detaches the button; the layout attaches it again without showing or hiding it
    column.moreButton.setVisible (true);
    // With no rows the height falls to the fixed 44. The button is set visible beforehand and
    // hidden before the next call, so both states are shown to survive a new list.
    column.setEntries (juce::ValueTree ("presets"));
    EXPECT_TRUE (column.items.isEmpty());
    EXPECT_EQ (column.moreButton.getParentComponent(), &column);
    EXPECT_TRUE (column.moreButton.isVisible());
    EXPECT_EQ (column.getHeight(), 44);

    column.moreButton.setVisible (false);
    // An invalid tree must be handled like a valid one without children.
    column.setEntries ({});
    EXPECT_FALSE (column.moreButton.isVisible());
    EXPECT_EQ (column.getHeight(), 44);
}

TEST_F (PresetColumnTest, NewEntriesKeepTheRowsOfTheSameRecordsAndRetargetTheRest)
{
    PresetColumn column (ScreenContext::get());
    column.setSize (180, 10);
    auto list = entriesOf (4);
    column.setEntries (list);
    // The addresses are kept to tell reused rows from new ones. Only the first two may be compared
    // later, as the column drops to two rows.
    juce::Array<PresetItem*> rows (column.items.begin(), column.items.size());
    auto& firstRepaints = RepaintCounter::install (*rows[0]);

    // Against the old list, position 0 holds the same record, position 1 a different one, and
    // positions 2 and 3 are gone. One call thus covers a kept, a retargeted and a removed row.
    juce::ValueTree next ("presets");
    next.appendChild (list.getChild (0), nullptr);
    const auto other = makeRecord ("preset", { { "name", "other" } });
    next.appendChild (other, nullptr);
    column.setEntries (next);

    ASSERT_EQ (column.items.size(), 2);
    EXPECT_EQ (column.items[0], rows[0]);
    EXPECT_EQ (column.items[1], rows[1]) << "a changed position keeps its row";
    EXPECT_TRUE (column.items[1]->entry == other);
    EXPECT_EQ (firstRepaints.count, 0) << "the row of the same record is left untouched";
    EXPECT_EQ (column.getHeight(), 2 * 24 + 44);
}

TEST_F (PresetColumnTest, AnAddedEntryTakesItsPlaceInTheList)
{
    PresetColumn column (ScreenContext::get());
    column.setSize (180, 10);
    auto list = entriesOf (2);
    column.setEntries (list);

    const auto added = makeRecord ("preset", { { "name", "first" } });
    // The record must be in the list before addEntry is called, since the row takes its place from
    // the record's position there. Here that is index 0, which pushes the old rows to 24 and 48.
    list.addChild (added, 0, nullptr);
    column.addEntry (added);
    ASSERT_EQ (column.items.size(), 3);
    EXPECT_TRUE (column.items[0]->entry == added);
    EXPECT_EQ (column.items[0]->getY(), 0);
    EXPECT_EQ (column.items[2]->getY(), 48);

    column.addEntry (makeRecord ("preset", {}));
    EXPECT_EQ (column.items.size(), 3) << "a record outside any list gets no row";
}

TEST_F (PresetColumnTest, SelectionFollowsTheRecordItselfNotACopy)
{
    PresetColumn column (ScreenContext::get());
    auto list = entriesOf (3);
    column.setEntries (list);

    column.setSelectedEntry (list.getChild (1).createCopy());
    for (auto* row : column.items)
        EXPECT_FALSE (row->selected);

    // Selecting the record itself works where its copy did not, because the comparison is by node.
    // The invalid tree passed afterwards matches no row and so clears the selection.
    column.setSelectedEntry (list.getChild (1));
    EXPECT_FALSE (column.items[0]->selected);
    EXPECT_TRUE (column.items[1]->selected);

    column.setSelectedEntry ({});
    EXPECT_FALSE (column.items[1]->selected);
}

TEST_F (PresetColumnTest, EntryUrlPrefersTheAssetAndTheDownloadLinkByPresence)
{
    // The record has a download link of its own, while the asset has only a preview link. The
    // asset's link still wins.
    auto withAsset = makeRecord ("clip", { { "download_link", "https://a.example/own.wav" } });
    withAsset.appendChild (makeRecord ("asset", { { "preview_link", "https://a.example/asset_p.mp3" } }), nullptr);

    // Presence decides, not content: an empty "download_link" yields an empty URL even though a
    // preview link is there to fall back on. A record with only a local path has no URL at all.
    const struct
    {
        juce::ValueTree record;
        const char* url;
    } cases[] = {
        { withAsset, "https://a.example/asset_p.mp3" },
        { makeRecord ("clip", { { "download_link", "https://a.example/d.wav" }, { "preview_link", "https://a.example/p.mp3" } }), "https://a.example/d.wav" },
        { makeRecord ("clip", { { "download_link", "" }, { "preview_link", "https://a.example/p.mp3" } }), "" },
        { makeRecord ("clip", { { "preview_link", "https://a.example/p.mp3" } }), "https://a.example/p.mp3" },
        { makeRecord ("clip", { { "path", "/x/y.wav" } }), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (entryUrl (c.record).toString (true), c.url) << c.record.toXmlString();
}

TEST_F (PresetColumnTest, TheStatusMarkTellsWhereTheMediaIsAndWhetherItIsOwned)
{
    const auto wav = wavFile ("kick.wav");
    const auto downloadLink = mediaLink ("media/owned.wav");
    placeDownload (downloadLink);

    // The record itself has no link or path. Its file is found through the asset, whose download
    // was put in place above.
    auto ticked = makeRecord ("clip", { { "title", "kick" } });
    ticked.appendChild (makeRecord ("asset", { { "download_link", downloadLink } }), nullptr);

    // The two numbers are the marks away from and over the buy zone. Only the padlock changes
    // there, into the dollar; the cloud, the tick and the absent mark stay as they are.
    const struct
    {
        const char* what;
        juce::ValueTree record;
        int mark, markOnBuyZone;
    } cases[] = {
        { "web only", makeRecord ("clip", { { "title", "kick" }, { "preview_link", mediaLink ("media/none_p.mp3") } }), cloud, cloud },
        { "downloaded asset", ticked, tick, tick },
        { "own file, no asset", makeRecord ("clip", { { "title", "kick" }, { "path", wav.getFullPathName() } }), padlock, dollar },
        { "usable preset", makeRecord ("preset", { { "name", "lead" }, { "price", 0 }, { "dirty", false }, { "path", wav.getFullPathName() } }), -1, -1 },
        { "paid preset", makeRecord ("preset", { { "name", "lead" }, { "price", 3 }, { "path", wav.getFullPathName() } }), padlock, dollar },
    };
    for (const auto& c : cases)
    {
        auto row = makeRow (c.record);
        EXPECT_EQ (row->getStatusIcon (false), c.mark) << c.what;
        EXPECT_EQ (row->getStatusIcon (true), c.markOnBuyZone) << c.what;
    }

    EXPECT_EQ (makeRow (ticked)->getBackground(), PresetItem::Background::onDisk);
    // The first case has a link but no file, which makes it "web". The record in the next check
    // has neither and so counts as missing.
    EXPECT_EQ (makeRow (cases[0].record)->getBackground(), PresetItem::Background::web);
    EXPECT_EQ (makeRow (makeRecord ("preset", { { "name", "x" } }))->getBackground(), PresetItem::Background::missing);
}

TEST_F (PresetColumnTest, ADownloadedPreviewCountsAsTheLocalFile)
{
    const auto link = mediaLink ("media/loop_p.mp3");
    auto row = makeRow (makeRecord ("clip", { { "title", "loop" }, { "preview_link", link } }));
    EXPECT_TRUE (row->findLocalFile().isEmpty());
    const auto local = placeDownload (link);
    // The same row is asked before and after the file appears, so an empty first answer must not
    // be remembered.
    EXPECT_EQ (row->findLocalFile(), local.getFullPathName());
    EXPECT_NE (row->getStatusIcon (false), cloud);
}

TEST_F (PresetColumnTest, APresetFileCountsOnlyInsideThePresetsFolder)
{
    // where "<Presets>/Gain/../../x.fx" would point
    const auto outside = userPresetsFolder().getParentDirectory().getChildFile ("x.fx");
    // The file has to exist for the check to mean anything: "Gain/../.." leads from the presets
    // folder to its parent, where x.fx now lies. An empty result therefore comes from the folder
    // rule, not from a missing file.
    ASSERT_TRUE (outside.replaceWithText ("<Preset/>"));
    auto escaping = makeRow (makeRecord ("preset", { { "name", "x" }, { "product_name", "Gain" }, { "pack", "../.." } }));
    EXPECT_TRUE (escaping->findLocalFile().isEmpty());

    // The path is built from the product name, the pack and the name plus ".fx", which gives
    // Gain/Drums/x.fx below the presets folder.
    const auto inside = userPresetsFolder().getChildFile ("Gain").getChildFile ("Drums").getChildFile ("x.fx");
    inside.getParentDirectory().createDirectory();
    ASSERT_TRUE (inside.replaceWithText ("<Preset/>"));
    auto stored = makeRow (makeRecord ("preset", { { "name", "x" }, { "product_name", "Gain" }, { "pack", "Drums" } }));
    EXPECT_EQ (stored->findLocalFile(), inside.getFullPathName());
    EXPECT_EQ (stored->getBackground(), PresetItem::Background::onDisk);
}

TEST_F (PresetColumnTest, TheBackgroundIsRedWhereARecordHasNeitherLinkNorFile)
{
    auto missing = makeRow (makeRecord ("preset", { { "name", "x" } }));
    auto web = makeRow (makeRecord ("preset", { { "name", "x" }, { "preview_link", mediaLink ("media/x_p.mp3") } }));
    const auto missingImage = render (*missing), webImage = render (*web);
    // The pixel at (100, 1) lies above the squares of the marks, which start at y 2 and 4. The
    // expected colours have their alpha replaced by 64, about a quarter of 255, and may differ by
    // 4.
    EXPECT_TRUE (colourAt (missingImage, 100, 1, juce::Colour (0xffff0000).withAlpha ((juce::uint8) 64), 4));
    EXPECT_TRUE (colourAt (webImage, 100, 1, juce::Colour (0xff000000).withAlpha ((juce::uint8) 64), 4));
}

TEST_F (PresetColumnTest, ThePlayMarkShowsForRecordsWithAudio)
{
    auto withAsset = makeRecord ("preset", { { "name", "x" } });
    withAsset.appendChild (makeRecord ("asset", { { "preview_link", "https://a.example/p.mp3" } }), nullptr);

    // For a clip the property's presence is enough, even with an empty path. The preset at the end
    // has a path but no asset or link, and gets no mark.
    EXPECT_TRUE (makeRow (makeRecord ("clip", { { "title", "t" }, { "path", "" } }))->showsPlayMark());
    EXPECT_TRUE (makeRow (makeRecord ("clip", { { "title", "t" }, { "preview_link", "x" } }))->showsPlayMark());
    EXPECT_TRUE (makeRow (withAsset)->showsPlayMark());
    EXPECT_FALSE (makeRow (makeRecord ("clip", { { "title", "t" } }))->showsPlayMark());
    EXPECT_FALSE (makeRow (makeRecord ("preset", { { "name", "n" }, { "path", "/a.fx" } }))->showsPlayMark());
}

TEST_F (PresetColumnTest, ThePreviewTargetIsAnAudioFileElseTheLink)
{
    const auto wav = wavFile ("kick.wav");
    const auto upper = wavFile ("kick.WAV");
    const auto link = mediaLink ("media/kick_p.mp3");

    // The file wins although a link is present too. The pair is copied out, because the temporary
    // row is destroyed at the end of the statement.
    const auto fileTarget = makeRow (makeRecord ("clip", { { "title", "k" }, { "path", wav.getFullPathName() }, { "preview_link", link } }))->getPreviewTarget();
    EXPECT_EQ (fileTarget.first, wav.getFullPathName());

    // The file exists, but the extension is matched with its case, so the target falls back to the
    // link.
    const auto upperTarget = makeRow (makeRecord ("clip", { { "title", "k" }, { "path", upper.getFullPathName() }, { "preview_link", link } }))->getPreviewTarget();
    EXPECT_TRUE (upperTarget.first.isEmpty()) << "\".WAV\" is not taken as audio";
    EXPECT_EQ (upperTarget.second.toString (true), link);

    // A relative path is not accepted as a file, and without a link both halves of the pair stay
    // empty.
    const auto nothing = makeRow (makeRecord ("clip", { { "title", "k" }, { "path", "relative.wav" } }))->getPreviewTarget();
    EXPECT_TRUE (nothing.first.isEmpty());
    EXPECT_TRUE (nothing.second.toString (true).isEmpty());
}

TEST_F (PresetColumnTest, APressOnThePlayMarkPreviewsTheFile)
{
    auto* player = shared->getAudioPlayer();
    ASSERT_NE (player, nullptr);
    // The player gets its block size and sample rate before a press can start it.
    player->prepareToPlay (512, 44100.0);
    const auto wav = wavFile ("kick.wav");
    auto row = makeRow (makeRecord ("clip", { { "title", "kick" }, { "path", wav.getFullPathName() } }));

    // The play mark's zone ends below x 20, so 20 misses and 19 hits. The miss has to come first,
    // since a player already running would hide it.
    row->mouseDown (mouseEvent (*row, { 20.0f, 10.0f }));
    pumpMessages (50);
    EXPECT_FALSE (player->isPlaying()) << "x 20 is past the play mark";

    row->mouseDown (mouseEvent (*row, { 19.0f, 10.0f }));
    EXPECT_TRUE (pumpUntil ([&] { return player->isPlaying(); }));
    EXPECT_EQ (player->getCurrentSource(), wav.getFullPathName());
    player->stopPlaying();
}

TEST_F (PresetColumnTest, ADragOfTenPixelsCarriesThePath)
{
    // The drag needs a real window and mouse input, so the test is skipped where there is no
    // display.
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto row = makeRow (makeRecord ("clip", { { "title", "kick" }, { "path", "/samples/kick.wav" }, { "download_link", "https://a.example/k.wav" } }));
    const auto image = row->makeDragImage();
    EXPECT_EQ (image.getWidth(), 200);
    EXPECT_EQ (image.getHeight(), 20);
    // The record has both a path and a link; the local path is what the drag carries.
    EXPECT_EQ (row->getDragDescription(), "/samples/kick.wav");

    OnDesktop shown (*row);
    PeerMouse mouse (*row);
    mouse.move ({ 30, 10 });
    // The press at x 30 is clear of the play mark. Moving to 39 is 9 pixels, which is not yet a
    // drag; moving to 40 makes it 10 and starts one.
    mouse.press ({ 30, 10 });
    mouse.drag ({ 39, 10 });
    EXPECT_FALSE (row->isDragAndDropActive());
    mouse.drag ({ 40, 10 });
    EXPECT_TRUE (row->isDragAndDropActive());
    EXPECT_EQ (row->getCurrentDragDescription().toString(), "/samples/kick.wav");
    mouse.release ({ 40, 10 });
    // The drag ends and its image fades after the release, so both are waited for before the row
    // and its window go out of scope.
    EXPECT_TRUE (pumpUntil ([&] { return ! row->isDragAndDropActive(); }));
    EXPECT_TRUE (pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
}

TEST_F (PresetColumnTest, TheHoverHighlightFadesInFiftyTicks)
{
    auto row = makeRow (makeRecord ("preset", { { "name", "x" } }));
    row->hoverFade = 0;
    // Ticks are delivered by hand and no messages are pumped, so the real timer cannot add its
    // own. The value goes from 0 to 50 in 50 calls; one more must leave it at 50 with the timer
    // stopped.
    for (int i = 0; i < 50; ++i)
        row->timerCallback();
    EXPECT_EQ (row->hoverFade, 50);
    row->timerCallback();
    EXPECT_EQ (row->hoverFade, 50);
    EXPECT_FALSE (row->isTimerRunning());
}

TEST_F (PresetColumnTest, MarksAreDrawnInTheirSquares)
{
    const auto wav = wavFile ("pad.wav");
    auto marked = makeRow (makeRecord ("clip", { { "title", "kick" }, { "preview_link", mediaLink ("media/kick_p.mp3") } }));
    // This row is made to draw nothing over its background: an empty name, no play mark, and a
    // free, unmodified preset with a file, which has no status mark. The assertions below confirm
    // the marks before pixels are compared.
    auto plain = makeRow (makeRecord ("preset", { { "name", "" }, { "price", 0 }, { "dirty", false }, { "path", wav.getFullPathName() } }));
    ASSERT_EQ (marked->getStatusIcon (false), cloud);
    ASSERT_EQ (plain->getStatusIcon (false), -1);
    ASSERT_FALSE (plain->showsPlayMark());

    const auto markedImage = render (*marked), plainImage = render (*plain);
    const juce::Rectangle<int> statusSquare (180, 2, 16, 16), playSquare (4, 4, 12, 12);
    // The pixel at (100, 1) of the same image serves as the background, so the check does not
    // depend on the actual colour.
    EXPECT_TRUE (hasInk (markedImage, statusSquare, markedImage.getPixelAt (100, 1)));
    EXPECT_TRUE (hasInk (markedImage, playSquare, markedImage.getPixelAt (100, 1)));
    // The union of the two squares runs from x 4 to 196 and y 2 to 18. It takes in the space
    // between them as well, which is why the name has to be empty.
    EXPECT_TRUE (regionIs (plainImage, statusSquare.getUnion (playSquare), plainImage.getPixelAt (100, 1), 3));
}
