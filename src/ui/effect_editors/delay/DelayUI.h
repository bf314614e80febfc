#pragma once

#include "ui/effect_editors/filters/BrickWallChart.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class DelayProcessor;

// The two-tap delay's editor, 550 x 250: per tap a column of two bars above its filter's response chart
// (gain and feedback, pan and time) and two below (the filter's cutoff and resonance, its LFO's rate
// and amount); each chart drags its own tap's cutoff and resonance. "Dry" and "Wet" stand as faders on
// the right. The enable switch and the two offsets have no control here.
class DelayUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit DelayUI (DelayProcessor* processorToEdit);
    ~DelayUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override { resized(); }

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    DelayProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    juce::OwnedArray<BrickWallChart> charts;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayUI)
};
