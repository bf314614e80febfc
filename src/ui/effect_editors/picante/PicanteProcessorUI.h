#pragma once

#include "ui/effect_editors/compressor/DynamicsCurveGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class PicanteProcessor;

// Picante's editor, 670 x 280: the equaliser's own editor on the left, the "Limit" and "Filter" buttons
// and the "Q" and "Mix" knobs in a column on the right. It also holds a knob for every other parameter
// and the compressor's curve graph, which keep empty bounds.
class PicanteProcessorUI : public ColorShiftingComponent, private juce::Value::Listener
{
public:
    explicit PicanteProcessorUI (PicanteProcessor& processorToEdit);
    ~PicanteProcessorUI() override;

    void resized() override;

    // The knob of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    PicanteProcessor& processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<QM_Button> limitButton, filterButton;
    // The compressor's curve graph, kept at empty bounds.
    std::unique_ptr<DynamicsCurveGraph> curveGraph;
    std::unique_ptr<juce::Component> equaliserEditor;

private:
    void valueChanged (juce::Value&) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PicanteProcessorUI)
};
