#include "ui/toolkit/Goniometer.h"

Goniometer::Goniometer (ScopeFifo& l, ScopeFifo& r)
    : leftFifo (l), rightFifo (r), left ((size_t) pointCapacity, 0.0f), right ((size_t) pointCapacity, 0.0f), scratch ((size_t) pointCapacity, 0.0f)
{
    startTimer (50);
}

Goniometer::~Goniometer()
{
    stopTimer();
}

void Goniometer::setParams (MidiParam* horizontal, MidiParam* vertical)
{
    horizontalParam = horizontal;
    verticalParam = vertical;
}

void Goniometer::drainFifos()
{
    // Both sides are written pairwise by the processor; take as many pairs as both hold.
    const int pairs = juce::jmin (leftFifo.getNumPending(), rightFifo.getNumPending(), pointCapacity);
    if (pairs <= 0)
        return;

    const int gotLeft = leftFifo.read (scratch.data(), pairs);
    for (int i = 0; i < gotLeft; ++i)
        left[(size_t) ((writeIndex + i) % pointCapacity)] = scratch[(size_t) i];

    const int gotRight = rightFifo.read (scratch.data(), pairs);
    for (int i = 0; i < gotRight; ++i)
        right[(size_t) ((writeIndex + i) % pointCapacity)] = scratch[(size_t) i];

    const int got = juce::jmin (gotLeft, gotRight);
    writeIndex = (writeIndex + got) % pointCapacity;
    numPoints = juce::jmin (pointCapacity, numPoints + got);
}

void Goniometer::timerCallback()
{
    drainFifos();
    if (isShowing())
        repaint();
}

void Goniometer::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    g.fillRoundedRectangle (bounds, 4.0f);

    const auto centre = bounds.getCentre();
    const auto scale = 0.5f * juce::jmin (bounds.getWidth(), bounds.getHeight());
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawLine (bounds.getX(), centre.y, bounds.getRight(), centre.y);
    g.drawLine (centre.x, bounds.getY(), centre.x, bounds.getBottom());

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    for (int i = 0; i < numPoints; ++i)
    {
        const auto l = juce::jlimit (-1.0f, 1.0f, left[(size_t) i]);
        const auto r = juce::jlimit (-1.0f, 1.0f, right[(size_t) i]);
        const auto x = centre.x + (r - l) * 0.7071f * scale;
        const auto y = centre.y - (l + r) * 0.7071f * scale;
        g.fillRect (x, y, 1.5f, 1.5f);
    }
}

void Goniometer::setFromMouse (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto x = juce::jlimit (0.0f, 1.0f, (float) e.x / (float) getWidth());
    const auto y = juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / (float) getHeight());

    if (horizontalParam != nullptr)
        horizontalParam->setNormalisedValue (x, true, 0.0);
    if (verticalParam != nullptr)
        verticalParam->setNormalisedValue (y, true, 0.0);
}

void Goniometer::mouseDown (const juce::MouseEvent& e)
{
    for (auto* p : { horizontalParam, verticalParam })
        if (p != nullptr)
            p->beginGesture();

    setFromMouse (e);
}

void Goniometer::mouseDrag (const juce::MouseEvent& e) { setFromMouse (e); }

void Goniometer::mouseUp (const juce::MouseEvent&)
{
    for (auto* p : { horizontalParam, verticalParam })
        if (p != nullptr)
            p->endGesture();
}
