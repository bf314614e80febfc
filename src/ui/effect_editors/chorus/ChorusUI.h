#pragma once

#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class ChorusProcessor;

// The chorus's editor, 250 x 150: the LFO's wave graph over a row of "Mix", "Freq", "Delay" and
// "Depth" ("Stereo" has a slider but no place), and, over everything, markers of where the delay
// stands: white at the centre, yellow-green at the sweep's offset and red at the centre delay.
class ChorusUI : public ColorShiftingComponent
{
public:
    explicit ChorusUI (ChorusProcessor* processorToEdit);
    ~ChorusUI() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    ChorusProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusUI)
};
