/*
 * Places the limiter's graph across the window with the controls on top of its right third. The
 * controls make a slider for each parameter, then treat sliders 1 to 12 as three rows of four, one
 * row per stage, in the graph's stage colours. setSize() comes last so that resized() finds both
 * children in place.
 */
#include "ui/effect_editors/limiter/LimiterUI.h"

#include "effects/tone/limiter/LimiterProcessor.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

LimiterUI::LimiterControls::LimiterControls (LimiterProcessor* processorToEdit)
{
    if (processorToEdit != nullptr)
        for (int i = 0; i < processorToEdit->getParameters().size(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processorToEdit->getParam (i))));

    // Slider 0 stays out of the grid. i / 4 is the stage, so sliders 5 to 8 take the expand
    // colour.
    for (int i = 0; i < 12; ++i)
        if (auto* slider = getSlider (i + 1))
            slider->setColour (StyleSheet::panelColourId, LimiterGraph::stageColour (i / 4));
}

LimiterUI::LimiterControls::~LimiterControls()
{
    sliders.clear();
}

void LimiterUI::LimiterControls::resized()
{
    const auto w = getWidth(), h = getHeight();

    for (int i = 0; i < 12; ++i)
    {
        if (auto* slider = getSlider (i + 1))
        {
            // In controls of 206 x 340, i 5 is column 1 of row 1 and lands at (61, 138); the 25
            // pixels leave room for the row's heading.
            slider->setBounds ((i % 4) * w / 4 + 10, (i / 4) * h / 3 + 25, 40, 50);
            slider->forceKnob = true;
        }
    }
}

void LimiterUI::LimiterControls::paint (juce::Graphics& g)
{
    updateShiftedColours();
    g.setColour (juce::Colours::white);

    const auto w = (float) getWidth();
    const auto b = (float) (getHeight() / 3);
    static const char* const headings[] = { "Compress", "Expand", "Gate" };

    for (int s = 0; s < 3; ++s)
    {
        g.setColour (juce::Colours::white);
        g.drawText (headings[s], juce::Rectangle<float> (6.0f, (float) s * b + 6.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, b - 12.0f)),
                    juce::Justification::topLeft, true);
        drawRoundedFrame (g, { 0.0f, (float) s * b, w, b }, LimiterGraph::stageColour (s).withAlpha ((juce::uint8) 0x4C));
    }
}

//==============================================================================
LimiterUI::LimiterUI (LimiterProcessor* processorToEdit) : processor (processorToEdit), graph (processorToEdit), controls (processorToEdit)
{
    addAndMakeVisible (graph);
    addAndMakeVisible (controls);
    setSize (650, 350);
}

void LimiterUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    controls.setBounds (2 * w / 3, 10, w / 3 - 10, h - 10);
    // The two overlap, so the graph must lie behind: at 650 wide it spans 20 to 640 and the
    // controls start at 433.
    graph.toBack();
    graph.setBounds (20, 10, w - 30, h - 20);
}
