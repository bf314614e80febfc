#include "ui/effect_editors/chorus/ChorusUI.h"

#include "effects/motion/chorus/ChorusProcessor.h"

#include <cmath>

ChorusUI::ChorusUI (ChorusProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        graph = std::make_unique<WaveGeneratorGraph> (&processor->lfo.oscillator);
        graph->freqParam = processor->lfo.getParam (WaveGenProcessor::freqIndex);
        graph->ampParam = processor->lfo.getParam (WaveGenProcessor::ampIndex);

        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        addAndMakeVisible (*graph);
    }

    setSize (250, 150);
}

ChorusUI::~ChorusUI()
{
    // The graph reads the LFO's FIFO: it goes first.
    graph.reset();
    sliders.clear();
}

void ChorusUI::resized()
{
    const int w = getWidth(), h = getHeight();

    if (graph != nullptr)
        graph->setBounds (0, 0, w, h / 2);

    for (int i = 0; i < juce::jmin (4, sliders.size()); ++i)
        sliders[i]->setBounds (i * (w / 4), h / 2 - 4, w / 4, h / 2 - 4);

    for (auto* slider : sliders)
        slider->showNameLabel();
}

void ChorusUI::paintOverChildren (juce::Graphics& g)
{
    if (processor == nullptr)
        return;

    // Each value once: the audio thread publishes them anew every block.
    const auto centreDelay = (double) processor->markers.centreDelay.load (std::memory_order_relaxed);
    const auto offset = processor->markers.modulationOffset.load (std::memory_order_relaxed);
    const auto length = processor->markers.lineLength.load (std::memory_order_relaxed);

    if (centreDelay < 0.0)
        return;

    const auto w = (double) getWidth();
    const auto centre = (double) (getWidth() / 2);
    // a marker off the editor is not drawn; nothing but a finite x is turned into pixels
    const auto mark = [&g, w] (double x, juce::Colour colour) {
        if (std::isfinite (x) && x >= 0.0 && x < w)
        {
            g.setColour (colour);
            g.fillRect ((int) x, 0, 1, 40);
        }
    };

    mark (centre, juce::Colours::white);

    // Before the first block there is no line to place the others on.
    if (length <= 0)
        return;

    const auto scale = w / (double) length * 20.0;
    mark (scale * offset + centre, juce::Colour (0xff9acd32));
    mark (scale * centreDelay + centre, juce::Colour (0xffff0000));
}
