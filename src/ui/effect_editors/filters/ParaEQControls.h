#pragma once

#include "ui/effect_editors/filters/BasicSelector.h"
#include "ui/effect_editors/filters/ParaFreqGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class ParametricEQProcessor;

// The parametric equaliser's editor, 300 x 200: a band selector "1" to "4", the second band's "Freq",
// "Gain" and "Res" sliders, and the band graph. The selector and the graph's selection follow each other.
class ParaEQControls : public ColorShiftingComponent, public juce::Slider::Listener, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit ParaEQControls (ParametricEQProcessor* processorToEdit);
    ~ParaEQControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override {}

    ParametricEQProcessor* const processor;
    ParaFreqGraph freqGraph;
    BasicSelector bandSelector;
    juce::OwnedArray<QM_Slider> sliders;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParaEQControls)
};
