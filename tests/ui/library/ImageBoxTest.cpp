#include "framework/DataFolders.h"
#include "ui/library/ImageBox.h"

#include "support/RenderTestSupport.h"
#include "support/StandInService.h"

using namespace rivetta::test;

namespace
{
juce::File writePicture (const juce::File& file, int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::white);
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

class ImageBoxTest : public StandInTest
{
protected:
    static int shownWidth (const ImageBox& box) { return box.getImage().isValid() ? box.getImage().getWidth() : 0; }
    const juce::File files = dataRoot.getAppData().getChildFile ("files");
};
} // namespace

TEST_F (ImageBoxTest, ALocalPictureShowsAndAnythingElseClearsTheBox)
{
    ImageBox box;
    const auto picture = writePicture (files.getChildFile ("p.png"), 8, 6);
    const auto notes = files.getChildFile ("notes.png");
    notes.replaceWithText ("not a picture");

    box.setImageSource (picture.getFullPathName());
    EXPECT_EQ (shownWidth (box), 8);
    box.setImageSource ({});
    EXPECT_EQ (shownWidth (box), 0);

    for (const auto& source : { notes.getFullPathName(), juce::String ("p.png"), files.getChildFile ("gone.png").getFullPathName() })
    {
        box.setImageFile (picture);
        box.setImageSource (source);
        EXPECT_EQ (shownWidth (box), 0) << source;
    }
}

TEST_F (ImageBoxTest, AnAddressShowsItsDownloadOrFetchesItOnlyFromTheServicesHosts)
{
    ImageBox box;
    const auto local = writePicture (downloadsFolder().getChildFile ("pics").getChildFile ("a.png"), 5, 5);
    box.setImageSource (service.getAddress() + "pics/a.png");
    EXPECT_EQ (shownWidth (box), 5);
    EXPECT_EQ (box.getPendingDownload(), juce::String());

    // another host is never asked
    local.deleteFile();
    box.setImageSource ("http://example.com/pics/a.png");
    EXPECT_EQ (shownWidth (box), 0);
    EXPECT_EQ (box.getPendingDownload(), juce::String());
    pumpMessages (100);
    EXPECT_FALSE (box.getClient().hasPendingRequests());

    juce::MemoryOutputStream png;
    juce::Image image (juce::Image::RGB, 7, 7, true);
    juce::PNGImageFormat().writeImageToStream (image, png);
    service.setFile ("pics/a.png", png.getMemoryBlock());
    box.setImageSource (service.getAddress() + "pics/a.png");
    EXPECT_EQ (box.getPendingDownload(), local.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return shownWidth (box) == 7; }));
    EXPECT_EQ (box.getPendingDownload(), juce::String());
}

TEST_F (ImageBoxTest, TheVignetteDarkensTheEdgesOfThePicture)
{
    ImageBox box;
    box.setSize (100, 60);
    box.setImageFile (writePicture (files.getChildFile ("w.png"), 100, 60));
    EXPECT_FALSE (box.isShowingVignette());
    const auto plain = render (box);
    box.showVignette (true);
    const auto darkened = render (box);
    EXPECT_TRUE (rendersDiffer (plain, darkened, { 0, 0, 10, 10 }));
    EXPECT_TRUE (rendersEqual (plain, darkened, { 48, 28, 4, 4 }, 8));
}
