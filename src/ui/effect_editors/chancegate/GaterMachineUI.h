#pragma once

#include "ui/effect_editors/chance/ChanceSequenceUI.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class GaterProcessor;

// The chance gate's editor: its step chances in the upper half, "Attack" and "Release" as square knobs
// below them.
class GaterMachineUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    explicit GaterMachineUI (GaterProcessor* processorToEdit);
    ~GaterMachineUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    GaterProcessor* const processor;
    ChanceSequenceUI sequenceView;
    juce::OwnedArray<QM_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterMachineUI)
};
