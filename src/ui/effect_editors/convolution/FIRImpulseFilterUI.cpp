/*
 * Adds one slider per parameter but places just the first, which may overlap the histogram.
 * Without a processor sliders[0] is null, so the layout skips it and still places the histogram.
 */
#include "ui/effect_editors/convolution/FIRImpulseFilterUI.h"

#include "effects/motion/convolution/ConvolutionProcessor.h"

FIRImpulseFilterUI::FIRImpulseFilterUI (ConvolutionProcessor* processorToEdit) : histogram (processorToEdit), processor (processorToEdit)
{
    addAndMakeVisible (histogram);

    if (processor != nullptr)
        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

    setSize (300, 120);
}

FIRImpulseFilterUI::~FIRImpulseFilterUI() { sliders.clear(); }

void FIRImpulseFilterUI::resized()
{
    if (auto* mix = sliders[0])
        mix->setBounds (10, 10, 20, 100);

    histogram.setBounds (10, getHeight() - 72, getWidth() - 20, 70);
}
