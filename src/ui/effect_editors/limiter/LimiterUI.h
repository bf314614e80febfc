#pragma once

#include "ui/effect_editors/limiter/LimiterGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class LimiterProcessor;

// The limiter's editor, 650 x 350: the level graph over the whole width, and over its right third a
// panel of twelve knobs, one row per stage (compress, expand, gate) of threshold, ratio, attack and
// release. The pre and post gain have sliders that are never placed. Message thread.
class LimiterUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    class LimiterControls : public ColorShiftingComponent
    {
    public:
        explicit LimiterControls (LimiterProcessor* processorToEdit);
        ~LimiterControls() override;

        QM_Slider* getSlider (int index) const { return sliders[index]; }

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::OwnedArray<QM_Slider> sliders;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterControls)
    };

    explicit LimiterUI (LimiterProcessor* processorToEdit);
    ~LimiterUI() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override;

    LimiterProcessor* const processor;
    LimiterGraph graph;
    LimiterControls controls;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterUI)
};
