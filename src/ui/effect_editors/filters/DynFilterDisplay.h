#pragma once

#include "ui/effect_editors/filters/FilterDesignCopy.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DynFilterProcessor;
class MidiParam;

// The dynamic filter's response over its live spectrum, 10 Hz to 10 kHz on a logarithmic axis with the
// magnitude scaled to the height, and a handle that sets two parameters (across and up) in one drag.
// The processor must outlive the display. Message thread only.
class DynFilterDisplay : public juce::Component, public juce::Timer
{
public:
    explicit DynFilterDisplay (DynFilterProcessor* processorToShow);
    ~DynFilterDisplay() override;

    void timerCallback() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;

    // Rebuilds the curve from the processor's design, as the timer does.
    void rebuildResponsePath();

    // (p, |H|) at f = 10^(3p + 1) Hz for each of max (0, width - 8) columns, evaluated at f / sampleRate;
    // columns at or above half the rate are left out, and a sweep that ends well gets the point (0, 0).
    // Empty without a design or a rate, or when a response is not a number.
    static std::vector<juce::Point<float>> computeResponsePoints (const Dsp::Filter* design, double sampleRate, int width);
    // From (p, magnitude) to pixels, with 4-pixel margins.
    static juce::AffineTransform getDisplayTransform (int w, int h, float verticalScale) noexcept;

    const juce::Path& getResponsePath() const noexcept { return responsePath; }
    float getVerticalScale() const noexcept { return verticalScale; }
    juce::Component* getAnalyserView() const noexcept { return analyserView.get(); }

    DynFilterProcessor* const processor;
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;

private:
    void setFromMouse (const juce::MouseEvent& e);

    juce::Path responsePath;
    float verticalScale = 1.0f;
    std::unique_ptr<juce::Component> analyserView;
    FilterDesignCopy design;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynFilterDisplay)
};
