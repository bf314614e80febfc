#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class MBandCompressorProcessor;
class MidiParam;

// The multiband compressor's meter: one row per band (high on top, then middle, low) with a bar that
// starts at the band's threshold and fades to black the sooner the higher its ratio, and a line for the
// band's output level from -40 dB (x 10) to 0 dB (x w - 10). A drag in a row sets that band's threshold
// to the pointer's proportion across. Repaints every 50 ms. Message thread.
class BandedAudioLevelIndicators : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit BandedAudioLevelIndicators (MBandCompressorProcessor* processorToShow);
    ~BandedAudioLevelIndicators() override;

    // The band a drag at y sets (0 low, 1 middle, 2 high), or -1 for none: rows are h / 3 high from
    // the top, high band first; a meter under 3 pixels has none.
    static int bandAtY (float y, int h) noexcept;
    // Where the level line of a linear level ends: -40 dB at x 10, 0 dB at x w - 10.
    static float levelLineEnd (float level, int w) noexcept;
    // The line's colour: pure green up to 0.5, then towards red.
    static juce::Colour levelColour (float level) noexcept;
    // The bar of a band at top y for normalised threshold t and ratio r: its rectangle and the x where
    // its fade reaches black.
    static juce::Rectangle<float> barArea (float t, float y, int w) noexcept;
    static float fadeEnd (float t, float r, int w) noexcept;

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    MBandCompressorProcessor* const processor;

private:
    void timerCallback() override { repaint(); }
    MidiParam* bandParam (int band, int entry) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandedAudioLevelIndicators)
};
