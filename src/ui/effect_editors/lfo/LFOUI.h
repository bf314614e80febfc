#pragma once

#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/QM_Slider.h"

#include <juce_audio_processors/juce_audio_processors.h>

class WaveGenProcessor;

// The wave generator's own editor, 300 x 200: its oscillator's wave graph (dragging "Freq" across and
// "Amp" up) with the wave chooser shown from the start, over one column per parameter.
class LFOUI : public juce::AudioProcessorEditor
{
public:
    // The processor must not be null and must outlive the editor.
    explicit LFOUI (WaveGenProcessor* processorToEdit);
    ~LFOUI() override;

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override { repaint(); }

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    WaveGenProcessor* const processor;
    WaveGeneratorGraph graph;
    juce::OwnedArray<QM_Slider> sliders;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOUI)
};
