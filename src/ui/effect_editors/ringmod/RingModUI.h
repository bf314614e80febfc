#pragma once

#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/effect_editors/ringmod/CircleScope.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <array>

class RingModProcessor;

// The ring modulator's editor, 620 x 400: the polar scope (an X-Y pad for the carrier's "Freq" across
// and the mix upwards) between the mix and frequency bars, the carrier's wave graph and knobs at the
// top right, and under them one column per section (flanger, chorus, filter) headed by a switch that
// turns the section on and greys its three knobs while it is off.
class RingModUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit RingModUI (RingModProcessor* processorToEdit);
    ~RingModUI() override;

    // Buttons and knobs follow the sections' enable switches; the graph's chooser the carrier's wave.
    void refresh();

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    static constexpr int numSections = 3;
    // Each section's enable parameter; its three knobs follow it.
    static int enableIndexOf (int section) noexcept;

    RingModProcessor* const processor;
    WaveGeneratorGraph graph;
    CircleScope scope;
    std::array<juce::TextButton, numSections> sectionButtons;
    juce::OwnedArray<QM_Slider> sliders;

private:
    void showSection (int section, bool on);
    void applyKnobNames();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModUI)
};
