#pragma once

#include "ui/effect_editors/envfollower/EnvGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class EnvFollowerProcessor;

// The envelope follower's editor: the history graph over the top half, one slider per parameter side by
// side in the bottom half.
class EnvFollowerUI : public ColorShiftingComponent
{
public:
    explicit EnvFollowerUI (EnvFollowerProcessor* processorToEdit);
    ~EnvFollowerUI() override;

    void resized() override;

    EnvFollowerProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    EnvGraph graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerUI)
};
