/*
 * Builds a wave generator's editor in its constructor: a slider for each parameter, then the
 * graph, bound to the same frequency and amplitude parameters as the sliders use. setSize() comes
 * last because it runs resized(), which can only place sliders that already exist.
 */
#include "ui/effect_editors/lfo/LFOUI.h"

#include "effects/motion/lfo/WaveGenProcessor.h"

LFOUI::LFOUI (WaveGenProcessor* processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit), graph (&processorToEdit->oscillator)
{
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
        addAndMakeVisible (slider);
        slider->showNameLabel();
    }

    addAndMakeVisible (graph);
    graph.freqParam = processor->getParam (WaveGenProcessor::freqIndex);
    graph.ampParam = processor->getParam (WaveGenProcessor::ampIndex);
    copyAllExplicitColoursTo (graph);
    graph.showSourceWave();
    graph.showWaveSelector();

    setSize (300, 200);
}

LFOUI::~LFOUI() = default;

void LFOUI::resized()
{
    const int w = getWidth(), h = getHeight();
    graph.setBounds (0, 5, w, h / 2);

    const int n = sliders.size();
    if (n <= 0)
        return;

    // The fractional width keeps rounding from adding up: 7 columns in 300 pixels put the last at
    // 257, not 252.
    const auto column = (float) w / (float) n;
    for (int i = 0; i < n; ++i)
        sliders[i]->setBounds ((int) ((float) i * column), h / 2, (int) column, h / 2);
}
