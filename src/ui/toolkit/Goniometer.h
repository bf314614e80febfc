#pragma once

#include "dsp/ScopeFifo.h"
#include "framework/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A stereo phase scope drawn from two sample FIFOs (left, right) on a 50 ms timer: mid upwards, side
// across. Two bound parameters (horizontal, vertical) follow the mouse: a press begins a change gesture
// on both and sets the first to x / width and the second to 1 - y / height (normalised), a drag sets
// them limited to 0..1, and the release ends both gestures.
class Goniometer : public juce::Component, private juce::Timer
{
public:
    Goniometer (ScopeFifo& left, ScopeFifo& right);
    ~Goniometer() override;

    void setParams (MidiParam* horizontal, MidiParam* vertical);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Takes what the FIFOs hold into the points drawn.
    void drainFifos();
    int getNumPoints() const noexcept { return numPoints; }

private:
    void timerCallback() override;
    void setFromMouse (const juce::MouseEvent& e);

    static constexpr int pointCapacity = 512;
    ScopeFifo& leftFifo;
    ScopeFifo& rightFifo;
    MidiParam* horizontalParam = nullptr;
    MidiParam* verticalParam = nullptr;
    std::vector<float> left, right, scratch;
    int writeIndex = 0, numPoints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Goniometer)
};
