/*
 * Joins a band selector, three sliders and a band graph into one editor for a parametric
 * equaliser. Selector and graph each send a change message when the user picks a band, and
 * changeListenerCallback writes the choice into the other one's public field. Those writes send no
 * message, which keeps the two from answering each other endlessly. Other messages, such as the
 * processor's, just repaint.
 */
#include "ui/effect_editors/filters/ParaEQControls.h"

#include "effects/tone/parametriceq/ParametricEQProcessor.h"
#include "ui/toolkit/StyleSheet.h"

ParaEQControls::ParaEQControls (ParametricEQProcessor* processorToEdit) : processor (processorToEdit), freqGraph (processorToEdit)
{
    setName ("tt filter control");

    if (processor != nullptr)
    {
        processor->addChangeListener (this);

        // the second band's controls, found by name: a band lists "Mix" before them
        auto& band = processor->getBand (1);

        for (const auto* id : { "Freq", "Gain", "Res" })
            addAndMakeVisible (sliders.add (new QM_Slider (ParaFreqGraph::getBandParam (band, id))));
    }

    for (const auto* item : { "1", "2", "3", "4" })
        bandSelector.addItem (item);

    bandSelector.addChangeListener (this);
    freqGraph.addChangeListener (this);

    addAndMakeVisible (freqGraph);
    addAndMakeVisible (bandSelector);
    setSize (300, 200);
    resized();
}

ParaEQControls::~ParaEQControls()
{
    if (processor != nullptr)
        processor->removeChangeListener (this);

    bandSelector.removeChangeListener (this);
    freqGraph.removeChangeListener (this);
    sliders.clear();
}

void ParaEQControls::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
}

void ParaEQControls::resized()
{
    const auto w = getWidth(), h = getHeight();

    bandSelector.setBounds (0, 10, 25, h - 20);

    // At height 200 the rows start at 20, 78 and 136, and each slider is 51 high.
    for (int k = 0; k < sliders.size(); ++k)
        sliders[k]->setBounds (35, k * ((h - 25) / 3) + 20, 35, h / 3 - 15);

    freqGraph.setBounds (100, 10, w - 100, h - 15);
}

void ParaEQControls::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &bandSelector)
    {
        const auto index = bandSelector.selectedIndex;

        // With -1 nothing is picked in the selector, and the graph keeps its selection.
        if (index == -1 || processor == nullptr)
            return;

        // An index past the last band clears the graph's selection instead of reaching getBand.
        freqGraph.selectedBand = index >= 0 && index < ParametricEQProcessor::numBands ? &processor->getBand (index) : nullptr;
        repaint();
    }
    else if (source == &freqGraph)
    {
        bandSelector.selectedIndex = -1;

        // Bands are matched by address; if none matches, the selector is left with nothing picked.
        if (processor != nullptr)
            for (int i = 0; i < ParametricEQProcessor::numBands; ++i)
                if (freqGraph.selectedBand == &processor->getBand (i))
                    bandSelector.selectedIndex = i;

        bandSelector.repaint();
        repaint();
    }
    else
    {
        repaint();
    }
}
