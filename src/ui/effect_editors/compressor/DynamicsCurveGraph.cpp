/*
 * Samples a compressor's gain function into a path and paints it together with a decaying image of
 * recent operating points, while presses and drags write threshold and ratio back. A 40 ms timer
 * runs rebuildIfNeeded and then asks for a repaint; painting fits a copy, so the stored curve
 * stays in units of points by dB. The trail is drawn through a long-lived graphics context, which
 * has to be replaced whenever its image is.
 */
#include "ui/effect_editors/compressor/DynamicsCurveGraph.h"

#include "effects/tone/compressor/CompressorProcessor.h"
#include "ui/chain/ChainPanelDrawing.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
constexpr int curvePoints = 100;
constexpr float dbStep = 0.6060606f; // 60 / 99, so that the last point lies at 0 dB
// Applied to the whole trail at each paint, so a dot keeps about a fifth of its opacity after ten
// paints (0.85 to the power 10); extra repaints shorten the trail.
constexpr float trailFade = 0.85f;
} // namespace

DynamicsCurveGraph::DynamicsCurveGraph (CompressorProcessor* compressorToShow)
    : compressor (compressorToShow), trail (juce::Image::ARGB, 400, 400, true)
{
    trailContext = std::make_unique<juce::Graphics> (trail);
    trailContext->fillAll (findColour (StyleSheet::listBackgroundColourId));

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    startTimer (40);
}

DynamicsCurveGraph::~DynamicsCurveGraph()
{
    stopTimer();
    trailContext.reset();
}

//==============================================================================
float DynamicsCurveGraph::toDb (float x) noexcept
{
    if (! (x > 0.0f))
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (x));
}

// The gain change counts as a reduction and is subtracted, so a negative value lifts the output.
// With a constant -6 dB, i = 89 gives about -6.06 + 6 = -0.06 and is kept, while i = 90 gives
// about 0.55, clamps to 0 and ends the curve at 90 points.
std::vector<juce::Point<float>> DynamicsCurveGraph::computeCurvePoints (const GainComputer& gainChangeDb)
{
    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) curvePoints);

    for (int i = 0; i < curvePoints; ++i)
    {
        const auto step = (float) i * dbStep;
        const auto inputDb = -60.0f + step;
        const auto level = inputDb <= -100.0f ? 0.0f : std::pow (10.0f, inputDb / 20.0f);
        const auto change = gainChangeDb != nullptr ? gainChangeDb (level) : 0.0f;
        auto y = inputDb - (std::isfinite (change) ? change : 0.0f);
        y = std::isnan (y) ? -60.0f : juce::jlimit (-60.0f, 0.0f, y);

        // a curve that reaches full scale stops there
        if (i > 0 && y >= 0.0f)
            break;

        points.push_back ({ (float) i, y });
    }

    return points;
}

juce::Path DynamicsCurveGraph::buildCurvePath (const GainComputer& gainChangeDb)
{
    juce::Path path;

    // the range points: the bounds always span 100 points and 60 dB
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (100.0f, 60.0f);

    const auto points = computeCurvePoints (gainChangeDb);

    for (size_t i = 0; i < points.size(); ++i)
    {
        // Flipped because y grows downwards on screen: -60 dB becomes 60, the bottom, and 0 dB the
        // top edge.
        const juce::Point<float> p (points[i].x, -points[i].y);

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

// Levels map linearly in dB from lo to 0: with lo = -48, an input at -24 dB lands at half the
// width. Nothing is clamped, so silence at -100 dB gives x of about -1.08 w, off the image. A lo
// that isn't negative returns early, as the span is the divisor.
juce::Point<float> DynamicsCurveGraph::operatingPoint (float inputLevel, float outputLevel, float lo, int w, int h) noexcept
{
    if (! (lo < 0.0f))
        return { -1.0f, (float) h };

    const auto span = -lo;
    return { (float) w * (toDb (inputLevel) - lo) / span, (float) h * (1.0f - (toDb (outputLevel) - lo) / span) };
}

//==============================================================================
MidiParam* DynamicsCurveGraph::param (int index) const
{
    if (compressor == nullptr)
        return nullptr;

    return compressor->getParam (index);
}

DynamicsCurveGraph::Settings DynamicsCurveGraph::currentSettings() const
{
    Settings s;

    if (compressor != nullptr)
    {
        s.mode = compressor->getCompressorMode();
        s.threshold = compressor->getThresholdDb();
        s.ratio = compressor->getRatio();
        s.knee = compressor->getKnee();
    }

    return s;
}

bool DynamicsCurveGraph::rebuildIfNeeded()
{
    if (compressor == nullptr)
        return false;

    const auto settings = currentSettings();
    // Cleared before the curve is computed, so a mark set during the rebuild survives until the
    // next tick.
    const bool dirty = compressor->curveDirty.exchange (false);

    if (! dirty && settings == builtFor && ! curve.isEmpty())
        return false;

    builtFor = settings;
    curve = buildCurvePath ([c = compressor] (float level) { return c->getGainChangeDb (level); });
    return true;
}

float DynamicsCurveGraph::lowestThreshold() const
{
    if (auto* threshold = param (CompressorProcessor::thresholdIndex))
        return threshold->getCurrentRange().start;

    return -48.0f;
}

//==============================================================================
void DynamicsCurveGraph::timerCallback()
{
    rebuildIfNeeded();
    repaint();
}

// Positions become fractions of the size, with y flipped so that the top is the highest threshold:
// y = 50 in a height of 200 gives 0.75. Clamping holds a drag that leaves the component at the
// ends of the range.
void DynamicsCurveGraph::setFromMouse (const juce::MouseEvent& e)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    if (auto* threshold = param (CompressorProcessor::thresholdIndex))
        threshold->setNormalisedValue (juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / h), true, 0.0);

    if (auto* ratio = param (CompressorProcessor::ratioIndex))
        ratio->setNormalisedValue (juce::jlimit (0.0f, 1.0f, e.position.x / w), true, 0.0);
}

void DynamicsCurveGraph::mouseDown (const juce::MouseEvent& e)
{
    // Both gestures open before the first value is written, so the press itself belongs to them;
    // mouseUp closes the same two.
    if (auto* threshold = param (CompressorProcessor::thresholdIndex))
        threshold->beginGesture();

    if (auto* ratio = param (CompressorProcessor::ratioIndex))
        ratio->beginGesture();

    setFromMouse (e);
}

void DynamicsCurveGraph::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e);
}

void DynamicsCurveGraph::mouseUp (const juce::MouseEvent&)
{
    if (auto* threshold = param (CompressorProcessor::thresholdIndex))
        threshold->endGesture();

    if (auto* ratio = param (CompressorProcessor::ratioIndex))
        ratio->endGesture();
}

void DynamicsCurveGraph::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 30 || h < 30)
        return;

    // The context draws into the old image's pixels, so it goes first and a new one is made on the
    // rescaled image. Below 30 pixels the old pair stays, and paint stretches that image to fit.
    trailContext.reset();
    trail = trail.rescaled (w, h);
    trailContext = std::make_unique<juce::Graphics> (trail);
}

void DynamicsCurveGraph::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    auto fitted = curve;
    drawCurveGrid (g, *this, curve);

    if (w > 0 && h > 0)
        fitted.applyTransform (fitted.getTransformToScaleToFit (0.0f, 0.0f, (float) w, (float) h, false));

    // the side of the curve the mode acts on
    const auto mode = compressor != nullptr ? compressor->getCompressorMode() : 0;
    const bool shadeBelow = mode == 1 || mode == 3;
    const auto c = findColour (StyleSheet::panelColourId);
    const auto m = (float) juce::jmin (w, h), big = (float) juce::jmax (w, h);
    const auto cx = (float) (w / 2), cy = (float) (h / 2);
    juce::ColourGradient shade (c.withAlpha ((juce::uint8) 0), cx - m / 4.0f, cy - big / 4.0f, c.withAlpha ((juce::uint8) 0), cx + m / 4.0f, cy + big / 4.0f, false);
    shade.addColour (0.5, c.withAlpha ((juce::uint8) 64));
    // The shade peaks at the middle stop and is cut off within 0.005 of it: for modes 1 and 3 it
    // fades in from the upper left and ends there, for the others it starts there and fades out to
    // the lower right.
    shade.addColour (shadeBelow ? 0.505 : 0.495, c.withAlpha ((juce::uint8) 0));

    if (! fitted.isEmpty())
    {
        fitted.lineTo ((float) w, 0.0f);

        if (shadeBelow)
        {
            fitted.lineTo ((float) w, (float) h);
            fitted.lineTo (0.0f, (float) h);
        }
        else
        {
            fitted.lineTo (0.0f, 0.0f);
            fitted.lineTo (0.0f, (float) h);
        }

        fitted.closeSubPath();
        g.setGradientFill (shade);
        g.fillPath (fitted);
    }

    // the trail of the operating point
    trail.multiplyAllAlphas (trailFade);
    const auto lo = lowestThreshold();

    if (compressor != nullptr && trailContext != nullptr)
    {
        const auto p = operatingPoint (compressor->meters.inputLevel.load(), compressor->meters.compressedLevel.load(), lo, trail.getWidth(), trail.getHeight());
        const auto s = p.y / 300.0f + p.x / 300.0f;
        const auto dot = juce::Rectangle<float> (7.0f, 7.0f).withCentre (p);
        const auto accent = findColour (StyleSheet::accentColourId);
        trailContext->setColour (accent.withAlpha ((juce::uint8) 128).withRotatedHue (s));
        trailContext->fillEllipse (dot);
        trailContext->setColour (accent.withRotatedHue (s));
        trailContext->drawEllipse (dot, 1.0f);
    }

    g.drawImage (trail, 0, 0, w, h, 0, 0, trail.getWidth(), trail.getHeight());

    // the detector envelope: 5 pixels at 0 dB, down to the bottom at the lowest threshold
    const auto envelope = compressor != nullptr ? compressor->meters.envelope[0].load() : 0.0f;
    // a is 1 at 0 dB and 0 at the lowest threshold. With lo = -48, an envelope at -24 dB and a
    // height of 210, the bar is 200 * 0.5 + 5 = 105 pixels long; below lo, a turns negative and
    // the bar runs past the bottom edge.
    const auto a = lo < 0.0f ? (toDb (envelope) - lo) / -lo : 0.0f;
    const auto bar = findColour (StyleSheet::accentColourId).withRotatedHue (0.15f * a);
    g.setGradientFill (juce::ColourGradient (bar.withMultipliedAlpha (0.1f), 0.0f, 0.0f, bar, 0.0f, (float) h, false));
    g.fillRoundedRectangle (12.0f, 5.0f, 12.0f, ((float) h - 10.0f) * (1.0f - a) + 5.0f, 10.0f);

    g.setFont (9.0f);
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 128));
    g.drawText ("0", 5, 5, 10, 10, juce::Justification::left);
    g.drawText ("-60 dB", 5, h - 15, 30, 10, juce::Justification::left);
    g.drawText ("0", w - 12, h - 15, 10, 10, juce::Justification::left);

    paintPanelBackground (g, *this);
}
