#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class InternalPlugin;

// The editor of an effect whose own editor does not exist yet: one named slider per host-visible
// parameter, in parameter order, in rows of 60 x 60 knobs.
class GenericEffectUI : public ColorShiftingComponent
{
public:
    explicit GenericEffectUI (InternalPlugin& processorToEdit);
    ~GenericEffectUI() override;

    void resized() override;

    juce::OwnedArray<QM_Slider> sliders;

private:
    static constexpr int cell = 60, columns = 6;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericEffectUI)
};
