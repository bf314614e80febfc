#pragma once

#include "ui/effect_editors/filters/BrickWallChart.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class AutoFilterProcessor;

// The auto filter's editor: the response chart framed by "Res" (left) and "Freq" (below) on the left two
// thirds, the LFO's wave graph with its sliders on the right. A compact layout (for the reverb's editor)
// stacks the chart over the graph and leaves the mix and "Phase" out. The enable switch's slider exists
// but is never placed.
class AutoFilterUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    explicit AutoFilterUI (AutoFilterProcessor* processorToEdit);
    ~AutoFilterUI() override;

    // Set by an embedding editor before the first layout; lays the panel out again.
    void setCompactLayout (bool shouldBeCompact);
    bool isCompactLayout() const noexcept { return compactLayout; }

    // Slider names and the wave chooser follow the processor.
    void refresh();

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    AutoFilterProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;

private:
    void layOutNormal();
    void layOutCompact();
    void place (int sliderIndex, juce::Rectangle<int> bounds);

    bool compactLayout = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterUI)
};
