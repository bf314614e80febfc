/*
 * Each timer tick updates the fade level from the analyser's last processing time and asks for a
 * repaint. paint() then fetches the spectrum, dims the trail image, draws the new curve into it,
 * shifts the picture and copies it to the screen. imageGraphics draws into trailImage, so the two
 * must be replaced together, and curveFill depends on the image's width; resized() looks after
 * both.
 */
#include "ui/effect_editors/fft/FFTGraphView.h"

#include "effects/tone/fft/FFTProcessor.h"
#include "framework/ThemeIds.h"
#include "platform/Clock.h"

#include <algorithm>

FFTGraphView::FFTGraphView (FFTProcessor* analyserToShow) : processor (analyserToShow)
{
    imageGraphics = std::make_unique<juce::Graphics> (trailImage);
    setInterceptsMouseClicks (false, false);
    setSize (300, 300);
    updateTimer();
}

FFTGraphView::~FFTGraphView()
{
    stopTimer();
}

void FFTGraphView::updateTimer()
{
    // isShowing() also depends on the parents, so a change in the hierarchy is checked as well as
    // the view's own visibility.
    if (isShowing())
        startTimer (50);
    else
        stopTimer();
}

void FFTGraphView::visibilityChanged()
{
    updateTimer();
}

void FFTGraphView::parentHierarchyChanged()
{
    updateTimer();
}

void FFTGraphView::timerCallback()
{
    const auto last = processor != nullptr ? processor->lastProcessTime.load() : 0u;
    const auto sinceLast = (juce::int64) Clock::getMillisecondCounter() - (juce::int64) last;

    // A time of 0 counts as never processed, and a negative difference, as when the counter wraps,
    // as inactive. At 50 ms a tick, a full fade takes about half a second in (steps of 10) and one
    // second out (steps of 5).
    if (last != 0 && sinceLast >= 0 && sinceLast < 101)
    {
        isActive = true;

        if (fadeLevel < fadeMax)
            fadeLevel = juce::jlimit (0.0f, fadeMax, fadeLevel + 10.0f);
    }
    else
    {
        isActive = false;

        if (fadeLevel > 0.0f)
            fadeLevel = std::max (0.0f, fadeLevel - 5.0f);
    }

    repaint();
}

void FFTGraphView::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w > 20 && h > 20 && (w != trailImage.getWidth() || h != trailImage.getHeight()))
    {
        // The old context still refers to the old image, so it goes first. Rescaling instead of
        // clearing keeps the trail through a resize.
        imageGraphics.reset();
        trailImage = trailImage.rescaled (w, h);
        imageGraphics = std::make_unique<juce::Graphics> (trailImage);
    }

    // Purple at saturation 0.7, its brightness set off against the list background, hues around the wheel.
    const auto purple = juce::Colour ((juce::uint8) 128, (juce::uint8) 0, (juce::uint8) 128);
    const auto c1 = juce::Colour::fromHSV (purple.getHue(), 0.7f, purple.getBrightness(), 1.0f);
    const auto background = isColourSpecified (ThemeIds::listBackgroundColourId) || getLookAndFeel().isColourSpecified (ThemeIds::listBackgroundColourId)
                                ? findColour (ThemeIds::listBackgroundColourId)
                                : juce::Colours::black;
    // Adds 0.6 and keeps the fraction: a background brightness of 0 gives 0.6 and a curve
    // brightness of 0.68, one of 0.7 gives 0.3 and 0.44.
    auto shifted = background.getBrightness() + 0.6f;
    shifted -= std::floor (shifted);
    const auto c2 = c1.withBrightness (0.2f + 0.8f * shifted);

    curveFill = juce::ColourGradient (c2.withAlpha (0.0f), 0.0f, 0.0f, c2.withRotatedHue (0.95f), (float) trailImage.getWidth(), 0.0f, false);

    for (const auto stop : { 0.2f, 0.4f, 0.6f, 0.8f })
        curveFill.addColour (stop, c2.withRotatedHue (stop));
}

void FFTGraphView::lookAndFeelChanged()
{
    // The gradient's colours are looked up in resized(), so a new look needs it even at an
    // unchanged size.
    resized();
}

void FFTGraphView::buildCurve()
{
    const auto w = (float) trailImage.getWidth(), h = (float) trailImage.getHeight();

    if (w < 20.0f || h < 20.0f || processor == nullptr)
        return;

    const int numBands = getWidth() <= 300 ? 128 : getWidth() <= 640 ? 256
                                                                     : 512;
    const auto values = processor->getMelSpectrum (numBands);
    numBandsDrawn = numBands;

    curve.clear();
    curve.startNewSubPath (0.0f, 0.0f);
    curve.startNewSubPath (0.0f, h);

    if (! processor->signalPresent.load())
        return;

    float largest = 0.0f;

    for (int i = 0; i < numBands; ++i)
    {
        const auto v = values[(size_t) i];
        largest = std::max (largest, v);
        // A value of 2 lands at half height and 4 at the top; 8 lands at -h, and scaleToFit() then
        // halves the heights to bring it back.
        curve.lineTo ((float) i, (1.0f - v / 4.0f) * h);
    }

    curve.lineTo ((float) numBands, h);

    if (largest <= 0.0f)
        return;

    // (0, 0) and (0, h) belong to the path, so a band at 4 reaches the top; only louder spectra shrink.
    curve.scaleToFit (0.0f, 0.0f, w, h, false);
}

void FFTGraphView::paint (juce::Graphics& g)
{
    if (getWidth() < 50 || getHeight() < 50)
        return;

    buildCurve();
    // Dimming before drawing leaves the new curve at full strength. At 0.85 an older curve keeps
    // about a fifth of its alpha after ten paints.
    trailImage.multiplyAllAlphas (trailDecay);

    const auto a = fadeLevel / 100.0f;

    if (a > 0.0f && imageGraphics != nullptr)
    {
        imageGraphics->setGradientFill (curveFill);
        imageGraphics->setOpacity (a * 0.125f);
        imageGraphics->fillPath (curve);
        imageGraphics->setOpacity (a);
        imageGraphics->strokePath (curve, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // The trail turns grey while no audio arrives.
    if (! isActive && (trailImage.isARGB() || trailImage.isRGB()))
        trailImage.desaturate();

    // A view of 300 by 300 moves the trail 2 pixels right and 4 up per paint.
    const auto dx = std::max (2, getWidth() / 200), dy = std::max (2, getHeight() / 100) + 1;
    trailImage.moveImageSection (dx, 0, 0, dy, trailImage.getWidth() - dx, trailImage.getHeight() - dy);

    g.drawImage (trailImage, 2, 2, getWidth() - 4, getHeight() - 4, 0, 0, trailImage.getWidth(), trailImage.getHeight());
}
