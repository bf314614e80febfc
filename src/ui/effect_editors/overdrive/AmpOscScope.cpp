/*
 * Animates an oscilloscope trace that leaves a drifting, fading trail. The timer only moves the
 * random walk and asks for a repaint; paint() does the rest: it takes new values from the
 * overdrive's scope, turns them into a path, ages the trail image, strokes the path onto it and
 * copies the result to the screen. The trail is thus lasting state that ages with each paint,
 * whatever caused it. trailGraphics draws into trailImage, so the two must be replaced together.
 */
#include "ui/effect_editors/overdrive/AmpOscScope.h"

#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

AmpOscScope::AmpOscScope (OverdriveProcessor* overdriveToShow) : AmpOscScope (overdriveToShow, juce::Time::currentTimeMillis()) {}

AmpOscScope::AmpOscScope (OverdriveProcessor* overdriveToShow, juce::int64 seed) : overdrive (overdriveToShow), random (seed)
{
    // Filled with zeros up front, so paint() can read display[0] and draw a flat line before any
    // signal arrives.
    display.insertMultiple (0, 0.0f, displaySize);
    scratch = juce::Image (juce::Image::ARGB, trailImage.getWidth(), trailImage.getHeight(), true);
    trailGraphics = std::make_unique<juce::Graphics> (trailImage);

    // Drawn one statement part at a time, so the numbers come in a fixed order and a given seed
    // replays the same walk.
    const auto r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
    driftX = (r1 - 0.5f) * 3.0f;
    driftY = (r2 - 0.5f) * 10.0f;
    fade = 0.8f;
    // Chosen once, from 0 to 10, and then sets the step size of the walk for the scope's lifetime.
    speed = r3 * 10.0f;

    // JUCE may now skip whatever lies behind, so paint() has to fill the whole area.
    setOpaque (true);
    startTimer (timerIntervalMs);
}

AmpOscScope::~AmpOscScope()
{
    stopTimer();
    trailGraphics.reset();
}

float AmpOscScope::levelOf (const juce::Array<float>& values)
{
    // Starting at 0 makes a wholly negative signal count as 0, and a NaN fails the comparison and
    // is passed over.
    auto m = 0.0f;
    for (auto v : values)
        if (v > m)
            m = v;
    return juce::jlimit (0.0f, 2.0f, m);
}

void AmpOscScope::timerCallback()
{
    const auto r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
    // At the top speed of 10 a step is at most 0.5 * 10 / 30, about 0.17 pixels across, and 0.25
    // pixels down.
    driftX = juce::jlimit (-maxDriftX, maxDriftX, driftX + (r1 - 0.5f) * speed / 30.0f);
    driftY = juce::jlimit (-maxDriftY, maxDriftY, driftY + (r2 - 0.5f) * speed / 20.0f);
    fade = juce::jlimit (0.0f, 1.0f, fade + (r3 - 0.5f) * speed / 20.0f);
    repaint();
}

void AmpOscScope::resized()
{
    // Below 50 pixels either way the trail image keeps its last size.
    if (getWidth() < 50 || getHeight() < 50)
        return;

    setImageSize (getWidth(), getHeight());
}

void AmpOscScope::setImageSize (int w, int h)
{
    if (trailImage.getWidth() == w && trailImage.getHeight() == h)
        return;

    // rescaled() returns a new image that keeps the trail; the old context still refers to the old
    // one, so it goes first and is made again afterwards.
    trailGraphics.reset();
    trailImage = trailImage.rescaled (w, h);
    scratch = juce::Image (juce::Image::ARGB, w, h, true);
    trailGraphics = std::make_unique<juce::Graphics> (trailImage);
}

void AmpOscScope::paint (juce::Graphics& g)
{
    updateShiftedColours();
    g.fillAll (findColour (StyleSheet::listBackgroundColourId));

    if (overdrive != nullptr && overdrive->scope.getNumPending() > 0)
    {
        const auto count = overdrive->scope.readLatest (display, writeIndex);
        // The position wraps round: 290 plus 20 new values gives 10.
        writeIndex = (writeIndex + count) % displaySize;
    }

    // Empty sub-paths at +-1.1 keep the vertical extent, so silence is a flat line in the middle.
    juce::Path path;
    path.startNewSubPath (0.0f, 1.1f);
    path.startNewSubPath (0.0f, -1.1f);
    path.startNewSubPath (0.0f, std::isfinite (display[0]) ? display[0] : 0.0f);
    for (int i = 1; i < display.size(); ++i)
        path.lineTo ((float) i, std::isfinite (display[i]) ? display[i] : 0.0f);

    level = levelOf (display);
    const auto m = level;
    const auto bounds = path.getBounds();

    if (bounds.getWidth() >= 0.01f && bounds.getHeight() > 0.0f)
    {
        const auto iw = (float) trailImage.getWidth(), ih = (float) trailImage.getHeight();
        // Fits the path to the image's width and to 90 % of its height with a 5 % margin above. At
        // a height of 100, silence lies at 1.1 / 2.2 * 90 + 5 = 50.
        path.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                 .scaled (iw / bounds.getWidth(), 0.9f * ih / bounds.getHeight())
                                 .translated (0.0f, 0.05f * ih));

        // fade the trail, then move it by the drift
        trailImage.multiplyAllAlphas (juce::jlimit (0.0f, 1.0f, fade * 0.2f + 0.7f - m * 0.2f));
        // The shift goes through a second image: the trail is copied there with the offset,
        // cleared, and copied back.
        scratch.clear (scratch.getBounds());
        {
            juce::Graphics sg (scratch);
            sg.drawImageTransformed (trailImage, juce::AffineTransform::translation (driftX, driftY));
        }
        trailImage.clear (trailImage.getBounds());
        trailGraphics->drawImageAt (scratch, 0, 0);

        // Loudness drives the colours: at level 0 the stroke has brightness 0.5 and saturation
        // 0.1, at level 1 both are 1 and the hue has turned by 0.35 of the circle.
        const auto c1 = findColour (StyleSheet::textColourId).withRotatedHue (0.35f * m);
        const auto b = 0.5f * m + 0.5f;
        const auto c2 = c1.withBrightness (b);
        const auto s = 0.9f * m + 0.1f;
        const auto c3 = c2.withSaturation (s);
        const auto base = findColour (StyleSheet::baseColourId);
        const auto d1 = base.withBrightness (juce::jmin (b * base.getBrightness(), 1.0f));
        const auto d2 = d1.withSaturation (s);

        trailGraphics->setGradientFill (juce::ColourGradient (c3, iw / 2.0f, ih / 2.0f, d2, 0.0f, ih / 2.0f, true));
        trailGraphics->strokePath (path, juce::PathStrokeType (1.5f));

        g.drawImageAt (trailImage, 0, 0);
        paintGraphBackground (g, *this);
        paintPanelBackground (g, *this);
    }
}
