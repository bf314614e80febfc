#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>
#include <memory>
#include <vector>

class CompressorProcessor;
class MidiParam;

// The static transfer curve of a compressor, output level against input level from -60 to 0 dB, shaded
// on the side its mode acts on, with a fading trail of the operating point and a bar for the detector
// envelope. A press or drag sets "Threshold" (up) and "Ratio" (across) in one gesture each. The engine
// draws nothing, so each graph keeps its own path and rebuilds it when the compressor marks the curve
// dirty or its settings differ from the last rebuild: two graphs on one compressor both follow a change.
// The compressor must outlive the graph. Message thread only.
class DynamicsCurveGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    explicit DynamicsCurveGraph (CompressorProcessor* compressorToShow);
    ~DynamicsCurveGraph() override;

    // The gain change in dB a compressor applies at a steady linear level.
    using GainComputer = std::function<float (float level)>;

    // The curve's drawn points (index, output dB clamped to -60..0) for input dB -60 + 60 i / 99: the
    // first point always, then each point up to the first that reaches 0 dB, which ends the curve.
    static std::vector<juce::Point<float>> computeCurvePoints (const GainComputer& gainChangeDb);
    // The curve as drawn before fitting: the range points (0, 0) and (100, 60), then the points with y
    // as dB below full scale.
    static juce::Path buildCurvePath (const GainComputer& gainChangeDb);

    // 20 log10 x, at least -100; -100 for x <= 0 (and for NaN).
    static float toDb (float x) noexcept;
    // The operating point in a w x h trail image for linear input and output levels, lo the lowest
    // threshold in dB (negative).
    static juce::Point<float> operatingPoint (float inputLevel, float outputLevel, float lo, int w, int h) noexcept;

    // Rebuilds the path when the compressor marked it dirty (clearing the mark) or its settings moved
    // since the last rebuild; returns whether it did.
    bool rebuildIfNeeded();
    const juce::Path& getCurve() const noexcept { return curve; }
    const juce::Image& getTrailImage() const noexcept { return trail; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    CompressorProcessor* const compressor;

private:
    struct Settings
    {
        int mode = -1;
        float threshold = 0.0f, ratio = 0.0f, knee = 0.0f;

        bool operator== (const Settings& o) const noexcept
        {
            return mode == o.mode && threshold == o.threshold && ratio == o.ratio && knee == o.knee;
        }
    };

    Settings currentSettings() const;
    void setFromMouse (const juce::MouseEvent&);
    float lowestThreshold() const;
    MidiParam* param (int index) const;

    juce::Path curve;
    Settings builtFor;
    juce::Image trail;
    std::unique_ptr<juce::Graphics> trailContext;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsCurveGraph)
};
