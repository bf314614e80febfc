/*
 * Draws an oscillator's output as a scrolling picture. A 50 ms timer asks for repaints; paint()
 * pulls waiting values into a ring of 512, draws just those at the right edge of a cached image
 * and copies the image to the screen. Presses and drags go the other way, into the bound
 * parameters, and the chooser's change message sets the oscillator's wave type. displayIndex links
 * draining with drawing, and lastY joins one paint's line to the next.
 */
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"

#include "ui/chain/ChainPanelDrawing.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

WaveGeneratorGraph::WaveGeneratorGraph (WaveOscillator* sourceToShow) : source (sourceToShow)
{
    selector = std::make_unique<WaveformComboBox> ("wave");
    selector->rebuildIcons();
    animator = std::make_unique<juce::ComponentAnimator>();
    sharedData = EngineContext::getShared();
    // The ring needs its full size before the first drain, which takes its index modulo
    // display.size().
    display.assign ((size_t) displaySize, 0.0f);

    addAndMakeVisible (*selector);
    selector->addChangeListener (this);
    // Leaving the chooser for somewhere outside the graph reaches the graph only this way.
    selector->addMouseListener (this, false);
    showSourceWave();

    selector->setVisible (true);
    fadeSelector = true;
    // The chooser starts hidden; entering the graph fades it in.
    selector->setVisible (false);

    setOpaque (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    cacheImage = juce::Image (juce::Image::RGB, 400, 20, true);
    startTimer (50);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    // The timer and both listener registrations go first, so no callback reaches the graph while
    // its members are being released.
    stopTimer();
    selector->removeChangeListener (this);
    selector->removeMouseListener (this);
    display.clear();
    sharedData.reset();
    animator.reset();
    selector.reset();
    cacheImage = {};
}

void WaveGeneratorGraph::showSourceWave()
{
    // the default wave when there is no source; re-selecting the source's own wave sets nothing new
    selector->setSelectedIndex (source != nullptr ? juce::jlimit (0, (int) WaveOscillator::randomWalk, source->getWaveType()) : 0);
}

void WaveGeneratorGraph::showWaveSelector()
{
    selector->setAlpha (1.0f);
    selector->setVisible (true);
    selector->toFront (false);
}

void WaveGeneratorGraph::attachOscillator (WaveOscillator* newSource)
{
    source = newSource;
    // The old parameters belong to the previous generator, and a drag would go on moving them.
    freqParam = nullptr;
    ampParam = nullptr;
    // Only the ring restarts. The cached image and lastY stay, so the old trace scrolls out as the
    // new one comes in.
    displayIndex = 0;
    std::fill (display.begin(), display.end(), 0.0f);

    // without an oscillator the chooser keeps what it shows
    if (source != nullptr)
        showSourceWave();
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster* box)
{
    if (box == selector.get() && source != nullptr && selector->getSelectedIndex() >= 0)
        source->setWaveType (selector->getSelectedIndex());
}

int WaveGeneratorGraph::drainSource()
{
    if (source == nullptr)
        return 0;

    const auto got = source->display.readLatest (display.data(), (int) display.size(), displayIndex);
    // The write position moves on by the count and wraps: from 500, 30 values take it to 18.
    displayIndex = (displayIndex + got) % (int) display.size();
    return got;
}

void WaveGeneratorGraph::timerCallback()
{
    if (isShowing())
        repaint();
}

juce::Colour WaveGeneratorGraph::getBackground() const { return findColour (StyleSheet::listBackgroundColourId); }

void WaveGeneratorGraph::drawNewValues()
{
    // The start must be noted before draining, because drainSource() moves displayIndex past the
    // new values.
    const auto first = displayIndex;
    const auto count = drainSource();
    const auto w = cacheImage.getWidth(), h = cacheImage.getHeight();

    if (count <= 0 || w <= 0 || h <= 0)
        return;

    const auto background = getBackground();
    // The image width stands for 512 values, so 64 new values at width 400 take 50 columns. The
    // 64-bit product cannot overflow on a wide image.
    const auto t = (int) ((juce::int64) count * w / displaySize);

    // Scroll left by the new columns and clear them.
    cacheImage.moveImageSection (0, 0, t, 0, w, h);
    cacheImage.clear ({ w - t, 0, t, h }, background);

    const auto hue = background.getHue(), saturation = background.getSaturation();
    const auto brightness = background.getBrightness();
    const auto alpha = background.getFloatAlpha();
    // Half the brightness range away from the background, wrapping past 1, so the line stands out
    // on dark and light alike: 0.2 gives 0.7 and 0.8 gives 0.3.
    const auto lineColour = juce::Colour::fromHSV (hue, saturation, std::fmod (brightness + 0.5f, 1.0f), alpha);
    const auto fillColour = juce::Colour::fromHSV (hue, saturation, juce::jmin (1.0f, brightness + 0.2f), alpha);

    const auto centre = (float) h * 0.5f;
    // One column left of the new strip, on the last column already drawn, so the strokes join
    // without a gap.
    const auto x0 = (float) (w - t - 1);
    const auto gain = ampParam != nullptr ? ampParam->getNormalisedValue() : 1.0f;

    juce::Path line, fill;
    line.startNewSubPath (x0, lastY);
    fill.startNewSubPath (x0, centre);
    fill.lineTo (x0, lastY);

    float x = x0, y = lastY;
    for (int k = 0; k < count; ++k)
    {
        const auto v = display[(size_t) ((k + first) % displaySize)] * 0.5f * gain;
        x = (float) (int) (x0 + (float) k * (float) t / (float) count);
        // At full gain a value of 1 has been halved to 0.5 and lands a quarter of the way down; 0
        // lands on the centre and -1 at three quarters.
        y = (1.0f - (v + 1.0f) * 0.5f) * (float) h;
        line.lineTo (x, y);
        fill.lineTo (x, y);
    }

    fill.lineTo (x + 1.0f, y);
    fill.lineTo (x + 1.0f, centre);
    lastY = y;

    juce::Graphics g (cacheImage);
    if (g.getClipBounds().isEmpty() || fill.isEmpty())
        return;

    // The tint gives way to the plain background around the centre line, between rows 46 and 54 of
    // a 100-pixel height, and is strongest towards the peaks.
    juce::ColourGradient gradient (fillColour, 0.0f, 0.1f * (float) h, fillColour, 0.0f, 0.9f * (float) h, false);
    gradient.addColour (0.45, background);
    gradient.addColour (0.55, background);
    g.setGradientFill (gradient);
    g.fillPath (fill);

    g.setColour (lineColour);
    g.strokePath (line, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::square));
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    updateShiftedColours();

    if (source != nullptr)
    {
        if (source->display.getNumPending() >= minimumNewValues)
            drawNewValues();

        g.drawImage (cacheImage, getLocalBounds().toFloat());
    }
    else
    {
        g.fillAll (getBackground());
    }

    if (freqParam != nullptr)
        drawXYMarker (g, *this, freqParam->getNormalisedValue(), ampParam != nullptr ? ampParam->getNormalisedValue() : 0.0f);

    paintGraphBackground (g, *this);
    paintPanelBackground (g, *this);
}

void WaveGeneratorGraph::resized()
{
    // A graph collapsed below 11 pixels keeps its previous image and chooser position, so no empty
    // image is made.
    if (getWidth() < 11 || getHeight() < 11)
        return;

    // The next paint starts again at the right edge, from the last row drawn.
    cacheImage = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false);
    // The new image is created uncleared and must be filled before use.
    cacheImage.clear (cacheImage.getBounds(), getBackground());
    selector->setBounds (getWidth() - 42, 2, 40, 20);
}

void WaveGeneratorGraph::fadeSelectorIn (int milliseconds)
{
    if (fadeSelector)
        animator->fadeIn (selector.get(), milliseconds);
}

void WaveGeneratorGraph::fadeSelectorOut (int milliseconds)
{
    if (fadeSelector)
        animator->fadeOut (selector.get(), milliseconds);
}

void WaveGeneratorGraph::setFromMouse (const juce::MouseEvent& e, bool clamp)
{
    if (freqParam == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    // In a graph of 200 x 100, a press at (50, 25) sets frequency to 0.25 and amplitude to 0.75.
    // With clamp, a pointer dragged outside holds the edge value.
    auto x = (float) e.x / (float) getWidth();
    auto y = 1.0f - (float) e.y / (float) getHeight();
    if (clamp)
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        y = juce::jlimit (0.0f, 1.0f, y);
    }

    freqParam->setNormalisedValue (x, true, 0.0);
    if (ampParam != nullptr)
        ampParam->setNormalisedValue (y, true, 0.0);
}

void WaveGeneratorGraph::mouseDown (const juce::MouseEvent& e)
{
    // The graph also listens to its chooser's mouse events; without this test a click on the
    // chooser would move the parameters.
    if (e.eventComponent != this)
        return;

    if (freqParam != nullptr)
    {
        // Both gestures open before the first value is set and close in mouseUp(), so the press
        // and its drag lie inside one gesture.
        freqParam->beginGesture();
        if (ampParam != nullptr)
            ampParam->beginGesture();
        setFromMouse (e, true);
    }

    fadeSelectorOut (500);
}

void WaveGeneratorGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        setFromMouse (e, true);
}

void WaveGeneratorGraph::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    fadeSelectorIn (500);

    if (freqParam != nullptr)
    {
        freqParam->endGesture();
        if (ampParam != nullptr)
            ampParam->endGesture();
    }
}

void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseEnter (e);
    selector->toFront (false);
    fadeSelectorIn (250);
}

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseExit (e);

    // Moving between the graph and its chooser leaves the chooser as it is.
    if (isMouseOver (true))
        return;

    fadeSelectorOut (1000);
}
