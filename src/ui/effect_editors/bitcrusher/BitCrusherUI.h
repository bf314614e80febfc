#pragma once

#include "ui/effect_editors/filters/BrickWallChart.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/Goniometer.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class BitCrusherProcessor;

// The bit crusher's editor, 450 x 250: "Bits" and "Rate Redux" knobs on the left, the goniometer of the
// output (an X-Y pad for "Noise" across and "Spread" upwards) framed by those two bars, then the noise
// filter's response chart and its LFO's wave graph, each with slim bars along its edges, the "noise"
// switch for "Noise Mode" at the top and the mix on the right edge. From 473 pixels wide a "Noise
// Mode" heading bar shows left of the switch.
class BitCrusherUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::Button::Listener
{
public:
    explicit BitCrusherUI (BitCrusherProcessor* processorToEdit);
    ~BitCrusherUI() override;

    // The switch follows "Noise Mode"; the graph's chooser the LFO's wave.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    BitCrusherProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;
    Goniometer goniometer;
    juce::DrawableButton noiseSwitch { "noise", juce::DrawableButton::ImageOnButtonBackground };

private:
    void setSwitchImages();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherUI)
};
