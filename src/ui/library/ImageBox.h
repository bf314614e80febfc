#pragma once

#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class ScreenContext;

// A picture for news cards and room photos, given as a local file or a web address. An address is first
// looked up as its local download file, shown when present and otherwise fetched once through the box's
// own client (only from an address the service's one address rule allows) and shown when it arrives.
// The picture is scaled so that its shorter side fits the box and tiled; while nothing shows and the
// client is busy, a row of dots does. Mouse clicks pass through. Message thread.
class ImageBox : public ColorShiftingComponent, private juce::ChangeListener
{
public:
    ImageBox();
    ~ImageBox() override;

    // A web address, an absolute local path or empty (clears the box). The same text twice in a row does
    // nothing, so a picture shown meanwhile by setImageFile stays.
    void setImageSource (const juce::String& newSource);
    // Loads the file at once (a file that holds no picture clears the box); the source stays as it was.
    void setImageFile (const juce::File& file);

    // Paint the darkening radial overlay over the picture; owners set it after construction.
    bool showVignette = false;
    bool isShowingVignette() const noexcept { return showVignette; }

    const juce::Image& getImage() const noexcept { return image; }
    // True once a picture of a source or file is held (the blank one the box starts with is none).
    bool hasPicture() const noexcept { return image.isValid() && ! showsBlank; }
    const juce::Image& getDisplayImage() const noexcept { return displayImage; }
    const juce::String& getSource() const noexcept { return source; }
    // The local file the box waits for; empty when none.
    const juce::String& getPendingDownload() const noexcept { return pendingPath; }
    API_Adaptor& getClient() noexcept { return adaptor; }
    // True while the client sends a request or a download runs.
    bool isFetching() const;

    // The loading dots at a time within the second: "..", "..." or "....".
    static juce::String dotsFor (int millisecondsInSecond);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* broadcaster) override;
    void loadFile (const juce::File& file);
    void layOutAndRepaint();

    std::shared_ptr<ScreenContext> context;
    API_Adaptor adaptor;
    juce::Image image { juce::Image::ARGB, 400, 80, true };
    bool showsBlank = true; // image is still the transparent one the box starts with
    juce::Image displayImage;
    juce::String source;
    juce::String pendingPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
