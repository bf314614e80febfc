/*
 * Draws a whole clip as a thumbnail and lets the mouse choose a window on it. Messages from the
 * clip and from the thumbnail reader meet in one callback, which loads the clip's file when it has
 * audio and keeps the drawn time range up to date. The window is held as fractions of the clip, so
 * it does not depend on the thumbnail being ready, and each drag broadcasts it.
 */
#include "ui/editor/WaveNavigator.h"

#include "looper/SamplePlayer.h"

WaveNavigator::WaveNavigator (SamplePlayer* playerToShow) : player (playerToShow)
{
    formatManager.registerBasicFormats();

    if (player != nullptr)
    {
        clip = &player->getClip();
        clip->addChangeListener (this);
    }

    thumbnail = std::make_unique<juce::AudioThumbnail> (20, formatManager, thumbnailCache);
    thumbnail->addChangeListener (this);

    // 25 ms once a thumbnail file is loaded
    startTimer (33);

    if (clipHasAudio())
        loadThumbnail (clip->getPath());
}

// The thumbnail is released here, ahead of the format manager and cache it was built with.
WaveNavigator::~WaveNavigator()
{
    if (clip != nullptr)
        clip->removeChangeListener (this);

    thumbnail->removeChangeListener (this);
    thumbnail.reset();
}

bool WaveNavigator::clipHasAudio() const { return clip != nullptr && ! clip->isLoading() && clip->getNumSamples() > 0; }

// The path is remembered once accepted, so the frequent change messages for the same clip do not
// restart the reading. A rejected path leaves the present thumbnail in place.
void WaveNavigator::loadThumbnail (const juce::String& path)
{
    if (path.isEmpty() || path == thumbnailFile || ! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    if (! file.existsAsFile())
        return;

    thumbnailFile = path;
    // The thumbnail takes ownership of the new source.
    thumbnail->setSource (new juce::FileInputSource (file));
    startTime = 0.0;
    endTime = thumbnail->getTotalLength();
    startTimer (25);
}

void WaveNavigator::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (clipHasAudio())
        loadThumbnail (clip->getPath());

    // the background reader learns the length after the source was set
    if (thumbnail->getTotalLength() > 0.0)
        endTime = thumbnail->getTotalLength();

    repaint();
}

void WaveNavigator::mouseDown (const juce::MouseEvent&)
{
    pressStart = navigatorStart;
    pressLength = navigatorLength;
}

// The length is worked out from its value at the press, so the steps of a drag do not add up. From
// 1.0, dragging 60 pixels down gives 1.0 - 60/150 = 0.6.
void WaveNavigator::mouseDrag (const juce::MouseEvent& e)
{
    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    navigatorLength = juce::jlimit (minimumLength, 1.0, pressLength - (double) dy / pixelsPerClip);

    const auto w = juce::jmax (1, getWidth());
    // The window is centred on the pointer, then kept inside the clip: with a length of 0.6 the
    // start lies between 0 and 0.4.
    navigatorStart = juce::jmin (juce::jlimit (0.0, 1.0, (double) e.position.x / (double) w - navigatorLength / 2.0),
                                 1.0 - navigatorLength);
    sendChangeMessage();
}

void WaveNavigator::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (10034));

    if (clipHasAudio() && thumbnail->getTotalLength() > 0.0)
    {
        const auto c = findColour (10020).withSaturation (0.33f).withBrightness (0.66f);
        juce::ColourGradient fill (c, 0.0f, 0.0f, c, 0.0f, (float) h, false);
        fill.addColour (0.5, c.withMultipliedBrightness (0.5f));
        g.setGradientFill (fill);
        // Until a length has reached endTime, the thumbnail's own total is used.
        const auto end = endTime > startTime ? endTime : thumbnail->getTotalLength();
        thumbnail->drawChannel (g, { 2, 2, w - 4, h - 4 }, startTime, end, 0, 0.96f);
    }

    const auto x0 = (int) (w * navigatorStart);
    const auto wl = (int) (w * navigatorLength);
    const juce::Rectangle<float> window ((float) (x0 + 1), 3.0f, (float) (wl - 2), (float) (h - 6));
    const auto ink = findColour (10006);
    g.setColour (ink.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (window, 4.0f);
    g.setColour (ink);
    g.drawRoundedRectangle (window, 4.0f, 1.0f);

    g.setColour (findColour (10002));
    g.drawRect (0, 0, w, h, 1);
}

void WaveNavigator::filesDropped (const juce::StringArray& files, int, int)
{
    if (clip != nullptr && ! files.isEmpty())
        clip->loadFile (juce::File (files[0]));
}
