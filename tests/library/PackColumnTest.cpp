/*
 * Checks how pack records become tiles, which texts and buttons a tile shows, and which requests
 * its buttons and file drops send. The first test builds a whole column; the others work on single
 * tiles or on bare records. Requests leave through the fixture's client and are read back from its
 * service, so several tests let earlier traffic settle before they count. Clicks and replies
 * travel through the message loop, which is why messages are pumped between an action and its
 * check.
 */
#include "ResultColumnsTestSupport.h"

using namespace rivetta::test;

namespace
{
using PackColumn = SearchCols::PackColumn;
using PackItem = SearchCols::PackColumn::PackItem;

class PackColumnTest : public ResultColumnsTest
{
protected:
    // Marks the tile selected before sizing it, so the layout that setSize triggers already sees
    // the selected state. The caller owns the tile.
    std::unique_ptr<PackItem> makeTile (juce::ValueTree pack, int w = 200, int h = 200)
    {
        auto tile = std::make_unique<PackItem> (pack, ScreenContext::get());
        tile->selected = true;
        tile->setSize (w, h);
        return tile;
    }

    // A picture file the drop offers.
    juce::File pictureFile (const juce::String& name)
    {
        // PNG bytes are written whatever the extension says. "art.png" and "art.jpg" get identical
        // content, so a tile that treats them differently goes by the file name.
        auto file = dataRoot.getDataRoot().getChildFile (name);
        juce::Image image (juce::Image::RGB, 4, 4, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }
};

// A pixel counts as green when its green is above 60 and also more than 20 beyond twice its red
// and twice its blue. (30, 90, 30) passes, since 90 > 80. A grey cannot pass, because its green
// equals its red. An empty region gives false.
bool hasGreen (const juce::Image& image, juce::Rectangle<int> region)
{
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getGreen() > 60 && c.getGreen() > 2 * c.getRed() + 20 && c.getGreen() > 2 * c.getBlue() + 20)
                return true;
        }
    return false;
}
} // namespace

TEST_F (PackColumnTest, TilesStackHalfHighExceptTheSelectedSquareOne)
{
    PackColumn column (ScreenContext::get());
    column.setSize (200, 10);
    juce::ValueTree packs ("packs");
    // Four records with "Kicks" twice give three tiles, so a tile's index need not equal its
    // record's index after the repeated name.
    for (auto* name : { "Kicks", "Snares", "Kicks", "Hats" })
        packs.appendChild (makePack ({ { "name", name } }), nullptr);

    column.setPacks (packs);
    ASSERT_EQ (column.items.size(), 3) << "two packs named alike share one tile";
    EXPECT_TRUE (column.selectedPack == packs.getChild (0)) << "the first tile is selected when packs first arrive";

    column.selectPack (packs.getChild (1));
    // With a width of 200, an unselected tile is 100 high and the selected one 200, with 2 pixels
    // between tiles: 0 + 100 + 2 = 102, then 102 + 200 + 2 = 304. The last tile ends at 404, and
    // the column's height of 422 leaves 18 below it.
    EXPECT_EQ (column.items[0]->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (column.items[1]->getBounds(), juce::Rectangle<int> (0, 102, 200, 200));
    EXPECT_EQ (column.items[2]->getBounds(), juce::Rectangle<int> (0, 304, 200, 100));
    EXPECT_EQ (column.getHeight(), 422);

    packs.appendChild (makePack ({ { "name", "Claps" } }), nullptr);
    // The same tree now holds five records, which make four tiles. The selected record is still
    // the same node, so tile 1 must come out selected again.
    column.setPacks (packs);
    EXPECT_EQ (column.items.size(), 4);
    EXPECT_TRUE (column.selectedPack == packs.getChild (1)) << "a later list keeps the selection";
    EXPECT_FALSE (column.items[0]->selected);
    EXPECT_TRUE (column.items[1]->selected);

    // identity, not content, selects
    column.selectPack (packs.getChild (1).createCopy());
    // ValueTree's == compares the underlying node, so an equal copy matches no tile. Selecting it
    // also clears the earlier selection on tile 1.
    for (auto* tile : column.items)
        EXPECT_FALSE (tile->selected);
}

TEST_F (PackColumnTest, TheSquareTileShowsItsThreeButtonsInOneRow)
{
    auto tile = makeTile (makePack ({ { "name", "Kicks" }, { "id", 7 }, { "installer_link_win", mediaLink ("i.zip") } }));
    // The buttons are 33 wide with gaps of 25, so they start at 25, 25 + 58 = 83 and 83 + 58 =
    // 141. Their bottom edge is at 163 + 33 = 196, 4 above the tile's edge.
    EXPECT_EQ (tile->viewButton.getBounds(), juce::Rectangle<int> (25, 163, 33, 33));
    EXPECT_EQ (tile->downloadButton.getBounds(), juce::Rectangle<int> (83, 163, 33, 33));
    EXPECT_EQ (tile->buyButton.getBounds(), juce::Rectangle<int> (141, 163, 33, 33));
    EXPECT_EQ (tile->viewButton.getName(), "view");
    EXPECT_EQ (tile->viewButton.getTooltip(), "Explore");
    EXPECT_EQ (tile->buyButton.getTooltip(), "Unlock");
    EXPECT_EQ (tile->downloadButton.getTooltip(), "Download");

    // half high, the row lies below the tile's bottom edge
    tile->setSize (200, 100);
    // A component's children are clipped to its bounds, so at this height the row is out of sight
    // without a change to the buttons' visible flags.
    EXPECT_GE (tile->viewButton.getY(), 100);
}

TEST_F (PackColumnTest, TileTextsFollowTheRecord)
{
    // The preset_count field says 0 here, yet the text says 3, so the 3 passed to makePack takes
    // precedence over the field.
    auto withThree = makePack ({ { "name", "Kicks" }, { "preset_count", 0 }, { "price", 0 } }, 3);
    EXPECT_EQ (PackItem::countText (withThree), "3 presets");
    EXPECT_EQ (PackItem::priceText (withThree), "FREE");

    // The records cover the fallbacks. A missing count reads as 0 and a missing price as "FREE".
    // An empty "name" gives way to "pack_name" just as a missing one does, and a price stored as
    // the string "9" prints like a number.
    const struct
    {
        juce::ValueTree pack;
        const char *label, *count, *price;
    } cases[] = {
        { makeRecord ("pack", { { "name", "Kicks" }, { "preset_count", 12 }, { "price", 4 } }), "Kicks", "12 presets", "$4" },
        { makeRecord ("pack", { { "pack_name", "Loops" } }), "Loops", "0 presets", "FREE" },
        { makeRecord ("pack", { { "name", "" }, { "pack_name", "Bass" }, { "price", "9" } }), "Bass", "0 presets", "$9" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (PackItem::labelOf (c.pack), c.label);
        EXPECT_EQ (PackItem::countText (c.pack), c.count);
        EXPECT_EQ (PackItem::priceText (c.pack), c.price);
    }
}

TEST_F (PackColumnTest, TheLocalPacksShowNoButtonsCountOrPriceAndOnlyAllIsTinted)
{
    // "All" carries an installer link on purpose: its download button must stay hidden because of
    // the pack's name, not for want of a link.
    auto all = makeTile (makePack ({ { "name", "All" }, { "installer_link_win", mediaLink ("i.zip") } }));
    auto user = makeTile (makePack ({ { "name", "User" } }));
    auto store = makeTile (makePack ({ { "name", "Kicks" }, { "price", 4 } }));

    // The tiles are rendered before their buttons are examined, so the flags read below are those
    // that hold after a paint.
    const auto allImage = render (*all), userImage = render (*user), storeImage = render (*store);
    for (auto* tile : { all.get(), user.get() })
    {
        EXPECT_FALSE (tile->viewButton.isVisible());
        EXPECT_FALSE (tile->buyButton.isVisible());
        EXPECT_FALSE (tile->downloadButton.isVisible());
    }
    EXPECT_TRUE (store->viewButton.isVisible());
    EXPECT_TRUE (store->buyButton.isVisible());

    // One pixel away from the texts is enough to show the tint. The second render of "User" shows
    // that this pixel is stable between paints, so the difference from "All" comes from the tile
    // itself.
    EXPECT_TRUE (rendersDiffer (allImage, userImage, { 150, 150, 1, 1 }));
    EXPECT_TRUE (rendersEqual (userImage, render (*user), { 150, 150, 1, 1 }));

    // the green price sits top right on a store tile only
    const juce::Rectangle<int> priceArea (100, 4, 92, 10);
    // The streamed message is evaluated only when the check fails, so saveRender writes no picture
    // on a passing run.
    EXPECT_TRUE (hasGreen (storeImage, priceArea)) << saveRender (storeImage, "store").getFullPathName();
    EXPECT_FALSE (hasGreen (userImage, priceArea)) << saveRender (userImage, "user").getFullPathName();
    EXPECT_FALSE (hasGreen (allImage, priceArea)) << saveRender (allImage, "all").getFullPathName();
}

TEST_F (PackColumnTest, TheDownloadButtonShowsOnlyWithAnInstallerLink)
{
    auto with = makeTile (makePack ({ { "name", "Kicks" }, { "installer_link_win", mediaLink ("i.zip") } }));
    auto without = makeTile (makePack ({ { "name", "Snares" } }));
    render (*with);
    render (*without);
    EXPECT_TRUE (with->downloadButton.isVisible());
    EXPECT_FALSE (without->downloadButton.isVisible());
}

TEST_F (PackColumnTest, ViewAsksForTheClipsOfAClipPackAndThePresetsOfAPresetPack)
{
    settle();
    // Counts are taken after settling and later compared as "before + 1", so requests that the
    // fixture itself caused do not upset the test.
    const auto clipsBefore = requestsTo ("audioclip/search_audio/"), presetsBefore = requestsTo ("presets/get_presets/");
    // Both packs have the id 7. What separates them is "producer": with it the tile searches
    // clips, without it presets.
    auto clips = makeTile (makePack ({ { "name", "Kicks" }, { "id", 7 }, { "producer", "dj" } }));
    clips->viewButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("audioclip/search_audio/") == clipsBefore + 1; }));
    const auto clipSearch = service.getRequestsTo ("audioclip/search_audio/").getLast();
    EXPECT_EQ (clipSearch.field ("pack"), "7");
    EXPECT_EQ (clipSearch.field ("page"), "1");

    auto presets = makeTile (makePack ({ { "name", "Leads" }, { "id", 7 } }));
    presets->viewButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("presets/get_presets/") == presetsBefore + 1; }));
    EXPECT_EQ (service.getRequestsTo ("presets/get_presets/").getLast().field ("pack_id"), "7");
    EXPECT_EQ (client->currentQuery.packId, 7);

    // a pack without "id" or "producer" asks nothing
    auto bare = makeTile (makePack ({ { "name", "Bare" } }));
    // explore() is called directly here, and settling gives a stray request time to arrive before
    // the counts are read again.
    bare->explore();
    settle();
    EXPECT_EQ (requestsTo ("presets/get_presets/"), presetsBefore + 1);
    EXPECT_EQ (requestsTo ("audioclip/search_audio/"), clipsBefore + 1);
}

TEST_F (PackColumnTest, BuySendsThePackPurchaseForTheSignedInAccount)
{
    signInAs (false);
    auto tile = makeTile (makePack ({ { "name", "Kicks" }, { "id", 7 }, { "price", 4 } }));
    // triggerClick posts a message instead of clicking at once, so nothing is sent until the
    // messages are pumped.
    tile->buyButton.triggerClick();
    pumpMessages (20);
    const auto sent = service.getRequestsTo ("presets/purchase_pack/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent.getFirst().field ("pack_id"), "7");
    EXPECT_EQ (sent.getFirst().field ("user_id"), secretId);
    EXPECT_TRUE (notices.contains ("Purchase Complete!"));
}

TEST_F (PackColumnTest, DownloadFetchesTheInstallerOnlyFromTheService)
{
    settle();
    // The size of 9 leaves out the string's terminator. The content need not be an archive, as the
    // test looks no further than the request.
    juce::MemoryBlock bytes ("not a zip", 9);
    service.setFile ("media/i.zip", bytes);

    auto foreign = makeTile (makePack ({ { "name", "Kicks" }, { "installer_link_win", "http://other.example/i.zip" } }));
    // The refused links go straight to downloadInstaller(), so the refusal cannot be mistaken for
    // a button that was hidden or did not react.
    foreign->downloadInstaller();
    EXPECT_FALSE (client->hasPendingRequests());

    auto notALink = makeTile (makePack ({ { "name", "Snares" }, { "installer_link_win", "i.zip" } }));
    notALink->downloadInstaller();
    EXPECT_FALSE (client->hasPendingRequests());

    auto own = makeTile (makePack ({ { "name", "Hats" }, { "installer_link_win", mediaLink ("media/i.zip") } }));
    own->downloadButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (pumpUntil ([this] { return requestsTo ("media/i.zip") == 1; }));
}

TEST_F (PackColumnTest, ACuratorsPictureDropUploadsTheArtworkThenAsksForThePackAgain)
{
    signInAs (true);
    settle();
    const auto png = pictureFile ("art.png");
    const auto jpg = pictureFile ("art.jpg");

    auto clipPack = makeTile (makePack ({ { "name", "Kicks" }, { "id", 7 }, { "producer", "dj" } }));
    EXPECT_TRUE (clipPack->isInterestedInFileDrag ({ png.getFullPathName() }));

    clipPack->filesDropped ({ jpg.getFullPathName() }, 10, 10);
    EXPECT_FALSE (client->hasPendingRequests()) << "a \".jpg\" is not taken";

    // In a mixed drop the PNG is the one that goes up; the file name is checked in the upload's
    // parts below.
    clipPack->filesDropped ({ png.getFullPathName(), jpg.getFullPathName() }, 10, 10);
    // The info request is the later of the two, so once it has arrived the upload must be in the
    // service's list as well.
    ASSERT_TRUE (pumpUntil ([this] { return requestsTo ("pack/get_pack_info/") == 1; }));
    const auto all = service.getRequests();
    int uploadAt = -1, infoAt = -1;
    for (int i = 0; i < all.size(); ++i)
    {
        if (all[i].path == "/clips/pack/update/")
            uploadAt = i;
        if (all[i].path == "/pack/get_pack_info/")
            infoAt = i;
    }
    // Without this check a missing upload would leave uploadAt at -1, which passes the "less than
    // infoAt" test and then indexes the array out of range.
    ASSERT_GE (uploadAt, 0);
    EXPECT_LT (uploadAt, infoAt);

    const auto& upload = all.getReference (uploadAt);
    EXPECT_EQ (upload.method, "POST");
    bool sawId = false, sawImage = false;
    for (const auto& part : upload.parts)
    {
        if (part.name == "id")
            sawId = part.value == "7";
        if (part.name == "pack_image")
            sawImage = part.fileName == "art.png" && part.contentType == "image" && part.size > 0;
    }
    EXPECT_TRUE (sawId);
    EXPECT_TRUE (sawImage);
    EXPECT_EQ (all.getReference (infoAt).field ("id"), "7");

    // Without "producer" the same drop goes to the preset addresses, and the pack id travels as
    // "pack_id" instead of "id".
    auto presetPack = makeTile (makePack ({ { "name", "Leads" }, { "id", 7 } }));
    presetPack->filesDropped ({ png.getFullPathName() }, 10, 10);
    ASSERT_TRUE (pumpUntil ([this] { return requestsTo ("presets/get_pack/") == 1; }));
    EXPECT_EQ (requestsTo ("presets/pack/update/"), 1);
    EXPECT_EQ (service.getRequestsTo ("presets/get_pack/").getFirst().field ("pack_id"), "7");
}

TEST_F (PackColumnTest, OthersAreNotOfferedTheDropAndTheirDropsSendNothing)
{
    signInAs (false);
    settle();
    const auto png = pictureFile ("art.png");
    auto tile = makeTile (makePack ({ { "name", "Kicks" }, { "id", 7 }, { "producer", "dj" } }));
    EXPECT_FALSE (tile->isInterestedInFileDrag ({ png.getFullPathName() }));
    // The drop is delivered although the tile showed no interest, so filesDropped has to refuse by
    // itself and not rely on isInterestedInFileDrag.
    tile->filesDropped ({ png.getFullPathName() }, 10, 10);
    EXPECT_FALSE (client->hasPendingRequests());
}

TEST_F (PackColumnTest, DownloadedArtworkIsDrawnOnTheTile)
{
    const auto link = mediaLink ("media/art.png");
    // The picture is placed where a download of this link would be stored, so the tile can find it
    // without the service offering a file.
    const auto local = juce::File (API_Adaptor::localPathForUrl (juce::URL (link)));
    local.getParentDirectory().createDirectory();
    juce::Image red (juce::Image::RGB, 50, 50, false);
    red.clear (red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (red, out);
    ASSERT_TRUE (local.replaceWithData (out.getData(), out.getDataSize()));

    auto tile = makeTile (makePack ({ { "name", "Kicks" }, { "image_link", link } }));
    const auto image = render (*tile);
    EXPECT_EQ (tile->artworkPath, local.getFullPathName());
    ASSERT_TRUE (tile->artwork.isValid());
    // The source is opaque, so an alpha of about 127 means the kept artwork is faded to half of
    // 255. That is also why the rendered pixel is only required to be redder than blue by 40, not
    // pure red.
    EXPECT_NEAR (tile->artwork.getPixelAt (10, 10).getAlpha(), 127, 1);
    const auto c = image.getPixelAt (80, 80);
    EXPECT_GT (c.getRed(), c.getBlue() + 40) << saveRender (image, "artwork").getFullPathName();

    // a damaged picture is not kept, so a later paint tries again
    local.replaceWithText ("not a picture");
    // The tile already holds a good path at this point, so the failed load has to clear it, and
    // the paint that follows must not bring it back.
    tile->fetchArtwork();
    render (*tile);
    EXPECT_TRUE (tile->artworkPath.isEmpty());
}
