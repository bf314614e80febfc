/*
 * Draws the level meter of a three-band compressor and turns drags on it into threshold changes.
 * Each timer tick asks for a repaint, and paint() then reads the thresholds, ratios and output
 * levels afresh, so no copy of them is kept here. The static functions do the geometry and colour
 * from plain numbers. Bands count 0 low, 1 middle, 2 high throughout, while the rows run the other
 * way, from the top down.
 */
#include "ui/effect_editors/multibandcomp/BandedAudioLevelIndicators.h"

#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// bar tops and level lines of the low, middle and high rows
constexpr float barTops[] = { 85.0f, 45.0f, 5.0f };
// Each line lies in the middle of its bar, 85 + 15 = 100 for the low band. The positions are fixed
// and match the rows of bandAtY() at a height of 120, where h / 3 is 40.
constexpr float lineYs[] = { 100.0f, 60.0f, 20.0f };

CompressorProcessor* stageOf (MBandCompressorProcessor* p, int band)
{
    if (p == nullptr)
        return nullptr;

    switch (band)
    {
        case 0: return &p->lowBand;
        case 1: return &p->midBand;
        default: return &p->highBand;
    }
}
} // namespace

BandedAudioLevelIndicators::BandedAudioLevelIndicators (MBandCompressorProcessor* processorToShow) : processor (processorToShow)
{
    startTimer (50);
}

BandedAudioLevelIndicators::~BandedAudioLevelIndicators()
{
    stopTimer();
}

int BandedAudioLevelIndicators::bandAtY (float y, int h) noexcept
{
    const auto rowHeight = h / 3;

    // too small to tell the rows apart
    if (rowHeight <= 0 || ! std::isfinite (y))
        return -1;

    // With h = 120, y = 50 falls in row 1, the middle band, and y = 10 in row 0, which 2 - row
    // turns into the high band.
    const auto row = (int) (y / (float) rowHeight);
    return juce::isPositiveAndBelow (row, 3) ? 2 - row : -1;
}

float BandedAudioLevelIndicators::levelLineEnd (float level, int w) noexcept
{
    // Zero never reaches the logarithm; it counts as -100 dB, which ends the line left of the
    // meter, out of sight. With w = 260 a level of 0.1 is -20 dB and ends at 10 + 240 * 0.5 = 130.
    const auto db = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    return 10.0f + (float) (w - 20) * (db + 40.0f) / 40.0f;
}

juce::Colour BandedAudioLevelIndicators::levelColour (float level) noexcept
{
    const juce::Colour green (0xFF008000);

    // A level of 0.75 is halfway to red; 1 and above are fully red.
    if (level > 0.5f)
        return green.interpolatedWith (juce::Colour (0xFFFF0000), juce::jmin (1.0f, (level - 0.5f) * 2.0f));

    return green;
}

juce::Rectangle<float> BandedAudioLevelIndicators::barArea (float t, float y, int w) noexcept
{
    return { t * (float) w, y, (1.0f - t) * (float) w, 30.0f };
}

float BandedAudioLevelIndicators::fadeEnd (float t, float r, int w) noexcept
{
    // The end stays at least one pixel right of the bar's start, even at r = 1 or t = 1. With w =
    // 260 and t = r = 0.5 the bar starts at 130 and is black from 196.
    return (float) w + 1.0f - r * (1.0f - t) * (float) w;
}

MidiParam* BandedAudioLevelIndicators::bandParam (int band, int entry) const
{
    if (processor == nullptr)
        return nullptr;

    // Three shared parameters come first, then an equal block per band. With 18 in total, d would
    // be 5 and the middle band's block would start at 8.
    const auto d = (processor->getNumParams() - 3) / 3;
    return processor->getParam (3 + band * d + entry);
}

void BandedAudioLevelIndicators::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    const auto fw = (float) w;
    const auto panel = findColour (StyleSheet::panelColourId);

    g.setGradientFill (juce::ColourGradient (panel, 0.0f, 0.0f, findColour (StyleSheet::baseColourId), fw, 0.0f, false));
    g.fillAll();

    for (int band = 0; band < 3; ++band)
    {
        const auto* threshold = bandParam (band, MBandCompressorProcessor::thresholdEntry);
        const auto* ratio = bandParam (band, MBandCompressorProcessor::ratioEntry);
        const auto t = threshold != nullptr ? threshold->getNormalisedValue() : 0.0f;
        const auto r = ratio != nullptr ? ratio->getNormalisedValue() : 0.0f;
        const auto bar = barArea (t, barTops[band], w);

        g.setGradientFill (juce::ColourGradient (panel, bar.getX(), 0.0f, juce::Colour (0xFF000000), fadeEnd (t, r, w), 0.0f, false));
        g.fillRect (bar);
        g.setColour (panel);
        g.drawRect (bar.withWidth (bar.getWidth() + 1.0f), 1.0f);
    }

    for (int band = 0; band < 3; ++band)
    {
        const auto* stage = stageOf (processor, band);
        const auto level = stage != nullptr ? stage->meters.outputRms[0].load() : 0.0f;
        g.setColour (levelColour (level));
        g.drawLine (0.0f, lineYs[band], levelLineEnd (level, w), lineYs[band], 15.0f);
    }

    g.setColour (findColour (StyleSheet::textColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, fw, (float) (h - 1)), 1.0f);
}

void BandedAudioLevelIndicators::mouseDrag (const juce::MouseEvent& e)
{
    // Worked out anew for each drag event, so a drag that crosses into another row goes on with
    // that band's threshold.
    const auto band = bandAtY (e.position.y, getHeight());

    if (band < 0 || getWidth() <= 0)
        return;

    if (auto* stage = stageOf (processor, band))
        if (auto* threshold = stage->getParam (CompressorProcessor::thresholdIndex))
            threshold->setNormalisedValue (e.position.x / (float) getWidth(), true, 0.0);
}
