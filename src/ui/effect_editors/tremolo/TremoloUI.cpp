#include "ui/effect_editors/tremolo/TremoloUI.h"

#include "effects/motion/tremolo/TremoloProcessor.h"

TremoloUI::TremoloUI (TremoloProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        graph = std::make_unique<WaveGeneratorGraph> (&processor->lfo.oscillator);
        graph->freqParam = processor->lfo.getParam (WaveGenProcessor::freqIndex);
        graph->ampParam = processor->lfo.getParam (WaveGenProcessor::ampIndex);

        for (int i = 0; i < processor->getNumParams(); ++i)
        {
            auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
            addAndMakeVisible (slider);
            slider->showNameLabel();
        }

        addAndMakeVisible (*graph);
    }

    setTooltip ("Tremolo\nA Tremolo creates a subtle audio doubling effect.  We use stereo spreading and feedback to heighten the effect.");
    setSize (250, 150);
}

TremoloUI::~TremoloUI()
{
    // The graph reads the LFO's FIFO: it goes first.
    graph.reset();
    sliders.clear();
}

void TremoloUI::resized()
{
    if (processor == nullptr || sliders.size() <= TremoloProcessor::skewIndex || graph == nullptr)
        return;

    const int w = getWidth(), h = getHeight();

    sliders[TremoloProcessor::skewIndex]->setBounds (20, 0, w / 2 - 25, 20);
    sliders[TremoloProcessor::mixIndex]->setBounds (w / 2 + 25, 0, w / 2 - 25, 20);

    auto* depth = sliders[TremoloProcessor::depthIndex];
    depth->setBounds (0, 25, 20, h - 45);

    const int x0 = depth->getRight();
    graph->setBounds (x0, 25, w - x0 - 5, h - 45);
    sliders[TremoloProcessor::freqIndex]->setBounds (graph->getX(), graph->getBottom(), graph->getWidth(), 20);
}
