#pragma once

#include "ui/effect_editors/compressor/DynamicsCurveGraph.h"
#include "ui/effect_editors/overdrive/AmpOscScope.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class OverdriveProcessor;

// The overdrive's editor, 700 x 220, in three titled sections: "Distortion" (the scope over the five
// distortion knobs, "Pre Gain" at the left edge), "Equalizer" (the embedded equaliser's own editor) and
// "Compressor" (the embedded compressor's transfer curve framed by "Threshold", "Ratio", "Gain" and "Mix").
class OverdriveUI : public ColorShiftingComponent, private juce::Value::Listener
{
public:
    explicit OverdriveUI (OverdriveProcessor* processorToEdit);
    ~OverdriveUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    QM_Slider* getSlider (int index) const { return sliders[index]; }

    OverdriveProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    AmpOscScope scope;
    std::unique_ptr<DynamicsCurveGraph> curveGraph;
    std::unique_ptr<juce::Component> equaliserPanel;

private:
    void valueChanged (juce::Value&) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveUI)
};
