/*
 * Builds a slider for each parameter and sizes the window to fit exactly the knob grid that
 * resized() lays out.
 */
#include "GenericEffectUI.h"

#include "framework/InternalPlugin.h"

GenericEffectUI::GenericEffectUI (InternalPlugin& processorToEdit)
{
    const auto count = processorToEdit.getParameters().size();

    for (int i = 0; i < count; ++i)
    {
        auto* slider = sliders.add (new QM_Slider (processorToEdit.getParam (i)));
        addAndMakeVisible (slider);
        slider->setVisible (true);
    }

    // Rounds up: 8 parameters give 2 rows and 360 x 120, while none still leaves one 60 x 60 cell.
    const auto rows = juce::jmax (1, (count + columns - 1) / columns);
    setSize (cell * juce::jlimit (1, columns, count), cell * rows);
}

GenericEffectUI::~GenericEffectUI()
{
    sliders.clear();
}

void GenericEffectUI::resized()
{
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds ((i % columns) * cell, (i / columns) * cell, cell, cell);
}
