#include "ui/effect_editors/picante/PicanteProcessorUI.h"

#include "effects/tone/picante/PicanteProcessor.h"

PicanteProcessorUI::PicanteProcessorUI (PicanteProcessor& processorToEdit) : processor (processorToEdit)
{
    limitButton = std::make_unique<QM_Button> (processor.getParam (PicanteProcessor::useLimiterIndex));
    filterButton = std::make_unique<QM_Button> (processor.getParam (PicanteProcessor::filterMixIndex));

    for (int i = 0; i < processor.getNumRegisteredParams(); ++i)
    {
        auto* slider = sliders.add (new QM_Slider (processor.getParam (i)));
        slider->forceKnob = true;
        addAndMakeVisible (slider);
    }

    curveGraph = std::make_unique<DynamicsCurveGraph> (&processor.compressor);
    curveGraph->setName ("DynamicsCurveGraph");
    addAndMakeVisible (*curveGraph);

    equaliserEditor.reset (processor.equaliser.createUI());
    if (equaliserEditor != nullptr)
        addAndMakeVisible (*equaliserEditor);

    // the buttons lie above everything else
    addAndMakeVisible (*limitButton);
    addAndMakeVisible (*filterButton);

    setSize (670, 280);
}

PicanteProcessorUI::~PicanteProcessorUI()
{
    equaliserEditor.reset();
    sliders.clear();
}

void PicanteProcessorUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<int> editorArea (0, 4, w - 58, h - 4);

    if (equaliserEditor != nullptr)
        equaliserEditor->setBounds (editorArea);

    const auto x = editorArea.getRight() + 4;
    limitButton->setBounds (x, 4, 50, 22);
    filterButton->setBounds (x, limitButton->getBottom(), 50, 22);

    const auto y = filterButton->getBottom() + 4;
    const auto knobHeight = (h - y - 8) / 2;

    if (auto* q = getSlider (PicanteProcessor::qIndex))
        q->setBounds (x, y, w - x - 4, knobHeight);

    if (auto* mix = getSlider (PicanteProcessor::mixIndex))
        mix->setBounds (x, y + knobHeight + 4, w - x - 4, knobHeight);
}
