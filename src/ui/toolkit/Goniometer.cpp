/*
 * Keeps a persistent picture that the timer changes and paint merely copies to the screen. A tick
 * with enough samples fades the old picture, plots and strokes the new samples, then draws the
 * result back onto itself, in that order. The picture, its graphics context and the smoothed
 * loudness carry over from tick to tick. The mouse handlers work apart from this and write only to
 * the two parameters, whose values paint reads back for the ring.
 */
#include "ui/toolkit/Goniometer.h"

#include "ui/toolkit/PanelPainters.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int traceColourId = 10006;
constexpr int handleColourId = 10005;
constexpr int captionColourId = 10020;
constexpr int backgroundColourId = 10034;

// Stays below 1, so a drift such as 0.01 - 0.02 x step falls about evenly on both sides of zero.
float randomStep()
{
    return juce::jmin (0.9999999f, juce::Random::getSystemRandom().nextFloat());
}

// The loudness of a sample pair, 0 at -100 dB or below, 1 at 0 dB.
float pairLoudness (float l, float r)
{
    // The channels are made positive before they are added, so opposite phases do not cancel. Two
    // samples at 1 give 0 dB and a result of 1; one at 1 and one at 0 give about -6 dB and 0.94.
    const auto v = std::abs (0.5f * l) + std::abs (0.5f * r);
    const auto db = juce::Decibels::gainToDecibels (v, -100.0f);
    return juce::jlimit (0.0f, 1.0f, (db + 100.0f) / 100.0f);
}
} // namespace

Goniometer::Goniometer (ScopeFifo* left, ScopeFifo* right, std::shared_ptr<EngineContext> c)
    : context (std::move (c)), leftSource (left), rightSource (right)
{
    // Gives the timer and paint a picture and context before the first layout. A component that
    // stays under 100 pixels keeps this one, because resized then does nothing.
    replaceImage (juce::Image (juce::Image::ARGB, 400, 400, true));
    setShiftAmounts (0.5f, 1.4f);
    setOpaque (true);

    leftSamples.insertMultiple (0, 0.0f, 200);
    rightSamples.insertMultiple (0, 0.0f, 200);
    startTimer (50);
}

Goniometer::~Goniometer()
{
    stopTimer();
    // The context draws into the image, so it is released while the image still exists.
    imageContext.reset();
}

void Goniometer::setXYParameters (MidiParam* x, MidiParam* y)
{
    xParam = x;
    yParam = y;
}

void Goniometer::replaceImage (juce::Image newImage)
{
    // the context draws into the old picture: it goes first
    imageContext.reset();
    image = std::move (newImage);
    // Must have the size and pixel format of the picture, because feedBack copies whole rows
    // between the two.
    feedbackCopy = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    imageContext = std::make_unique<juce::Graphics> (image);
}

//==============================================================================
void Goniometer::mouseDown (const juce::MouseEvent& e)
{
    if (xParam == nullptr || yParam == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The gesture opened here spans the following drags and is closed in mouseUp, so the host can
    // take them as one change.
    xParam->beginGesture();
    xParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, e.position.x / (float) getWidth()), true, 0.0);
    yParam->beginGesture();
    // Screen y grows downwards, so it is inverted: y = 50 in a pad 200 high gives 0.75. The limit
    // matters in drags, which go on outside the component.
    yParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / (float) getHeight()), true, 0.0);
}

void Goniometer::mouseDrag (const juce::MouseEvent& e)
{
    if (xParam == nullptr || yParam == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    xParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, e.position.x / (float) getWidth()), true, 0.0);
    yParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / (float) getHeight()), true, 0.0);
}

void Goniometer::mouseUp (const juce::MouseEvent&)
{
    for (auto* p : { xParam, yParam })
        if (p != nullptr)
            p->endGesture();
}

void Goniometer::resized()
{
    // a small scope keeps its picture rather than lose the trail to a tiny copy
    if (getWidth() >= 100 && getHeight() >= 100)
        replaceImage (image.rescaled (getWidth(), getHeight()));
}

//==============================================================================
void Goniometer::timerCallback()
{
    // Repainting is deferred, and both this callback and paint run on the message thread, so paint
    // shows the picture as this tick leaves it. It is asked for before the early returns so that
    // the ring follows its parameters even without samples.
    repaint();

    if (leftSource == nullptr || rightSource == nullptr)
        return;

    const auto n = leftSource->getNumPending();

    // With fewer than 20 pending samples nothing is drawn and the picture does not fade either.
    if (n < 20)
        return;

    // grown to what is read, never shrunk: a steady stream allocates nothing here
    if (leftSamples.size() < n)
        leftSamples.resize (n);
    // The count comes from the left source alone, and plotSamples reads that many entries from
    // both arrays without bounds checks, so this one must be grown to it too.
    if (rightSamples.size() < n)
        rightSamples.resize (n);

    leftSource->readLatest (leftSamples, 0);
    rightSource->readLatest (rightSamples, 0);

    driftOnTheFirstBeat();
    // Comes before plotting, so only older content is dimmed and new points start at full alpha.
    image.multiplyAllAlphas (fade);

    const auto path = plotSamples (n);
    strokeTrail (path);
    feedBack();
}

void Goniometer::driftOnTheFirstBeat()
{
    if (context == nullptr)
        return;

    const auto position = context->playHead.getPosition();
    // With a known time signature the drift runs on every drawing tick while beat 1 lasts, about
    // ten ticks at 120 quarter notes a minute in 4/4. Without one it runs on every drawing tick.
    const bool knowsTheBar = position.hasValue() && position->getTimeSignature().hasValue();

    if (knowsTheBar && context->playHead.getBeatInBar() != 1)
        return;

    // A random walk: one tick moves turn and zoom by at most 0.01 and the fade by at most 0.05.
    // The limits stop the walk from spinning, blowing up or erasing the figure.
    rotation = juce::jlimit (-0.05f, 0.05f, rotation + 0.01f - 0.02f * randomStep());
    zoom = juce::jlimit (0.95f, 1.5f, zoom + 0.01f - 0.02f * randomStep());
    fade = juce::jlimit (0.5f, 0.99f, fade + 0.05f - 0.1f * randomStep());
}

juce::Path Goniometer::plotSamples (int numSamples)
{
    const auto w = image.getWidth(), h = image.getHeight();
    const auto base = findColour (traceColourId);
    juce::Path path;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = leftSamples.getUnchecked (i);
        const auto r = rightSamples.getUnchecked (i);
        // Full scale reaches a quarter of the width from the centre: in a 400 pixel picture, 1
        // lands at x = 300 and -1 at x = 100.
        const auto x = (int) ((float) (w / 4) * l) + w / 2;
        const auto y = (int) ((float) (h / 4) * r) + h / 2;

        if (i == 0)
            path.startNewSubPath ((float) x, (float) y);
        else
            path.lineTo ((float) x, (float) y);

        const auto k = pairLoudness (l, r);
        // Loudness turns the hue by up to half a circle and lifts the saturation from 0.4 to 1. A
        // k of 0.25 gives a turn of 0.125 and a saturation of 0.7.
        const auto colour = base.withRotatedHue (0.5f * k).withSaturation (0.4f + 0.6f * std::sqrt (k)).withAlpha ((juce::uint8) 255);

        // A sample of 2 already gives x = 400 in a picture 400 wide, one past the edge. Such
        // points get no pixel, but the path still runs through them.
        if (x >= 0 && y >= 0 && x < w && y < h)
            image.setPixelAt (x, y, colour);

        // Smoothed per sample, not per tick: after 250 samples it has covered about 63 percent of
        // a step. strokeTrail uses the value left after the last one.
        loudness = 0.996f * loudness + 0.004f * k;
    }

    return path;
}

void Goniometer::strokeTrail (const juce::Path& path)
{
    const auto s = loudness;
    // The smoothed loudness sets the whole stroke's colour. At 0.5 the hue turns by 0.35,
    // brightness is 0.625 and saturation 0.5.
    const auto c1 = findColour (traceColourId).withRotatedHue (0.6f * s + 0.05f);
    const auto c2 = c1.withBrightness (0.75f * s + 0.25f);
    const auto c3 = c2.withSaturation (s);
    const auto c4 = c3.withRotatedHue (0.1f);

    const auto centreX = (float) (image.getWidth() / 2), centreY = (float) (image.getHeight() / 2);
    // A radial gradient from the centre to the corner, with alpha falling from 128 to 26. The
    // middle stop moves outwards from 0.4 to 0.6 as the loudness rises.
    juce::ColourGradient gradient (c3.withAlpha ((juce::uint8) 128), centreX, centreY, c4.withAlpha ((juce::uint8) 26), 0.0f, 0.0f, true);
    gradient.addColour (0.4 + 0.2 * (double) s, c4.withAlpha ((juce::uint8) 76));

    imageContext->setGradientFill (gradient);
    imageContext->strokePath (path, juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void Goniometer::feedBack()
{
    // drawn from a copy: a picture drawn onto itself would read pixels it has already changed
    {
        // The inner block ends both pixel accesses before the context draws into the same image.
        const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (feedbackCopy, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < from.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (from.width * from.pixelStride));
    }

    const auto cx = (float) image.getWidth() * 0.5f, cy = (float) image.getHeight() * 0.5f;
    // The turn is a fraction of a right angle, so its limit of 0.05 means 4.5 degrees a tick.
    // Drift adds up because each tick transforms the previous result: at zoom 1.05 a point 100
    // pixels from the centre moves to 105, then to about 110.
    const auto transform = juce::AffineTransform::rotation (rotation * juce::MathConstants<float>::halfPi, cx, cy).scaled (zoom, zoom, cx, cy);
    imageContext->drawImageTransformed (feedbackCopy, transform);
}

//==============================================================================
void Goniometer::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    // The component is declared opaque, so JUCE draws nothing behind it. This fill has to cover
    // the whole area before the partly transparent picture goes on top.
    g.fillAll (findColour (backgroundColourId));
    g.drawImageAt (image, 0, 0);

    if (xParam != nullptr && yParam != nullptr)
    {
        const auto x = (float) w * xParam->getNormalisedValue();
        const auto y = (float) h - (float) h * yParam->getNormalisedValue();
        g.setColour (findColour (handleColourId));
        g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.2f);
    }

    g.setColour (findColour (captionColourId));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 12.0f));
    g.drawText ("stereo", juce::Rectangle<int> (7, 7, w, 12), juce::Justification::centredLeft, true);

    paintGraphBackground (g, *this);
    paintPanelBackground (g, *this, juce::Colours::transparentBlack);
}
