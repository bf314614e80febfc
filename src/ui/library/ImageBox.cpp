#include "ui/library/ImageBox.h"

#include "online/ServiceSettings.h"
#include "ui/toolkit/ImageFileReader.h"
#include "ui/toolkit/StyleSheet.h"

ImageBox::ImageBox()
{
    setName ("ImageBox");
    client.addChangeListener (this);
}

ImageBox::~ImageBox()
{
    client.removeChangeListener (this);
    client.cancelTransfers();
}

void ImageBox::clear()
{
    pendingPath.clear();
    if (image.isValid())
    {
        image = {};
        repaint();
    }
}

void ImageBox::setImageSource (const juce::String& source)
{
    const auto text = source.trim();
    if (text.isEmpty())
    {
        clear();
        return;
    }

    if (text.contains ("://"))
    {
        const juce::URL url (text);
        const auto local = API_Adaptor::localPathForUrl (url);
        clear();

        if (local.isEmpty())
            return;

        if (juce::File (local).existsAsFile())
        {
            setImageFile (juce::File (local));
            return;
        }

        if (ServiceSettings::isAllowedServiceAddress (url))
        {
            pendingPath = local;
            client.queueDownload (url, local);
        }
        return;
    }

    if (juce::File::isAbsolutePath (text))
        setImageFile (juce::File (text));
    else
        clear();
}

void ImageBox::setImageFile (const juce::File& file)
{
    pendingPath.clear();
    // a downloaded or chosen picture, so read as outside data (a damaged PNG must not end the program)
    image = file.existsAsFile() ? ImageFileReader::read (file) : juce::Image();
    repaint();
}

void ImageBox::showVignette (bool shouldShow)
{
    vignette = shouldShow;
    repaint();
}

void ImageBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    for (const auto& reply : client.getRepliesCopy())
    {
        if (! reply.isDownload())
            continue;

        client.removeReply (reply);

        if (pendingPath.isNotEmpty() && reply.text == pendingPath && ! reply.isFailedDownload())
            setImageFile (juce::File (pendingPath));
    }
}

void ImageBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));

    if (image.isValid())
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::fillDestination);

    if (vignette)
    {
        const auto centre = getLocalBounds().getCentre().toFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, centre.x, centre.y,
                                                 juce::Colours::black.withAlpha (0.7f), 0.0f, 0.0f, true));
        g.fillAll();
    }
}
