/*
 * Builds one slider per processor parameter in list order, so the layout can look sliders up by
 * the processor's own index constants. The wave graph and the goniometer are bound to parameters
 * that also have sliders. Layout runs from left to right, placing pieces from their neighbour's
 * edge.
 */
#include "ui/effect_editors/flanger/FlangerUI.h"

#include "effects/motion/flanger/FlangerProcessor.h"

FlangerUI::FlangerUI (FlangerProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getNumParams(); ++i)
        {
            auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
            slider->showNameLabel();
            addAndMakeVisible (slider);
        }

        graph = std::make_unique<WaveGeneratorGraph> (&processor->lfo.oscillator);
        graph->freqParam = processor->getParam (FlangerProcessor::freqIndex);
        graph->ampParam = processor->getParam (FlangerProcessor::depthIndex);
        addAndMakeVisible (*graph);

        goniometer = std::make_unique<Goniometer> (&processor->scopeFifos[0], &processor->scopeFifos[1]);
        goniometer->setXYParameters (processor->getParam (FlangerProcessor::feedbackIndex), processor->getParam (FlangerProcessor::spreadIndex));
        addAndMakeVisible (*goniometer);
    }

    setTooltip ("Flanger\nA flanger creates a subtle audio doubling effect.  We use stereo spreading and feedback to heighten the effect.");
    // Comes last because it runs resized() at once, and that returns without placing anything
    // until the sliders, graph and goniometer exist.
    setSize (400, 250);
}

FlangerUI::~FlangerUI()
{
    // The graph and the scope read the processor's FIFOs: they go first.
    goniometer.reset();
    graph.reset();
    sliders.clear();
}

void FlangerUI::resized()
{
    // Six sliders are dereferenced unchecked below, so a shorter list must leave here.
    if (processor == nullptr || sliders.size() < 6 || graph == nullptr || goniometer == nullptr)
        return;

    const int w = getWidth(), h = getHeight();

    sliders[FlangerProcessor::warpIndex]->setBounds (20, 0, w / 2 - 25, 20);
    sliders[FlangerProcessor::mixIndex]->setBounds (w / 2 + 25, 0, w / 2 - 25, 20);

    auto* depth = sliders[FlangerProcessor::depthIndex];
    depth->setBounds (0, 25, 20, h - 45);

    // At 400 x 250 the graph spans x 20 to 195, "Spread" 205 to 225 and the goniometer 225 to 400.
    // All end at y 230, leaving 20 pixels for the horizontal sliders.
    const int x0 = depth->getRight();
    graph->setBounds (x0, 25, w / 2 - x0 - 5, h - 45);
    sliders[FlangerProcessor::freqIndex]->setBounds (graph->getX(), graph->getBottom(), graph->getWidth(), 20);

    auto* spread = sliders[FlangerProcessor::spreadIndex];
    spread->setBounds (graph->getRight() + 10, 25, 20, h - 45);

    goniometer->setBounds (spread->getRight(), 25, w - spread->getRight(), h - 45);
    sliders[FlangerProcessor::feedbackIndex]->setBounds (goniometer->getX(), goniometer->getBottom(), goniometer->getWidth(), 20);
}
