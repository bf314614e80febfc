#include "ui/effect_editors/vocoder/VocoderUI.h"

#include "effects/motion/vocoder/Vocoder.h"

VocoderUI::VocoderUI (Vocoder* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        processor->addChangeListener (this);
    }

    resized();
    setSize (800, 400);
}

VocoderUI::~VocoderUI()
{
    if (processor != nullptr)
        processor->removeChangeListener (this);

    sliders.clear();
}

void VocoderUI::resized()
{
    for (int i = 0; i < sliders.size(); ++i)
    {
        auto* slider = sliders[i];
        const bool shown = i == Vocoder::pitchShiftIndex;
        slider->setBounds (shown ? juce::Rectangle<int> (10, 10, 80, 80) : juce::Rectangle<int>());
        slider->setVisible (shown);
    }
}
