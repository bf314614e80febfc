#pragma once

#include "ui/editor/ADSR_GenGraph.h"
#include "ui/effect_editors/envfollower/EnvGraph.h"
#include "ui/effect_editors/filters/BrickWallChart.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class MadModProcessor;

// The envelope modulator's editor, 400 x 250: on the left the follower's level graph with its
// threshold fader, the mode switch and the envelope's curve over its "A", "D", "S", "R" bars; a column
// of modulation-depth knobs; on the right the filter's response chart, whose drag moves the
// modulator's own "Base" and resonance, over the filter LFO's wave graph, and the mix on the right edge.
class MadModUI : public ColorShiftingComponent
{
public:
    explicit MadModUI (MadModProcessor* processorToEdit);
    ~MadModUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    static constexpr const char* modeTooltip = "Mode\nCause the envelope to track constantly, or trigger full ADSR on crossing threshold";

    MadModProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    EnvGraph envGraph;
    std::unique_ptr<ADSR_GenGraph> envelopeView;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;
    QM_Button modeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MadModUI)
};
