#include "framework/DataFolders.h"
#include "ui/library/ImageBox.h"

#include "support/RenderTestSupport.h"
#include "support/StandInService.h"

using namespace rivetta::test;

namespace
{
juce::Image filled (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::MemoryBlock encoded (const juce::Image& image, juce::ImageFileFormat& format)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::File writePicture (const juce::File& file, int w, int h, juce::Colour colour = juce::Colours::white)
{
    file.getParentDirectory().createDirectory();
    juce::PNGImageFormat png;
    // Both encodings are temporaries that live until the whole statement ends, so the pointer
    // stays valid during the write. Equal input gives equal bytes, so the size from one fits the
    // data of the other.
    file.replaceWithData (encoded (filled (w, h, colour), png).getData(), encoded (filled (w, h, colour), png).getSize());
    return file;
}

class ImageBoxTest : public StandInTest
{
protected:
    static int shownWidth (const ImageBox& box) { return box.hasPicture() ? box.getImage().getWidth() : 0; }

    juce::String address (const juce::String& subPath) const { return service.getAddress() + subPath; }
    static juce::File localFileOf (const juce::String& subPath) { return downloadsFolder().getChildFile (subPath); }

    // The finished downloads still held by the box's client, by file name.
    static juce::StringArray heldDownloads (ImageBox& box)
    {
        juce::StringArray names;
        for (const auto& reply : box.getClient().getRepliesCopy())
            if (reply.isDownload())
                names.add (juce::File (reply.text).getFileName());
        return names;
    }

    const juce::File files = dataRoot.getAppData().getChildFile ("files");
};
} // namespace

TEST_F (ImageBoxTest, TheShorterSideFitsTheBoxAndThePictureRepeatsAcross)
{
    ImageBox box;
    bool self = true, children = true;
    box.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children); // clicks pass through to what lies below
    box.setSize (300, 100);
    box.setImageFile (writePicture (files.getChildFile ("red.png"), 1000, 500, juce::Colours::red));

    ASSERT_TRUE (box.getDisplayImage().isValid());
    // The height of 500 is brought down to 100, a scale of 0.2, so the width of 1000 becomes 200.
    // The 300 wide box then has room for a second copy from x 200.
    EXPECT_EQ (box.getDisplayImage().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    const auto picture = render (box);
    EXPECT_TRUE (colourAt (picture, 150, 50, juce::Colours::red));
    EXPECT_TRUE (colourAt (picture, 250, 50, juce::Colours::red)); // the second tile

    box.setSize (0, 100);
    EXPECT_FALSE (box.getDisplayImage().isValid());
}

TEST_F (ImageBoxTest, LocalSourcesLoadDirectlyAndTheSameSourceTwiceChangesNothing)
{
    ImageBox box;
    box.setSize (50, 50);
    const auto room = writePicture (files.getChildFile ("room pic.png"), 8, 6);
    const auto other = writePicture (files.getChildFile ("other.png"), 9, 9);

    box.setImageSource (room.getFullPathName());
    EXPECT_EQ (shownWidth (box), 8);
    EXPECT_FALSE (box.isFetching());

    // a picture set as a file stays when the previous source comes again
    box.setImageFile (other);
    // A source is compared with the last source text, not with the picture on show, so this call
    // does nothing and the 9 wide picture stays.
    box.setImageSource (room.getFullPathName());
    EXPECT_EQ (shownWidth (box), 9);

    // text that is neither an address nor an absolute path keeps the picture; empty text clears it
    box.setImageSource ("room pic.png");
    EXPECT_EQ (shownWidth (box), 9);
    box.setImageSource ({});
    EXPECT_EQ (shownWidth (box), 0);
    EXPECT_FALSE (box.getDisplayImage().isValid());

    // a file that is no picture shows nothing
    const auto notes = files.getChildFile ("notes.png");
    notes.replaceWithText ("not a picture");
    box.setImageSource (notes.getFullPathName());
    EXPECT_EQ (shownWidth (box), 0);
}

TEST_F (ImageBoxTest, AnAddressShowsItsLocalFileOrQueuesOneDownload)
{
    ImageBox box;
    box.setSize (50, 50);

    // already downloaded: shown at once, nothing asked
    writePicture (localFileOf ("pics/a.png"), 5, 5);
    box.setImageSource (address ("pics/a.png"));
    EXPECT_EQ (shownWidth (box), 5);
    EXPECT_FALSE (box.isFetching());
    // Gives a wrongly queued request time to reach the service before the requests are counted.
    pumpMessages (50);
    EXPECT_EQ (service.getRequestsTo ("pics/a.png").size(), 0);

    // another host is never asked, and shows nothing
    box.setImageSource ("http://other.example/p.png");
    // The 5 wide picture from before is dropped, unlike with text that is no address at all.
    EXPECT_EQ (shownWidth (box), 0);
    EXPECT_FALSE (box.isFetching());

    // not yet there: queued, no picture until it arrives; the same source again asks nothing more,
    // even once the file has appeared
    service.setFault ("pics/late.png", StandInService::Fault::stall);
    box.setImageSource (address ("pics/late.png"));
    EXPECT_TRUE (box.isFetching());
    EXPECT_EQ (box.getPendingDownload(), localFileOf ("pics/late.png").getFullPathName());
    EXPECT_EQ (shownWidth (box), 0);
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    // The 7 wide file would show if the box looked on disk again. A repeated source is turned away
    // before that, so the width stays 0.
    writePicture (localFileOf ("pics/late.png"), 7, 7);
    box.setImageSource (address ("pics/late.png"));
    EXPECT_EQ (shownWidth (box), 0);
    EXPECT_EQ (service.getRequestsTo ("pics/late.png").size(), 1);
    service.release();
}

TEST_F (ImageBoxTest, AFinishedPictureDownloadIsShownAndOtherFilesAreLeft)
{
    juce::JPEGImageFormat jpeg;
    // The upper-case ending checks that a picture is recognised whatever the case of its
    // extension.
    service.setFile ("pics/b.JPG", encoded (filled (12, 4, juce::Colours::blue), jpeg));
    service.setFile ("docs/n.txt", juce::MemoryBlock ("text", 4));
    service.setReply ("pics/missing.png", 404, "gone");

    ImageBox box;
    box.setSize (40, 40);

    box.setImageSource (address ("docs/n.txt"));
    ASSERT_TRUE (pumpUntil ([&] { return heldDownloads (box).contains ("n.txt"); }));
    EXPECT_EQ (shownWidth (box), 0);

    box.setImageSource (address ("pics/missing.png"));
    // A failed download ends the fetching state as well; the short pump after it lets late
    // callbacks run before the width is checked.
    ASSERT_TRUE (pumpUntil ([&] { return ! box.isFetching(); }));
    pumpMessages (20);
    EXPECT_EQ (shownWidth (box), 0);

    box.setImageSource (address ("pics/b.JPG"));
    ASSERT_TRUE (pumpUntil ([&] { return shownWidth (box) == 12; }));
    EXPECT_TRUE (box.getDisplayImage().isValid());
    EXPECT_EQ (box.getPendingDownload(), juce::String());
    // The box takes its own picture's reply out of the client and leaves the text file's reply
    // there.
    EXPECT_FALSE (heldDownloads (box).contains ("b.JPG"));
    EXPECT_TRUE (heldDownloads (box).contains ("n.txt"));
}

TEST_F (ImageBoxTest, TheLoadingDotsFollowTheMillisecondsAndShowOnlyWhileFetching)
{
    // The second falls into thirds: 333 still lies in the first with two dots, 400 in the next
    // with three, 700 and 999 in the last with four.
    const std::pair<int, const char*> cases[] = { { 0, ".." }, { 333, ".." }, { 400, "..." }, { 700, "...." }, { 999, "...." } };
    for (const auto& [ms, dots] : cases)
        EXPECT_EQ (ImageBox::dotsFor (ms), dots) << ms;

    ImageBox box;
    box.setSize (120, 60);
    box.setImageSource ({});
    const auto idle = render (box);

    service.setFault ("pics/slow.png", StandInService::Fault::stall);
    box.setImageSource (address ("pics/slow.png"));
    ASSERT_TRUE (box.isFetching());
    const auto loading = render (box);
    // How many dots show depends on the clock, so the check asks for some difference here and not
    // for an exact image.
    EXPECT_TRUE (rendersDiffer (idle, loading, { 30, 10, 60, 30 }));
    EXPECT_TRUE (rendersEqual (idle, loading, { 0, 45, 120, 15 })); // dots only in the upper two thirds
    service.release();
}

TEST_F (ImageBoxTest, TheVignetteDarkensTowardsTheEdges)
{
    ImageBox box;
    box.setSize (100, 60);
    // White and the same size as the box, so any darkening comes from the vignette.
    box.setImageFile (writePicture (files.getChildFile ("w.png"), 100, 60));
    EXPECT_FALSE (box.isShowingVignette());
    const auto plain = render (box);
    box.showVignette = true;
    const auto darkened = render (box);

    const auto brightness = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
    EXPECT_LT (brightness (darkened, 50, 30), brightness (plain, 50, 30));
    EXPECT_LT (brightness (darkened, 97, 57), brightness (darkened, 50, 30));
}
