#pragma once

#include "effects/motion/envelope/ADSR_Generator.h"
#include "ui/editor/ADSR_GenGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

// The envelope panel of a clip track: the generator's curve above knobs on its "Attack", "Decay",
// "Sustain" and "Release". The decay and sustain knobs are enabled while the decay stage is. Message
// thread.
class ADSR_ControlUI : public ColorShiftingComponent, private juce::ChangeListener
{
public:
    explicit ADSR_ControlUI (ADSR_Generator& envelopeToShow);
    ~ADSR_ControlUI() override;

    ADSR_Generator& getEnvelope() const noexcept { return envelope; }
    ADSR_GenGraph& getGraph() noexcept { return graph; }
    QM_Slider& getKnob (int index) const { return *knobs[juce::jlimit (0, 3, index)]; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::OwnedArray<QM_Slider> knobs;
    ADSR_GenGraph graph;
    ADSR_Generator& envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_ControlUI)
};
