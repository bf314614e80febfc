#pragma once

#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/Goniometer.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class VibratoProcessor;

// The vibrato's editor, 250 x 150: "Skew" and "Mix" across the top; on the left "Depth", the LFO's wave
// graph (dragging the LFO's "Freq" across and "Amp" up) and "Freq" under it; on the right "Spread" and
// a goniometer of the output that drags "Feedback" (across) and "Spread" (up), with "Feedback" under it.
class VibratoUI : public ColorShiftingComponent
{
public:
    explicit VibratoUI (VibratoProcessor* processorToEdit);
    ~VibratoUI() override;

    void resized() override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    VibratoProcessor* const processor;
    std::unique_ptr<Goniometer> goniometer;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoUI)
};
