#include "ui/effect_editors/ringmod/CircleScope.h"

#include "effects/motion/ringmod/RingModProcessor.h"
#include "ui/chain/ChainPanelDrawing.h"
#include "ui/toolkit/PanelPainters.h"

#include <cmath>

namespace
{
constexpr int backgroundColourId = 10034;

float normalisedOf (const MidiParam* p) { return p != nullptr ? p->getNormalisedValue() : 0.0f; }
} // namespace

CircleScope::CircleScope (RingModProcessor* processorToShow, RandomSource randomSource)
    : processor (processorToShow),
      random (std::move (randomSource)),
      context (processorToShow != nullptr ? processorToShow->context : EngineContext::getShared())
{
    if (random == nullptr)
        random = [] { return juce::Random::getSystemRandom().nextFloat(); };

    setOpaque (true);
    startTimer (timerIntervalMs);
}

CircleScope::~CircleScope() { stopTimer(); }

float CircleScope::nextRandom() { return random(); }

bool CircleScope::mayDrift() const
{
    if (context == nullptr)
        return true;

    const auto position = context->playHead.getPosition();
    const bool playing = position.hasValue() && position->getIsPlaying();
    return ! playing || context->playHead.getBeatInBar() == 1;
}

void CircleScope::drift (float, float y)
{
    auto& d = drifts;
    d.fade = juce::jlimit (0.6f, 0.9f, d.fade + (0.5f - nextRandom()) * 0.01f);
    d.hueSpeed = juce::jlimit (-0.025f, 0.025f, d.hueSpeed + (0.5f - nextRandom()) * 0.015f);
    d.saturation = juce::jlimit (0.0f, 1.0f, d.saturation + ((y - 0.5f) * 0.25f + 0.5f - nextRandom()) * 0.1f);
    d.zoom = juce::jlimit (-0.02f, 0.1f, d.zoom + 0.005f - nextRandom() * 0.01f);
    d.rotation = juce::jlimit (-0.04f, 0.04f, d.rotation + 0.005f - nextRandom() * 0.01f);
}

juce::Path CircleScope::buildTrace (int n)
{
    juce::Path trace;

    if (n < minimumValues)
        return trace;

    const auto w = (float) trail.getWidth(), h = (float) trail.getHeight();
    const auto step = juce::jmax (1.0f, (float) n / 150.0f);
    const auto radius = juce::jmin (w / 4.0f, h / 4.0f);
    // the batch's oldest values follow where the trail has moved, its newest stay where they are
    const auto previous = trailTransform;
    bool first = true;

    for (float s = 0.0f; s < (float) n; s += step)
    {
        theta += drifts.angleSpeed;
        const auto index = (int) s;
        const auto v = index < bufferSize ? samples[(size_t) index] : 0.0f;

        juce::Point<float> p (w / 2.0f + v * radius * std::cos (theta), h / 2.0f + v * radius * std::sin (theta));
        p += (p.transformedBy (previous) - p) * (1.0f - s / (float) n);

        if (first)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);

        first = false;
        lastPoint = p;
    }

    return trace;
}

void CircleScope::strokeTrace (const juce::Path& trace, juce::Point<float> previousLast)
{
    juce::Graphics g (trail);
    const auto w = (float) trail.getWidth(), h = (float) trail.getHeight();
    const auto fadedAlpha = (juce::uint8) juce::jmin (255, juce::roundToInt ((float) traceColour.getAlpha() * drifts.fade));

    g.setGradientFill (juce::ColourGradient (traceColour.withAlpha (fadedAlpha), previousLast, traceColour.withAlpha (1.0f), lastPoint, true));
    g.strokePath (trace, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, w / 2.0f, h / 2.0f, traceColour.withRotatedHue (0.2f), w / 4.0f, h / 4.0f, true));
    g.strokePath (trace, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CircleScope::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();

    if (w < 20 || h < 20)
    {
        paintRoundedPanel (g, *this);
        return;
    }

    const auto x = normalisedOf (xParam), y = normalisedOf (yParam);

    if (mayDrift())
        drift (x, y);

    traceColour = traceColour.withRotatedHue (x * drifts.hueSpeed).withSaturation (drifts.saturation).withAlpha (1.0f);

    auto& speed = drifts.angleSpeed;
    speed = juce::jlimit (-0.005f, 0.005f, speed + 0.0005f - nextRandom() * 0.001f);
    if (std::abs (speed) <= 0.0001f)
        speed *= -10.0f;

    // every waiting value is taken, drawn or not: the scope is the FIFO's only reader
    int n = 0;
    if (processor != nullptr)
        n = processor->scopeFifo.read (samples.data(), juce::jmin (bufferSize, processor->scopeFifo.getNumPending()));

    const auto previousLast = lastPoint;
    const auto trace = buildTrace (n);

    g.fillAll (findColour (backgroundColourId));

    trail.multiplyAllAlphas (drifts.fade);
    const auto faded = trail.createCopy();

    const auto cx = (float) trail.getWidth() / 2.0f, cy = (float) trail.getHeight() / 2.0f;
    const auto scale = 1.0f + drifts.zoom;
    trailTransform = juce::AffineTransform::rotation (drifts.rotation * juce::MathConstants<float>::halfPi, cx, cy).scaled (scale, scale, cx, cy);

    {
        juce::Graphics onTrail (trail);
        onTrail.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        onTrail.drawImageTransformed (faded, trailTransform);
    }

    const auto bounds = trace.getBounds();
    tracedLastPaint = bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f;
    if (tracedLastPaint)
        strokeTrace (trace, previousLast);

    g.drawImage (trail, 1, 1, w - 2, h - 2, 0, 0, trail.getWidth(), trail.getHeight());

    if (xParam != nullptr)
        drawXYMarker (g, *this, x, y);

    paintGraphBackground (g, *this);
    paintRoundedPanel (g, *this);
}

//==============================================================================
void CircleScope::setFromMouse (const juce::MouseEvent& e, bool clamp)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    auto x = e.position.x / w, y = 1.0f - e.position.y / h;
    if (clamp)
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        y = juce::jlimit (0.0f, 1.0f, y);
    }

    xParam->setNormalisedValue (x, true, 0.0);
    if (yParam != nullptr)
        yParam->setNormalisedValue (y, true, 0.0);
}

void CircleScope::mouseDown (const juce::MouseEvent& e)
{
    if (xParam == nullptr)
        return;

    xParam->beginGesture();
    if (yParam != nullptr)
        yParam->beginGesture();
    setFromMouse (e, false);
}

void CircleScope::mouseDrag (const juce::MouseEvent& e)
{
    if (xParam != nullptr)
        setFromMouse (e, true);
}

void CircleScope::mouseUp (const juce::MouseEvent&)
{
    for (auto* p : { xParam, yParam })
        if (p != nullptr)
            p->endGesture();
}
