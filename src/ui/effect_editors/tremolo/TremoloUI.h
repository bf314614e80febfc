#pragma once

#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class TremoloProcessor;

// The tremolo's editor, 250 x 150: "Skew" and "Mix" across the top, "Depth" as a strip on the left of
// the LFO's wave graph and "Freq" under it; the graph drags the LFO's "Freq" (across) and "Amp" (up),
// which "Depth" shows.
class TremoloUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    explicit TremoloUI (TremoloProcessor* processorToEdit);
    ~TremoloUI() override;

    void resized() override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    TremoloProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloUI)
};
