#pragma once

#include "ui/effect_editors/convolution/IR_Histogram.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class ConvolutionProcessor;

// The impulse tester's editor, 300 x 120: the loaded response's histogram along the bottom, the "Mix"
// knob at the left on top of it.
class FIRImpulseFilterUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit FIRImpulseFilterUI (ConvolutionProcessor* processorToEdit);
    ~FIRImpulseFilterUI() override;

    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    juce::OwnedArray<QM_Slider> sliders;
    IR_Histogram histogram;
    ConvolutionProcessor* const processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FIRImpulseFilterUI)
};
