#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ConvolutionProcessor;

// The impulse tester's response view: the shared rounded panel, repainted whole every 500 ms. The
// processor must outlive the view.
class IR_Histogram : public juce::Component, public juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 500;

    explicit IR_Histogram (ConvolutionProcessor* processorToShow);
    ~IR_Histogram() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    ConvolutionProcessor* getProcessor() const noexcept { return processor; }

private:
    ConvolutionProcessor* const processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IR_Histogram)
};
