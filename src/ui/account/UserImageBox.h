#pragma once

#include "online/API_Adaptor.h"
#include "platform/CooperativeStop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ScreenContext;

// The profile picture of one user of the web service. A user id asks the service for the user's record;
// its "profile_image" is shown from the library at once when it is there and downloaded into it, and the
// finished download is shown. For the signed-in account a click chooses a new picture, which is cropped
// to a centred square, scaled to 80 x 80, saved as "Profile Image.jpeg" in "Settings" and uploaded on the
// box's own thread, so the screen never waits for the service. Without a user it shows the no-user icon.
class UserImageBox : public juce::Component, public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    UserImageBox();
    ~UserImageBox() override;

    // Shows another user's picture: grey until it arrives; -1 is no user. The same id again does nothing.
    void setUserId (int id);
    int getUserId() const noexcept { return userId; }
    // Shows the saved profile picture when there is one.
    void loadSavedImage();
    // Takes a chosen picture: crops, scales, saves it and starts its upload. Returns at once.
    void uploadImage (const juce::File& chosen);

    // How the picture is chosen: handed the function to call with the chosen file (an empty file when
    // cancelled). By default an asynchronous native file chooser.
    using FileChooserLauncher = std::function<void (std::function<void (const juce::File&)> done)>;
    void setFileChooserLauncher (FileChooserLauncher launcher) { chooserLauncher = std::move (launcher); }

    const juce::Image& getImage() const noexcept { return image; }
    const juce::File& getProfileImageFile() const noexcept { return profileImageFile; }
    API_Adaptor& getAdaptor() noexcept { return adaptor; }
    // True while an upload is being sent.
    bool isUploading() const { return uploader.isThreadRunning(); }

    static constexpr juce::uint32 greyArgb = 0xff555555;
    static constexpr int noUserIcon = 66;
    static constexpr int pictureSize = 80;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    // Sends the saved picture, one upload at a time; a picture chosen meanwhile goes once it is done.
    class Uploader : public rivetta::CooperativeThread
    {
    public:
        Uploader (API_Adaptor& client, const juce::File& picture);
        ~Uploader() override;

        void request();
        void run() override;

    private:
        API_Adaptor& client;
        const juce::String path;
        juce::CriticalSection lock;
        bool pending = false, busy = false;
    };

    void launchChooser();
    bool saveImage (const juce::Image& picture);
    static juce::Image readImage (const juce::File& file);

    std::shared_ptr<ScreenContext> context;
    API_Adaptor adaptor;
    juce::Image image { juce::Image::RGB, 200, 200, true };
    const juce::File profileImageFile;
    int userId = -1;
    std::unique_ptr<juce::FileChooser> chooser;
    FileChooserLauncher chooserLauncher;
    juce::ValueTree accountTree;
    Uploader uploader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserImageBox)
};
