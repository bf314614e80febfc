#include "ui/effect_editors/reverb/Reverb_Editor.h"

#include "effects/motion/reverb/ReverbProcessor.h"
#include "ui/effect_editors/filters/AutoFilterUI.h"

Reverb_Editor::Reverb_Editor (ReverbProcessor& processorToEdit) : processor (processorToEdit)
{
    for (int i = 0; i < ReverbProcessor::freezeIndex; ++i)
    {
        auto* slider = sliders.add (new QM_Slider (processor.getParam (i)));

        if (processor.getParam (i)->getName (10).isNotEmpty())
            slider->showNameLabel();

        addAndMakeVisible (slider);
    }

    filterEditor.reset (processor.filter.createUI());

    // the filter's panel is narrow here: chart over LFO graph
    if (auto* filterPanel = dynamic_cast<AutoFilterUI*> (filterEditor.get()))
        filterPanel->setCompactLayout (true);

    if (filterEditor != nullptr)
        addAndMakeVisible (*filterEditor);

    addChildComponent (freezeButton);
    setSize (400, 200);
}

Reverb_Editor::~Reverb_Editor()
{
    filterEditor.reset();
    sliders.clear();
}

void Reverb_Editor::resized()
{
    const auto w = getWidth(), h = getHeight(), s = h / 2;

    sliders[ReverbProcessor::sizeIndex]->setBounds (0, 0, s, s);
    sliders[ReverbProcessor::dampingIndex]->setBounds (s, 0, s, s);
    sliders[ReverbProcessor::widthIndex]->setBounds (0, s, s, s);
    sliders[ReverbProcessor::preDelayIndex]->setBounds (s, s, s, s);

    const auto filterLeft = sliders[ReverbProcessor::dampingIndex]->getRight() + 4;
    const auto filterRight = w - 28;

    if (filterEditor != nullptr)
        filterEditor->setBounds (filterLeft, 0, juce::jmax (0, filterRight - filterLeft), h);

    sliders[ReverbProcessor::mixIndex]->setBounds (filterRight + 4, 0, 20, h);
    freezeButton.setVisible (false);
}
