/*
 * Turns the processor's bar buffer into one level per pixel column and redraws it on a timer. Each
 * column's window of samples becomes a root mean square and then a logarithmic level. paint()
 * traces the upper half of the outline from right to left and adds its mirror image. The segment's
 * edges, the shading and the read cursor are then laid over it in that order, so later layers
 * cover earlier ones.
 */
#include "ui/effect_editors/glitch/StutterViewer.h"

#include "effects/motion/glitch/GlitchProcessor.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

StutterViewer::StutterViewer (GlitchProcessor* processorToShow) : processor (processorToShow)
{
    setOpaque (true);
    startTimer (timerIntervalMs);
}

StutterViewer::~StutterViewer() { stopTimer(); }

float StutterViewer::levelOfRms (float rms)
{
    if (rms == 0.0f || ! std::isfinite (rms))
        return 0.0f;

    // A root mean square of 1 gives 9 / 15 = 0.6, 1/8 gives 0.4 and 1/512 gives 0. Quieter input
    // goes negative, which paint() raises to 0.
    return (std::log2 (rms) + 9.0f) / 15.0f;
}

float StutterViewer::rmsOf (const juce::AudioBuffer<float>& buffer, int start, int n)
{
    const auto length = buffer.getNumSamples();

    if (buffer.getNumChannels() < 1 || length <= 0 || n <= 0 || start < 0 || start >= length)
        return 0.0f;

    // A window that runs past the end is shortened, and the mean is taken over the samples really
    // read.
    n = juce::jmin (n, length - start);
    const auto* samples = buffer.getReadPointer (0, start);
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
        sum += (double) samples[i] * (double) samples[i];

    return (float) std::sqrt (sum / (double) n);
}

float StutterViewer::columnLevel (const juce::AudioBuffer<float>& buffer, int x, int w)
{
    const auto length = buffer.getNumSamples();

    if (w <= 0)
        return 0.0f;

    // With 88200 samples over 400 pixels, n is 220 and column 100 starts at sample 22050. The
    // start is worked out afresh from x, so the truncation of n does not accumulate. Fewer samples
    // than pixels gives n = 0 and level 0.
    const auto n = (int) ((double) length / (double) w);

    if (n < 1)
        return 0.0f;

    return levelOfRms (rmsOf (buffer, (int) ((double) length * (double) x / (double) w), n));
}

juce::Array<juce::Range<float>> StutterViewer::shadedBands (float s, float e, float w)
{
    // On a 400-pixel view, s = 300 and e = 100 shade 100 to 300. Equal ends take the other branch,
    // whose two bands then cover the whole view.
    if (s > e)
        return { juce::Range<float> (e, s) };

    return { juce::Range<float> (0.0f, s), juce::Range<float> (e, w) };
}

void StutterViewer::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    const auto fw = (float) w, fh = (float) h, mid = fh / 2.0f;
    const auto background = findColour (StyleSheet::listBackgroundColourId);

    g.fillAll (background);

    if (w <= 49 || h <= 9 || processor == nullptr)
        return;

    const auto k = background.withRotatedHue (0.1f).withBrightness (0.7f).withSaturation (0.7f);

    // read once: a tempo change replaces the bar between paints
    const auto& bar = processor->getBarBuffer();
    const auto length = bar.getNumSamples();
    const auto n = (int) ((double) length / (double) w);
    lastBarLength = length;

    juce::Path outline;
    outline.startNewSubPath (fw, mid);
    juce::ColourGradient fill (k, fw, mid, k, 0.0f, mid, false);

    for (int x = w - 2; x >= 1; --x)
    {
        auto level = 0.0f;

        if (n >= 1)
        {
            const auto r = rmsOf (bar, (int) ((double) length * (double) x / (double) w), n);

            // A NaN ends the outline at the last good column, and the closing line below runs
            // straight to the left edge.
            if (std::isnan (r))
                break;

            level = levelOfRms (r);
        }

        const auto b = juce::jmax (level, 0.0f);
        const auto fx = (float) x;
        outline.lineTo (fx, mid * (1.0f - b));

        // Brightness rises with the level and fades towards both sides: b = 0.5 gives 0.6 at the
        // centre and 0.3 a quarter of the way in.
        const auto brightness = juce::jmin (1.0f, (b * 0.8f + 0.2f) * (1.0f - std::abs (fx - fw / 2.0f) * 2.0f / fw));
        // The gradient starts at the right edge, hence 1 - x / w.
        fill.addColour (1.0 - (double) fx / (double) fw, juce::Colour::fromHSV (k.getHue() + (1.0f - b) * 0.3f, k.getSaturation(), juce::jlimit (0.0f, 1.0f, brightness), 1.0f));
    }

    outline.lineTo (0.0f, mid);
    auto mirrored = outline;
    mirrored.applyTransform (juce::AffineTransform::verticalFlip (fh));
    outline.addPath (mirrored);

    g.setGradientFill (fill);
    if (! outline.isEmpty())
        g.fillPath (outline);
    g.fillRect (0.0f, mid, fw, 1.0f);

    const auto centre = k.withBrightness (1.0f).withSaturation (0.5f);
    const auto edge = centre.withRotatedHue (0.15f).withMultipliedBrightness (0.4f);
    g.setGradientFill (juce::ColourGradient (centre, fw / 2.0f, mid, edge, fw / 4.0f, fh, true));
    g.strokePath (outline, juce::PathStrokeType (1.5f));

    // At least 1, so the divisions below are defined. A start at 22050 in a bar of 88200 falls at
    // a quarter of the width.
    const auto samplesPerBar = (float) juce::jmax (1, sharedData->getSamplesPerBar());
    const auto s = (float) processor->getStartPos() / samplesPerBar * fw;
    const auto e = (float) processor->getEndPos() / samplesPerBar * fw;

    if (h - 2 > 2)
    {
        g.setColour (findColour (StyleSheet::panelColourId));
        g.fillRect ((int) s, 2, 1, h - 4);
        g.fillRect ((int) e, 2, 1, h - 4);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    for (const auto& band : shadedBands (s, e, fw))
        if (! band.isEmpty())
            g.fillRect (band.getStart(), 0.0f, band.getLength(), fh);

    if (sharedData->playHead.getPpqPosition() > 0.0 && sharedData->deviceSetup.getSampleRate() != 0.0 && h - 2 > 2)
    {
        const auto p = processor->getReadPhase();
        g.setColour (findColour (StyleSheet::accentColourId));
        g.fillRect ((int) (fw * p), 2, 1, h - 4);
    }

    paintGraphBackground (g, *this);
    paintPanelBackground (g, *this);

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 12.0f));
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x99));
    g.drawText ("Input", juce::Rectangle<int> (4, 2, 50, 12), juce::Justification::centredLeft, true);
}
