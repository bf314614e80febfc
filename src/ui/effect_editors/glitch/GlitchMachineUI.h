#pragma once

#include "ui/effect_editors/chance/ChanceSequenceUI.h"
#include "ui/effect_editors/filters/BrickWallChart.h"
#include "ui/effect_editors/glitch/StutterViewer.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class GlitchProcessor;

// The glitch's editor: the input with the glitch segment over the step chances in the middle, framed by
// the dry ("Thru") and glitch ("Glitches") meters with their gain sliders; the grain and pitch knobs
// below; the filter's response chart and its LFO's wave graph on the right, each with its sliders.
// Opening it names the processor's parameter 1 "Thru" for good.
class GlitchMachineUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    explicit GlitchMachineUI (GlitchProcessor* processorToEdit);
    ~GlitchMachineUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    QM_Slider* getSlider (int index) const { return sliders[index]; }

    GlitchProcessor* const processor;
    StutterViewer viewer;
    ChanceSequenceUI sequenceView;
    AudioLevelIndicator leftMeter, rightMeter;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> graph;

    static constexpr int minimumSize = 50;

private:
    void place (int index, juce::Rectangle<float> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchMachineUI)
};
