#pragma once

#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/Goniometer.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class FlangerProcessor;

// The flanger's editor, 400 x 250: a slider per parameter, the LFO's wave graph between "Depth" and
// "Spread", and a goniometer of the wet signal that drags "Feedback" (across) and "Spread" (up).
class FlangerUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::SettableTooltipClient
{
public:
    explicit FlangerUI (FlangerProcessor* processorToEdit);
    ~FlangerUI() override;

    void resized() override;
    void buttonClicked (juce::Button*) override {}

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    FlangerProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;
    std::unique_ptr<Goniometer> goniometer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerUI)
};
