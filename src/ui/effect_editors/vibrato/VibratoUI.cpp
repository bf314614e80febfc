#include "ui/effect_editors/vibrato/VibratoUI.h"

#include "effects/motion/vibrato/VibratoProcessor.h"

VibratoUI::VibratoUI (VibratoProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        goniometer = std::make_unique<Goniometer> (&processor->scopeFifos[0], &processor->scopeFifos[1]);

        for (int i = 0; i < processor->getNumParams(); ++i)
        {
            auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
            addAndMakeVisible (slider);
            slider->showNameLabel();
        }

        graph = std::make_unique<WaveGeneratorGraph> (&processor->lfo.oscillator);
        graph->freqParam = processor->lfo.getParam (WaveGenProcessor::freqIndex);
        graph->ampParam = processor->lfo.getParam (WaveGenProcessor::ampIndex);
        addAndMakeVisible (*graph);

        addAndMakeVisible (*goniometer);
        goniometer->setXYParameters (processor->getParam (VibratoProcessor::feedbackIndex), processor->getParam (VibratoProcessor::spreadIndex));
    }

    setSize (250, 150);
}

VibratoUI::~VibratoUI()
{
    // The graph and the scope read the processor's FIFOs: they go first.
    graph.reset();
    goniometer.reset();
    sliders.clear();
}

void VibratoUI::resized()
{
    if (processor == nullptr || sliders.size() <= VibratoProcessor::spreadIndex || graph == nullptr || goniometer == nullptr)
        return;

    const int w = getWidth(), h = getHeight();

    sliders[VibratoProcessor::skewIndex]->setBounds (20, 0, w / 2 - 25, 20);
    sliders[VibratoProcessor::mixIndex]->setBounds (w / 2 + 25, 0, w / 2 - 25, 20);

    auto* depth = sliders[VibratoProcessor::depthIndex];
    depth->setBounds (0, 25, 20, h - 45);

    const int x0 = depth->getRight();
    graph->setBounds (x0, 25, w / 2 - x0 - 5, h - 45);
    sliders[VibratoProcessor::freqIndex]->setBounds (graph->getX(), graph->getBottom(), graph->getWidth(), 20);

    auto* spread = sliders[VibratoProcessor::spreadIndex];
    spread->setBounds (graph->getRight() + 10, 25, 20, h - 45);

    goniometer->setBounds (spread->getRight(), 25, w - spread->getRight(), h - 45);
    sliders[VibratoProcessor::feedbackIndex]->setBounds (goniometer->getX(), goniometer->getBottom(), goniometer->getWidth(), 20);
}
