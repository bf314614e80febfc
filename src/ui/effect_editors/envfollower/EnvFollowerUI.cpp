/*
 * Builds one slider per parameter and the graph. The graph gets a null threshold, so pressing or
 * dragging on it changes nothing; with a null processor it is the panel's sole child.
 */
#include "ui/effect_editors/envfollower/EnvFollowerUI.h"

#include "effects/motion/envfollower/EnvFollowerProcessor.h"

EnvFollowerUI::EnvFollowerUI (EnvFollowerProcessor* processorToEdit) : processor (processorToEdit), graph (processorToEdit, nullptr)
{
    if (processor != nullptr)
        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

    addAndMakeVisible (graph);
    setSize (400, 200);
}

EnvFollowerUI::~EnvFollowerUI()
{
    removeChildComponent (&graph);
    sliders.clear();
}

void EnvFollowerUI::resized()
{
    const auto half = getHeight() / 2;
    graph.setBounds (0, 0, getWidth(), half);

    const auto n = sliders.size();
    if (n == 0)
        return;

    // Integer division: three sliders in 400 pixels get 133 each, leaving one pixel free at the
    // right.
    const auto w = getWidth() / n;
    for (int i = 0; i < n; ++i)
        sliders[i]->setBounds (i * w, half, w, half);
}
