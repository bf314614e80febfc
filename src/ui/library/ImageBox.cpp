/*
 * Turns a source text or a file into a scaled picture and tiles it over the box. A new source
 * clears the picture, loads it from disk at once, or goes to the box's own client, with
 * pendingPath naming the file awaited. The client's change messages then lead a finished download
 * back through changeListenerCallback into the same loadFile. These routes end in
 * layOutAndRepaint, because paint draws displayImage, a scaled copy that resized makes from image.
 */
#include "ui/library/ImageBox.h"

#include "platform/PathHelper.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/ImageFileReader.h"
#include "ui/toolkit/PanelPainters.h"

namespace
{
constexpr int backgroundColourId = 10001, textColourId = 10006;
}

ImageBox::ImageBox() : context (ScreenContext::get())
{
    setName ("ImageBox");
    setInterceptsMouseClicks (false, false);
    adaptor.addChangeListener (this);
}

ImageBox::~ImageBox()
{
    // Unregister first, so a change message sent while the transfers are cancelled finds no
    // listener in a box that is being destroyed.
    adaptor.removeChangeListener (this);
    adaptor.cancelTransfers();
}

bool ImageBox::isFetching() const { return adaptor.hasPendingRequests() || adaptor.isDownloading ({}); }

void ImageBox::loadFile (const juce::File& file)
{
    // a downloaded or chosen picture is outside data: a damaged PNG must not end the program
    image = file.existsAsFile() ? ImageFileReader::read (file) : juce::Image();
    // Cleared even when the read gave no picture: from here on image.isValid() alone decides
    // hasPicture().
    showsBlank = false;
}

void ImageBox::layOutAndRepaint()
{
    // Called directly because a new picture leaves the bounds unchanged, so JUCE would not call it
    // and displayImage would still show the old one.
    resized();
    repaint();
}

void ImageBox::setImageSource (const juce::String& newSource)
{
    // This also means that setting the same address again does not retry a failed download;
    // another source has to be set in between.
    if (newSource == source)
        return;

    source = newSource;

    if (source.isEmpty())
    {
        pendingPath.clear();
        image = {};
        showsBlank = false;
    }
    else if (! juce::URL::isProbablyAWebsiteURL (source))
    {
        if (juce::File::isAbsolutePath (source))
        {
            pendingPath.clear();
            loadFile (juce::File (source));
        }
    }
    else
    {
        const juce::URL url (source);
        // the address is outside text: only a local file inside the download folders stands for it
        const auto local = API_Adaptor::downloadPathForUrl (url);

        if (local.isNotEmpty() && juce::File (local).existsAsFile())
        {
            pendingPath.clear();
            loadFile (juce::File (local));
        }
        else
        {
            adaptor.abandonRequestInFlight();
            adaptor.downloadToLibrary (url);
            // A path is awaited only if the client really took up the download, so a refused
            // address leaves pendingPath empty.
            pendingPath = adaptor.isDownloading (local) ? local : juce::String();
            image = {};
            showsBlank = false;
        }
    }

    layOutAndRepaint();
}

void ImageBox::setImageFile (const juce::File& file)
{
    pendingPath.clear();
    loadFile (file);
    layOutAndRepaint();
}

void ImageBox::changeListenerCallback (juce::ChangeBroadcaster* broadcaster)
{
    if (broadcaster == &adaptor)
    {
        if (adaptor.getNumReplies() > 9)
            adaptor.purgeOldReplies();

        // Works on a copy, since removeReply changes the client's own list during the loop. With
        // several finished pictures the last one decides what shows.
        for (const auto& reply : adaptor.getRepliesCopy())
        {
            if (! reply.isDownload() || reply.isFailedDownload())
                continue;

            const auto extension = PathHelper::extensionOf (reply.text);
            if (! juce::StringArray ({ "jpg", "jpeg", "png" }).contains (extension, true))
                continue;

            loadFile (juce::File (reply.text));
            adaptor.removeReply (reply);
            if (reply.text == pendingPath)
                pendingPath.clear();
        }
    }

    // Runs for messages without a picture too, so the dots appear or go as the client's state
    // changes.
    layOutAndRepaint();
}

void ImageBox::resized()
{
    // An empty box or picture would give a zero size or a division by zero below.
    if (image.isValid() && getWidth() >= 1 && getHeight() >= 1)
    {
        // A 400 x 240 picture in a 120 x 60 box gets the scale 60 / 240 = 0.25 and becomes 100 x
        // 60; the tiling in paint fills the last 20 pixels.
        const auto scale = (double) juce::jmin (getWidth(), getHeight()) / (double) juce::jmin (image.getWidth(), image.getHeight());
        displayImage = image.rescaled ((int) (image.getWidth() * scale), (int) (image.getHeight() * scale));
    }
    else
    {
        displayImage = {};
    }
}

juce::String ImageBox::dotsFor (int millisecondsInSecond)
{
    // 0 to 333 ms give 0, 334 to 667 give 1 and 668 to 999 give 2 extra dots; the limit holds
    // values outside the second in that range.
    const auto n = juce::jlimit (0, 2, millisecondsInSecond / 334);
    return juce::String ("..") + juce::String::repeatedString (".", n);
}

void ImageBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (backgroundColourId));

    if (! displayImage.isValid())
    {
        if (isFetching())
        {
            const auto millis = juce::Time::getCurrentTime().getMilliseconds();
            const auto n = juce::jlimit (0, 2, millis / 334);
            const auto base = findColour (textColourId);
            // The dots brighten with their number: about 0.70, 0.77 and 0.83 of the text colour's
            // brightness.
            g.setColour (base.withBrightness (juce::jmin (1.0f, base.getBrightness() * (0.7f + (float) n * 0.2f / 3.0f))));
            g.setFont (juce::Font (20.0f, juce::Font::plain));
            g.drawText (dotsFor (millis), 0, 0, w, h * 2 / 3, juce::Justification::centred, true);
        }
    }
    else
    {
        g.setTiledImageFill (displayImage, 0, 0, 1.0f);
        g.fillAll();
    }

    if (showVignette)
    {
        const auto base = findColour (textColourId);
        // Half a turn round the colour wheel gives the complementary hue, wrapped into 0 to 1: 0.7
        // becomes 1.2, then 0.2.
        auto hue = base.getHue() + 0.5f;
        if (hue >= 1.0f)
            hue -= 1.0f;
        const auto c1 = juce::Colour::fromHSV (hue, base.getSaturation(), base.getBrightness(), base.getFloatAlpha());
        const auto c2 = c1.withBrightness (0.1f);
        // Radial: nearly clear at the centre (alpha 64 of 255), reaching the text colour's own
        // alpha at the distance of the second point and keeping it beyond.
        g.setGradientFill (juce::ColourGradient (c2.withAlpha ((juce::uint8) 0x40), (float) (w / 2), (float) (h / 2),
                                                 c2.withAlpha (c1.getAlpha()), (float) (w * 7 / 8), (float) (h * 7 / 8), true));
        g.fillAll();
    }

    paintGraphBackground (g, *this);
}
