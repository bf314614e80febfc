/*
 * Lays out a step chance view over two knobs and ties both to one processor. The view edits the
 * processor's chances directly, while the knobs work through its parameters.
 */
#include "ui/effect_editors/chancegate/GaterMachineUI.h"

#include "effects/motion/chancegate/GaterProcessor.h"

GaterMachineUI::GaterMachineUI (GaterProcessor* processorToEdit)
    : processor (processorToEdit), sequenceView (processorToEdit != nullptr ? &processorToEdit->chances : nullptr)
{
    addAndMakeVisible (sequenceView);
    setTooltip ("Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");

    // Adding in index order keeps a slider's place in the array equal to its parameter index,
    // which resized() relies on.
    if (processor != nullptr)
        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParamOrCreate (i))));

    // Comes last because it triggers resized(), which needs the sliders.
    setSize (250, 200);
}

GaterMachineUI::~GaterMachineUI() { sliders.clear(); }

void GaterMachineUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    sequenceView.setBounds (0, 0, w, h / 2);
    const auto bottom = sequenceView.getBottom();
    const auto a = h - bottom;

    // the knobs stay square, reaching 5 pixels below the editor
    if (auto* attack = sliders[GaterProcessor::attackIndex])
        attack->setBounds (0, bottom + 5, a, a);
    if (auto* release = sliders[GaterProcessor::releaseIndex])
        release->setBounds (a, bottom + 5, a, a);

    // The remaining parameters have sliders but get empty bounds, so they don't show.
    for (int i = GaterProcessor::releaseIndex + 1; i < sliders.size(); ++i)
        sliders[i]->setBounds ({});
}
