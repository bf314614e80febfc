/*
 * Draws a filter's magnitude curve over a spectrum view and turns mouse positions into two
 * parameter values. A timer refreshes a private copy of the design, samples its response into a
 * path in curve units and picks the vertical scale; painting then maps that path to pixels for the
 * current size. The handle is drawn from the parameters themselves, so it also follows changes
 * made elsewhere.
 */
#include "ui/effect_editors/filters/DynFilterDisplay.h"

#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "ui/effect_editors/fft/FFTGraphView.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

DynFilterDisplay::DynFilterDisplay (DynFilterProcessor* processorToShow) : processor (processorToShow)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (processor != nullptr)
    {
        analyserView = std::make_unique<FFTGraphView> (&processor->analyser);
        // The view covers the whole display, so it has to let clicks through for the handle to be
        // dragged.
        analyserView->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*analyserView);
    }

    startTimer (50);
}

DynFilterDisplay::~DynFilterDisplay()
{
    analyserView.reset();
    stopTimer();
}

void DynFilterDisplay::timerCallback()
{
    rebuildResponsePath();
    repaint();
}

void DynFilterDisplay::resized()
{
    if (analyserView != nullptr)
        analyserView->setBounds (getLocalBounds());
}

void DynFilterDisplay::setFromMouse (const juce::MouseEvent& e)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    // Positions outside the display are clamped, since a drag can leave it. Height is counted from
    // the bottom: in a display 200 high, y = 50 gives 0.75.
    if (xParam != nullptr)
        xParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (float) e.x / w), true, 0.0);

    if (yParam != nullptr)
        yParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (h - (float) e.y) / h), true, 0.0);
}

void DynFilterDisplay::mouseDown (const juce::MouseEvent& e)
{
    setFromMouse (e);
}

void DynFilterDisplay::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e);
    repaint();
}

//==============================================================================
std::vector<juce::Point<float>> DynFilterDisplay::computeResponsePoints (const Dsp::Filter* filter, double sampleRate, int width)
{
    std::vector<juce::Point<float>> points;

    // Written as a negated comparison so that a rate that is not a number is refused too.
    if (filter == nullptr || ! (sampleRate > 0.0))
        return points;

    const auto n = juce::jmax (0, width - 8);
    points.reserve ((size_t) n + 1);

    for (int i = 0; i < n; ++i)
    {
        // p runs from 0 to just under 1, so 10 kHz itself is not sampled; p = 0.5 gives about 316
        // Hz.
        const auto p = (float) i / (float) n;
        const auto f = std::pow (10.0, 3.0 * (double) p + 1.0);

        // nothing above the design's own band edge
        if (f >= 0.5 * sampleRate)
            break;

        const auto m = (float) std::abs (filter->response (f / sampleRate));

        if (std::isnan (m))
            return {};

        points.push_back ({ p, m });
    }

    // This point pulls the path's bounds down to magnitude 0, so their height is the peak and not
    // just the curve's own range.
    points.push_back ({ 0.0f, 0.0f });
    return points;
}

juce::AffineTransform DynFilterDisplay::getDisplayTransform (int w, int h, float scale) noexcept
{
    // Below 9 pixels the scale is 0, which keeps a tiny display from mirroring the curve with a
    // negative size.
    const auto sx = w < 9 ? 0.0f : (float) (w - 8);
    const auto sy = h < 9 ? 0.0f : (float) (h - 8);

    // x' = 4 + sx x, y' = (h - 4) - sy scale y
    return juce::AffineTransform (sx, 0.0f, 4.0f, 0.0f, -sy * scale, (float) h - 4.0f);
}

void DynFilterDisplay::rebuildResponsePath()
{
    responsePath.clear();

    if (processor == nullptr)
        return;

    design.update (*processor);
    const auto points = computeResponsePoints (design.get(), processor->getPreparedSampleRate(), getWidth());

    // an empty curve keeps the scale it had
    if (points.empty())
        return;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        if (i == 0)
            responsePath.startNewSubPath (points[i]);
        else
            responsePath.lineTo (points[i]);
    }

    // A sub-path of its own extends the bounds without drawing a line back to the origin.
    responsePath.startNewSubPath (points.back());

    const auto span = responsePath.getBounds().getHeight();
    // A peak of 2 gives 0.5, which fits the curve to the height. The limit of 50 matches 1 / 0.02
    // and avoids dividing by zero on a silent response.
    verticalScale = span > 0.02f ? 1.0f / span : 50.0f;
}

void DynFilterDisplay::paintOverChildren (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto transform = getDisplayTransform (w, h, verticalScale);

    // The line marks magnitude 1: at height 200 and scale 0.5 it lies at 196 - 192 * 0.5 = 100.
    const auto row = (int) juce::Point<float> (0.0f, 1.0f).transformedBy (transform).y;
    g.setColour (juce::Colour (0xFF006400));
    g.fillRect (1, row, w - 2, 1);

    g.setColour (juce::Colour (0xFFDAA520));
    g.strokePath (responsePath, juce::PathStrokeType (1.0f), transform);

    g.setColour (findColour (StyleSheet::textColourId));
    g.drawRect (getLocalBounds(), 1);

    const auto a = xParam != nullptr ? xParam->getNormalisedValue() : 0.0f;
    const auto b = yParam != nullptr ? yParam->getNormalisedValue() : 0.0f;
    g.setColour (juce::Colour (0xFFFF4500));
    // The inverse of setFromMouse, on the full size without the curve's margins, so the handle
    // sits under the mouse.
    g.fillEllipse ((float) w * a - 5.0f, (float) h * (1.0f - b) - 5.0f, 10.0f, 10.0f);
}
