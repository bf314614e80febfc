#pragma once

#include "ui/effect_editors/filters/FilterDesignCopy.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <array>
#include <memory>
#include <vector>

class DynFilterProcessor;
class MidiParam;
class ParametricEQProcessor;

// The parametric equaliser's graph: the combined response of its enabled bands in dB (±20 dB over the
// height) on a logarithmic 10 Hz to 22 kHz grid over the live spectrum, and a handle per band at its
// "Freq" (across) and "Gain" (up) that a press selects and a drag moves. Broadcasts when a press selects
// a band. The processor must outlive the graph. Message thread only.
class ParaFreqGraph : public ColorShiftingComponent, public juce::Timer, public juce::ChangeBroadcaster
{
public:
    explicit ParaFreqGraph (ParametricEQProcessor* processorToShow);
    ~ParaFreqGraph() override;

    void timerCallback() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    // Rebuilds the curve from the bands' designs, as the timer does.
    void rebuildResponsePath();

    // The band's control with that identifier ("Freq", "Gain", "Res"), or null.
    static MidiParam* getBandParam (DynFilterProcessor& band, const char* identifier);
    // Position p (0..1) on the graph's frequency axis, and back.
    static double frequencyAt (double p) noexcept;
    static double positionOf (double frequency) noexcept;
    // (column, level in dB) for each of max (0, width - 8) columns: the product of the bands' magnitudes
    // at f / sampleRate, 0 dB with no band; -100 dB for nothing, a negative or a non-number. Columns at
    // or above half the rate are left out; without a rate every column lies at 0 dB.
    static std::vector<juce::Point<float>> computeLevels (const std::vector<const Dsp::Filter*>& bands, double sampleRate, int width);

    const juce::Path& getResponsePath() const noexcept { return responsePath; }
    juce::Component* getAnalyserView() const noexcept { return analyserView.get(); }

    ParametricEQProcessor* const processor;
    DynFilterProcessor* selectedBand = nullptr;

private:
    juce::Path responsePath;
    std::unique_ptr<juce::Component> analyserView;
    std::array<FilterDesignCopy, 4> bandDesigns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParaFreqGraph)
};
