#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

// The processing-load meter of the frame's top bar (50 x 18): the processor's load as a bar and a
// percentage, green up to half load and turning red above it. The shown load jumps up at once and falls
// slowly. Repaints every 100 ms. Message thread.
class CPU_Monitor : public juce::Component, private juce::Timer
{
public:
    explicit CPU_Monitor (InternalPlugin& processorToWatch);
    ~CPU_Monitor() override;

    static constexpr int width = 50, height = 18;

    float getSmoothedLoad() const noexcept { return smoothedLoad; }
    // The bar's colour for a load (before its alpha).
    static juce::Colour barColourFor (float load, float smoothed);

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { repaint(); }

    InternalPlugin& processor;
    float smoothedLoad = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
