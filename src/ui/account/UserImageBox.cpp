/*
 * Shows a user's profile picture and lets the signed-in user replace it. A new user id asks the
 * client for the user's details; that reply names a picture address, which is shown from disk if
 * already there and passed on for download, and the finished download comes back through the same
 * change callback. A chosen file is decoded, cropped, saved and then uploaded by a worker thread,
 * which shares the client with the box. The save must come before the upload request, since the
 * worker is given nothing but the file's path.
 */
#include "ui/account/UserImageBox.h"

#include "framework/DataFolders.h"
#include "platform/PathHelper.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/ImageFileReader.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier userIdKey ("userId"), profileImageKey ("profile_image");

bool isUserInfoReply (const ApiReply& reply)
{
    const auto address = API_Adaptor::makeRequestUrl ("registration/get_user_info/").toString (false);
    // Without the first test an empty address would match a reply whose address is empty too.
    return address.isNotEmpty() && reply.getAddress() == address;
}

bool hasImageExtension (const juce::String& path)
{
    const auto extension = PathHelper::extensionOf (path);
    for (const auto* known : { "jpg", "jpeg", "png" })
        if (extension.equalsIgnoreCase (known))
            return true;
    return false;
}
} // namespace

//==============================================================================
UserImageBox::Uploader::Uploader (API_Adaptor& clientToUse, const juce::File& picture)
    : rivetta::CooperativeThread ("Profile Image Upload"), client (clientToUse), path (picture.getFullPathName())
{
}

UserImageBox::Uploader::~Uploader()
{
    // A transfer that began just before the request to exit is stopped on the next round.
    signalThreadShouldExit();
    while (! waitForThreadToExit (50))
        client.cancelTransfers();
    stopCooperatively();
}

// Asks for one upload of the picture as it is now saved. While a run is busy this only sets the
// flag, so three requests during one upload lead to one more upload, not three.
void UserImageBox::Uploader::request()
{
    {
        const juce::ScopedLock sl (lock);
        pending = true;
        if (busy)
            return;
        busy = true;
    }

    // The previous run has left its loop already; wait for its very end before starting again.
    stopCooperatively();
    startThread();
}

void UserImageBox::Uploader::run()
{
    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);
            // The flag is tested and busy cleared under one lock. A request therefore either is
            // seen by this loop or finds busy false and starts a new run; none can fall in
            // between.
            if (! pending || threadShouldExit())
            {
                pending = false;
                busy = false;
                return;
            }
            // Cleared before the upload begins, so a picture saved during the transfer sets it
            // again and gets another round.
            pending = false;
        }

        client.uploadProfileImage (path);
    }
}

//==============================================================================
UserImageBox::UserImageBox()
    : context (ScreenContext::get()), profileImageFile (settingsFolder().getChildFile ("Profile Image.jpeg")), accountTree (context->getUserData()), uploader (adaptor, profileImageFile)
{
    // Listening starts before setUserId, which sends the first request, so its reply finds a
    // listener.
    adaptor.addChangeListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setUserId (context->getUserId());
    accountTree.addListener (this);
}

UserImageBox::~UserImageBox()
{
    accountTree.removeListener (this);
    adaptor.removeChangeListener (this);
    chooser.reset();
}

void UserImageBox::setUserId (int id)
{
    // The same id again sends no second request and keeps the picture.
    if (id == userId)
        return;

    userId = id;
    // The previous user's picture is painted over at once, so it is not shown under the new id
    // while the details are on their way.
    if (image.isValid())
        image.clear (image.getBounds(), juce::Colour (greyArgb));

    adaptor.requestUserInfo (id);
    repaint();
}

juce::Image UserImageBox::readImage (const juce::File& file)
{
    return ImageFileReader::read (file);
}

void UserImageBox::loadSavedImage()
{
    // A missing file leaves the current picture as it is.
    if (profileImageFile != juce::File() && profileImageFile.existsAsFile())
        image = readImage (profileImageFile);
}

//==============================================================================
void UserImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &adaptor)
    {
        repaint();
        return;
    }

    if (adaptor.getNumReplies() > 9)
        adaptor.purgeOldReplies();

    // The loop walks a copy, so replies can be removed from the client without disturbing the
    // index. Handled ones are removed so that the next change message does not take them again.
    const auto replies = adaptor.getRepliesCopy();
    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (isUserInfoReply (reply))
        {
            const auto address = reply.response.getProperty (profileImageKey).toString();
            if (juce::URL::isProbablyAWebsiteURL (address))
            {
                const juce::URL url (address);
                const auto local = API_Adaptor::localPathForUrl (url);
                if (local.isNotEmpty() && juce::File::isAbsolutePath (local) && juce::File (local).existsAsFile())
                    image = readImage (juce::File (local));

                // Only addresses the service settings allow are fetched; a file already there is not.
                adaptor.downloadToLibrary (url);
            }
            adaptor.removeReply (reply);
        }
        else if (reply.isDownload())
        {
            // Downloads of other kinds are left in the client. Image downloads are removed even
            // when they failed.
            if (hasImageExtension (reply.text))
            {
                // A failed download keeps what is shown.
                if (! reply.isFailedDownload() && juce::File::isAbsolutePath (reply.text))
                    image = readImage (juce::File (reply.text));
                adaptor.removeReply (reply);
            }
        }
    }

    repaint();
}

//==============================================================================
void UserImageBox::mouseDown (const juce::MouseEvent&)
{
    // Only the signed-in account's own picture can be changed.
    if ((int) accountTree.getProperty (userIdKey, 0) != userId)
        return;

    launchChooser();
}

void UserImageBox::launchChooser()
{
    // The dialog answers later, when the box may be gone; the guarded pointer turns the answer
    // into nothing in that case.
    auto done = [safe = juce::Component::SafePointer<UserImageBox> (this)] (const juce::File& file) {
        if (safe != nullptr)
            safe->uploadImage (file);
    };

    // A launcher that has been set takes the place of the file dialog and gets the same callback.
    if (chooserLauncher)
    {
        chooserLauncher (done);
        return;
    }

    // The chooser is kept in a member because it has to live until its callback has run.
    chooser = std::make_unique<juce::FileChooser> ("Set Profile Image", juce::File(), "*.jpg, *.jpeg, *.png", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void UserImageBox::uploadImage (const juce::File& chosen)
{
    // A cancelled dialog gives an empty file and ends here. A chosen folder is turned away by the
    // file test below.
    if (chosen.getFullPathName().isEmpty())
        return;

    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (chosen);
    if (format == nullptr || ! chosen.existsAsFile())
        return;

    const auto decoded = readImage (chosen);

    // Nothing is written or sent for a picture that does not decode: the old one stays.
    if (! decoded.isValid())
    {
        API_Adaptor::showMessage ("Image could not be read");
        return;
    }

    const auto side = juce::jmin (decoded.getWidth(), decoded.getHeight());
    // The largest centred square is cut out before scaling, so the picture is not stretched: 1200
    // x 800 gives a square of 800 starting at x = 200, y = 0.
    const juce::Rectangle<int> square ((decoded.getWidth() - side) / 2, (decoded.getHeight() - side) / 2, side, side);
    image = decoded.getClippedImage (square).rescaled (pictureSize, pictureSize);

    if (! saveImage (image))
    {
        API_Adaptor::showMessage ("Image could not be saved");
        return;
    }

    uploader.request();
}

bool UserImageBox::saveImage (const juce::Image& picture)
{
    // The format follows the name of the saved file, not the chosen one, so a PNG is stored as
    // JPEG as well.
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (profileImageFile);
    if (format == nullptr || ! profileImageFile.getParentDirectory().createDirectory())
        return false;

    // Written beside the old picture and moved over it, so a failed write keeps the old one.
    juce::TemporaryFile temp (profileImageFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk() || ! format->writeImageToStream (picture, out))
            return false;
        // The stream buffers its output, so a full disk may show only after the flush; the status
        // is read after it for that reason. The block then closes the file before it is moved.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
void UserImageBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (greyArgb));

    if (userId == -1)
    {
        auto* style = dynamic_cast<StyleSheet*> (&getLookAndFeel());
        if (style == nullptr)
            style = &StyleSheet::getOrCreate();
        // The icon's square side is half the width: a box 100 x 80 gets a 50 x 50 icon centred on
        // (50, 40).
        if (auto* icon = style->getIcon (noUserIcon))
        {
            const auto side = (float) (w / 2);
            const auto area = juce::Rectangle<float> (side, side).withCentre ({ (float) (w / 2), (float) (h / 2) });
            icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }
    }
    else if (image.isValid())
    {
        g.drawImageWithin (image, 0, 0, w, h, juce::RectanglePlacement::centred);
    }

    // Drawn last so that the panel lies over the picture or icon.
    paintRoundedPanel (g, *this);
}
