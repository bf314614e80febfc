// The profile picture: fetching, choosing, saving and uploading it.
#include "ui/account/UserImageBox.h"

#include "support/MouseTestSupport.h"

#include "AccountScreenFixture.h"

using namespace rivetta::test;

namespace
{
// Both paths serve twice: to set a fault or build a request, and to look up what reached the
// service.
constexpr const char* uploadPath = "registration/upload_profile_image/";
constexpr const char* userInfoPath = "registration/get_user_info/";

// Columns x < 50 red, 50 to 249 green, from 250 blue.
juce::Image stripes()
{
    // The middle 200 by 200 square of this 300 by 200 picture starts at column (300 - 200) / 2 =
    // 50 and ends at 249, which is exactly the green band. Red or blue in a result therefore means
    // that the crop was off centre or missing.
    juce::Image image (juce::Image::RGB, 300, 200, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, 50, 200);
    g.setColour (juce::Colour (0xff00ff00));
    g.fillRect (50, 0, 200, 200);
    g.setColour (juce::Colours::blue);
    g.fillRect (250, 0, 50, 200);
    return image;
}

juce::Image filled (juce::Colour colour, int size = 40)
{
    juce::Image image (juce::Image::RGB, size, size, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// The old file is deleted first because a juce::FileOutputStream opens an existing file at its
// end, so a second picture would be appended to the first. The result is false when the stream
// does not open or the encoding fails.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Puts a reply straight into the adaptor's list, with the path both as a file URL in the request
// and as the text. The list is guarded by replyLock. Nobody is notified here, so the caller runs
// the box's listener callback itself.
void addDownload (API_Adaptor& client, const juce::String& path, int status = 1)
{
    ApiReply reply;
    reply.request = juce::URL (juce::File (path));
    reply.text = path;
    reply.status = status;
    const juce::ScopedLock sl (client.replyLock);
    client.replies.add (reply);
}
} // namespace

class UserImageBoxTest : public AccountScreenTest
{
protected:
    // Only builds the path and creates nothing: writePng makes the folder, and notes.txt is handed
    // to the box without ever being written.
    juce::File chosen (const juce::String& name) const { return dataRoot.getAppData().getChildFile ("chosen").getChildFile (name); }
};

TEST_F (UserImageBoxTest, AChosenPictureIsCroppedSavedAndUploadedWithoutWaiting)
{
    signInAs (12, "u@x.y");
    UserImageBox box;
    box.setSize (100, 100);
    ASSERT_EQ (box.getUserId(), 12);

    const auto picture = chosen ("pick.png");
    ASSERT_TRUE (writePng (stripes(), picture));
    // The stall has to be in place before the upload starts, so that the saved file is checked
    // while the service still holds the request.
    service.setFault (uploadPath, StandInService::Fault::stall);

    box.uploadImage (picture);

    // the picture is saved before the upload, which is still held by the service
    const auto saved = settingsFolder().getChildFile ("Profile Image.jpeg");
    ASSERT_TRUE (saved.existsAsFile());
    const auto stored = juce::ImageFileFormat::loadFrom (saved);
    ASSERT_EQ (stored.getWidth(), 80);
    ASSERT_EQ (stored.getHeight(), 80);
    // Green at the corners needs a central crop: with 200 source pixels over 80, column 1 comes
    // from about 50 + 2.5 = 52 and column 78 from about 245. Squeezing the whole width into 80
    // would take column 1 from about source column 4, which is red. The tolerance of 24 leaves
    // room for JPEG losses.
    for (const auto& p : { juce::Point<int> (1, 1), juce::Point<int> (40, 40), juce::Point<int> (78, 78), juce::Point<int> (1, 78) })
        EXPECT_TRUE (colourAt (stored, p.x, p.y, juce::Colour (0xff00ff00), 24)) << p.toString();
    EXPECT_EQ (box.getImage().getWidth(), 80);

    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    EXPECT_FALSE (notices.contains ("Profile Updated"));
    EXPECT_TRUE (box.isUploading());

    service.release();
    EXPECT_TRUE (noticeArrives ("Profile Updated"));

    const auto uploads = service.getRequestsTo (uploadPath);
    ASSERT_EQ (uploads.size(), 1);
    // The names are collected because the checks inside the loop run only for parts that are
    // there; a missing part is caught after it.
    juce::StringArray parts;
    for (const auto& part : uploads[0].parts)
    {
        parts.add (part.name);
        if (part.name == "profile_image")
        {
            EXPECT_EQ (part.contentType, "image/jpeg");
            // What goes out is the saved JPEG, byte count included, not the PNG that was picked.
            EXPECT_EQ (part.size, saved.getSize());
        }
        if (part.name == "user_email")
            EXPECT_EQ (part.value, "u@x.y");
    }
    EXPECT_TRUE (parts.contains ("profile_image")) << parts.joinIntoString (",");
    EXPECT_TRUE (parts.contains ("user_email")) << parts.joinIntoString (",");
}

TEST_F (UserImageBoxTest, APictureThatDoesNotDecodeChangesNothing)
{
    signInAs (12, "u@x.y");
    UserImageBox box;

    const auto saved = settingsFolder().getChildFile ("Profile Image.jpeg");
    ASSERT_TRUE (saved.getParentDirectory().createDirectory());
    ASSERT_TRUE (saved.replaceWithText ("the old picture"));
    // A juce::Image shares its pixels with its copies, so without createCopy a change made in
    // place would alter both sides of the later comparison.
    const auto before = box.getImage().createCopy();

    const auto noise = chosen ("noise.png");
    noise.getParentDirectory().createDirectory();
    juce::MemoryBlock bytes;
    // The fixed seed gives the same bytes on each run.
    juce::Random random (7);
    for (int i = 0; i < 4096; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        bytes.append (&byte, 1);
    }
    ASSERT_TRUE (noise.replaceWithData (bytes.getData(), bytes.getSize()));

    box.uploadImage (noise);
    EXPECT_TRUE (noticeArrives ("Image could not be read"));
    EXPECT_EQ (saved.loadFileAsString(), "the old picture");
    EXPECT_TRUE (rendersEqual (box.getImage(), before, 0));

    // neither does a file that is no picture, nor a cancelled choice
    box.uploadImage (chosen ("notes.txt"));
    box.uploadImage (juce::File());
    pumpMessages (100);
    EXPECT_FALSE (box.isUploading());
    EXPECT_EQ (service.getRequestsTo (uploadPath).size(), 0);
    EXPECT_EQ (saved.loadFileAsString(), "the old picture");
}

TEST_F (UserImageBoxTest, OnlyTheOwnPictureOpensTheChooser)
{
    signInAs (12, "u@x.y");
    UserImageBox box;
    box.setSize (100, 100);
    int opened = 0;
    // Takes the place of the native file dialog and answers before it returns, so the count can be
    // checked right after the click.
    box.setFileChooserLauncher ([&] (std::function<void (const juce::File&)> done) {
        ++opened;
        done (juce::File()); // cancelled
    });

    box.setUserId (99);
    click (box, { 50.0f, 50.0f });
    EXPECT_EQ (opened, 0);

    box.setUserId (12);
    click (box, { 50.0f, 50.0f });
    EXPECT_EQ (opened, 1);
    EXPECT_FALSE (box.isUploading());
}

TEST_F (UserImageBoxTest, AUserIdFetchesTheRecordOnceAndNoUserShowsTheIcon)
{
    UserImageBox box;
    box.setSize (100, 100);
    box.setUserId (12);
    // The same id again must not send a second request; the pump after the first one gives it time
    // to show up.
    box.setUserId (12);
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo (userInfoPath).size() == 1; }));
    pumpMessages (200);
    const auto asked = service.getRequestsTo (userInfoPath);
    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0].field ("user_id"), "12");

    box.setUserId (-1);
    pumpMessages (200);
    EXPECT_EQ (service.getNumRequests(), 1);
    EXPECT_TRUE (colourAt (box.getImage(), 5, 5, juce::Colour (UserImageBox::greyArgb)));

    const auto image = render (box);
    EXPECT_TRUE (colourAt (image, 10, 10, juce::Colour (UserImageBox::greyArgb)));
    // The icon leaves ink in the middle 50 by 50 pixels, while the patch from 5 to 19 near the
    // corner stays plain grey.
    EXPECT_TRUE (hasInk (image, { 25, 25, 50, 50 }, juce::Colour (UserImageBox::greyArgb)));
    EXPECT_TRUE (regionIs (image, { 5, 5, 15, 15 }, juce::Colour (UserImageBox::greyArgb)));
}

TEST_F (UserImageBoxTest, ARecordsPictureIsShownFromTheLibraryOrDownloadedThere)
{
    UserImageBox box;
    box.setSize (100, 100);
    box.setUserId (12);
    // the service's record has no picture: the reply is used up all the same
    ASSERT_TRUE (pumpUntil ([&] {
        // The request count is part of the condition because a box that has not asked yet has
        // nothing pending and no replies either. Waiting for the real reply to be used up keeps it
        // from mixing with the ones injected below.
        return service.getNumRequests() == 1 && ! box.getAdaptor().hasPendingRequests() && box.getAdaptor().getNumReplies() == 0;
    }));

    // a picture already in the library is shown; nothing is fetched and the reply goes
    const auto address = service.getAddress() + "media/p.png";
    // This is the path the adaptor itself derives from the address, so a file written here counts
    // as already downloaded.
    const auto local = juce::File (API_Adaptor::localPathForUrl (juce::URL (address)));
    ASSERT_TRUE (writePng (filled (juce::Colours::red), local));

    const auto userInfo = API_Adaptor::makeRequestUrl (userInfoPath).withParameter ("user_id", "12");
    box.getAdaptor().injectReply (userInfo, R"({"profile_image": ")" + address + R"("})");
    ASSERT_TRUE (pumpUntil ([&] { return box.getAdaptor().getNumReplies() == 0; }));
    EXPECT_TRUE (colourAt (render (box), 50, 50, juce::Colours::red));
    EXPECT_FALSE (box.getAdaptor().isDownloading ({}));
    EXPECT_FALSE (box.getAdaptor().hasPendingRequests());

    // an address outside the service is never fetched
    box.getAdaptor().injectReply (userInfo, R"({"profile_image": "http://other.example/p.png"})");
    ASSERT_TRUE (pumpUntil ([&] { return box.getAdaptor().getNumReplies() == 0; }));
    pumpMessages (100);
    // The service would not see a fetch from another host, so its request count alone proves too
    // little and the adaptor is asked as well.
    EXPECT_FALSE (box.getAdaptor().isDownloading ({}));
    EXPECT_EQ (service.getNumRequests(), 1);

    // a finished picture download is shown whatever the case of its extension, anything else is left
    const auto folder = dataRoot.getDataRoot().getChildFile ("Downloads/API");
    const auto green = folder.getChildFile ("pic.PNG");
    ASSERT_TRUE (writePng (filled (juce::Colour (0xff00ff00)), green));
    addDownload (box.getAdaptor(), folder.getChildFile ("take.wav").getFullPathName());
    // The only dot is in the folder name, so taking whatever follows the last dot of the whole
    // path as the extension would go wrong here.
    addDownload (box.getAdaptor(), folder.getChildFile ("a.b/file").getFullPathName());
    addDownload (box.getAdaptor(), green.getFullPathName());
    // Called directly, so the three replies are handled before the next line, without the message
    // loop. The picture is last in the list and must be found behind the two that stay, which keep
    // their order.
    box.changeListenerCallback (&box.getAdaptor());

    EXPECT_TRUE (colourAt (render (box), 50, 50, juce::Colour (0xff00ff00)));
    const auto left = box.getAdaptor().getRepliesCopy();
    ASSERT_EQ (left.size(), 2);
    EXPECT_TRUE (left[0].text.endsWith ("take.wav"));
    EXPECT_TRUE (left[1].text.endsWith ("file"));
}

TEST_F (UserImageBoxTest, UploadsGoOneAtATimeAndTheBoxStopsItsUploadWhenItGoes)
{
    signInAs (12, "u@x.y");
    const auto picture = chosen ("pick.png");
    ASSERT_TRUE (writePng (stripes(), picture));
    service.setFault (uploadPath, StandInService::Fault::stall);

    {
        UserImageBox box;
        box.uploadImage (picture);
        ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

        // a second choice waits for the first upload, then goes once
        box.uploadImage (picture);
        // Without the queue, the second upload would arrive during this pump and the stalled count
        // would be 2.
        pumpMessages (200);
        EXPECT_EQ (service.getNumStalled(), 1);
        service.release();
        // The fault outlives release(), so the second upload is held in its turn: two requests
        // seen, one of them stalled.
        ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo (uploadPath).size() == 2 && service.getNumStalled() == 1; }));
        service.release();
        // both outcomes are shown before the next step, so none arrives late
        ASSERT_TRUE (pumpUntil ([&] { return ! box.isUploading() && notices.indexOf ("Profile Updated", false, 1) > 0; }));
        EXPECT_EQ (service.getRequestsTo (uploadPath).size(), 2);

        // the box goes while its upload is held: the upload is stopped, not waited for
        notices.clear();
        box.uploadImage (picture);
        ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    }
    // The third upload is never released by the test, so a box that waited for its reply while
    // being destroyed would be held up before this point.
    pumpMessages (200);
    EXPECT_FALSE (notices.contains ("Profile Updated"));
}
