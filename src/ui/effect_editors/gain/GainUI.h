#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class GainProcessor;

// The gain effect's editor: one slider per host-visible parameter, the first in the middle.
class GainUI : public ColorShiftingComponent
{
public:
    explicit GainUI (GainProcessor* processorToEdit);
    ~GainUI() override;

    void resized() override;

    GainProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainUI)
};
