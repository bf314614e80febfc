#pragma once

#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// A picture, given as a local file or a web address. An address maps to its local download file, which
// is shown when present and otherwise fetched through the box's own client (only from an address the
// service's one address rule allows) and shown when it arrives. Message thread.
class ImageBox : public ColorShiftingComponent, private juce::ChangeListener
{
public:
    ImageBox();
    ~ImageBox() override;

    // A web address or a local path; empty text clears the box.
    void setImageSource (const juce::String& source);
    // Loads the picture from the file and repaints; a file that holds no picture clears the box.
    void setImageFile (const juce::File& file);

    // A darkening radial gradient from the centre over the picture.
    void showVignette (bool shouldShow);
    bool isShowingVignette() const noexcept { return vignette; }

    const juce::Image& getImage() const noexcept { return image; }
    // The download the box waits for; empty when none.
    const juce::String& getPendingDownload() const noexcept { return pendingPath; }
    API_Adaptor& getClient() noexcept { return client; }

    void paint (juce::Graphics& g) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void clear();

    API_Adaptor client;
    juce::Image image;
    juce::String pendingPath;
    bool vignette = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
