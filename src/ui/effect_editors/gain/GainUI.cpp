/*
 * Makes a slider for each host-visible parameter and centres the first in a 60 x 60 square,
 * leaving further ones without bounds.
 */
#include "ui/effect_editors/gain/GainUI.h"

#include "effects/tone/gain/GainProcessor.h"

GainUI::GainUI (GainProcessor* processorToEdit) : processor (processorToEdit)
{
    const auto count = processor != nullptr ? processor->getParameters().size() : 0;

    for (int i = 0; i < count; ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

    // Last, because it runs resized(), which needs the sliders.
    setSize (150, 150);
}

GainUI::~GainUI()
{
    sliders.clear();
}

void GainUI::resized()
{
    if (sliders.isEmpty())
        return;

    auto* first = sliders.getFirst();
    first->setVisible (true);
    first->setBounds (getWidth() / 2 - 30, getHeight() / 2 - 30, 60, 60);
}
