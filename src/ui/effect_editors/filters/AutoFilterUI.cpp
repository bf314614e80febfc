/*
 * Builds a slider per parameter, the response chart and the LFO graph, and arranges them in one of
 * two layouts. A slider's place in the array is its parameter's index, which refresh() and the
 * layouts rely on. Change messages from the processor lead to refresh(), which renews the names
 * and the wave chooser. resized() hides the sliders first and then shows those the current layout
 * places. With a null processor no child is created and the layout code returns early.
 */
#include "ui/effect_editors/filters/AutoFilterUI.h"

#include "effects/tone/autofilter/AutoFilterProcessor.h"

namespace
{
// Covers both a null parameter and one whose name is empty.
juce::String shownNameOf (const MidiParam* param)
{
    const auto name = param != nullptr ? param->getName (100) : juce::String();
    return name.isNotEmpty() ? name : juce::String ("none");
}
} // namespace

AutoFilterUI::AutoFilterUI (AutoFilterProcessor* processorToEdit) : processor (processorToEdit)
{
    setName ("tt filter control");

    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getParameters().size(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        chart = std::make_unique<BrickWallChart> (processor);
        addAndMakeVisible (*chart);
        chart->showTypeSelector();

        lfoGraph = std::make_unique<WaveGeneratorGraph> (&processor->lfo.oscillator);
        lfoGraph->freqParam = processor->lfo.getParam (WaveGenProcessor::freqIndex);
        lfoGraph->ampParam = processor->lfo.getParam (WaveGenProcessor::ampIndex);
        addAndMakeVisible (*lfoGraph);
        lfoGraph->showSourceWave();
        lfoGraph->showWaveSelector();

        processor->addChangeListener (this);
    }

    // Comes after the children are built, because resized() returns early while the chart or the
    // graph is null.
    setSize (500, 250);
    refresh();
}

AutoFilterUI::~AutoFilterUI()
{
    // Unregisters before the children go, since a change message would lead to refresh(), which
    // uses them.
    if (processor != nullptr)
        processor->removeChangeListener (this);

    sliders.clear();
    lfoGraph.reset();
    chart.reset();
}

void AutoFilterUI::setCompactLayout (bool shouldBeCompact)
{
    compactLayout = shouldBeCompact;
    resized();
}

void AutoFilterUI::refresh()
{
    if (processor == nullptr)
        return;

    for (int k = 0; k < sliders.size(); ++k)
    {
        sliders[k]->setName (shownNameOf (processor->getParam (k)));
        sliders[k]->showNameLabel();
    }

    // A negative wave type leaves the chooser as it is.
    if (lfoGraph != nullptr && processor->lfo.oscillator.getWaveType() >= 0)
        lfoGraph->showSourceWave();

    // the compact names replace the parameters' own
    if (compactLayout)
        resized();
}

void AutoFilterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (processor != nullptr && source == processor)
        refresh();
}

void AutoFilterUI::resized()
{
    if (processor == nullptr || chart == nullptr || lfoGraph == nullptr)
        return;

    // a slider the layout does not place stays hidden at empty bounds
    for (auto* slider : sliders)
    {
        slider->setBounds ({});
        slider->setVisible (false);
    }

    if (compactLayout)
        layOutCompact();
    else
        layOutNormal();
}

void AutoFilterUI::place (int index, juce::Rectangle<int> bounds)
{
    // The array returns null for an index outside it, so naming a parameter without a slider does
    // nothing.
    if (auto* slider = sliders[index])
    {
        slider->setBounds (bounds);
        slider->setVisible (true);
    }
}

void AutoFilterUI::layOutNormal()
{
    const int w = getWidth(), h = getHeight();

    // At 500 by 250 the chart is 313 wide and 235 high from x = 15, which leaves 15 pixels for the
    // slider on its left and the one below. The graph starts at x = 347: the chart's right edge at
    // 328, 4 pixels of gap and 15 for the amplitude slider.
    chart->setBounds (15, 0, 2 * w / 3 - 20, h - 15);
    const auto c = chart->getBounds();
    place (AutoFilterProcessor::resIndex, { c.getX() - 15, c.getY(), 15, c.getHeight() });
    place (AutoFilterProcessor::freqIndex, { c.getX(), c.getBottom(), c.getWidth(), 15 });

    const auto x = c.getRight() + 4 + 15;
    lfoGraph->setBounds (x, 0, w - x, h / 3);
    const auto g = lfoGraph->getBounds();
    place (AutoFilterProcessor::lfoAmpIndex, { x - 15, g.getY(), 15, g.getHeight() });
    place (AutoFilterProcessor::lfoFreqIndex, { g.getX(), g.getBottom(), g.getWidth(), 15 });
    place (AutoFilterProcessor::lfoWarpIndex, { g.getX(), g.getBottom() + 15, g.getWidth() / 2, 15 });
    place (AutoFilterProcessor::lfoPhaseIndex, { g.getX() + g.getWidth() / 2, g.getBottom() + 15, g.getWidth() / 2, 15 });
    place (AutoFilterProcessor::mixIndex, { g.getX() - 15, c.getBottom(), g.getWidth() + 15, 15 });
}

void AutoFilterUI::layOutCompact()
{
    const int w = getWidth(), h = getHeight();
    const auto rename = [this] (int index, const char* name) {
        if (auto* slider = sliders[index])
        {
            slider->setName (name);
            slider->showNameLabel();
        }
    };

    // The chart, the 13-pixel slider below it and 1 pixel of gap take three quarters of the
    // height. At h = 200 the chart is 136 high, the graph begins at 150 and is 37 high, and the
    // last slider row fills 187 to 200.
    chart->setBounds (13, 0, w - 13, (int) (0.75 * h - 13 - 1));
    const auto c = chart->getBounds();
    place (AutoFilterProcessor::freqIndex, { c.getX(), c.getBottom(), c.getWidth(), 13 });
    place (AutoFilterProcessor::resIndex, { c.getX() - 13, c.getY(), 13, c.getHeight() });

    const auto top = c.getBottom() + 13 + 1;
    lfoGraph->setBounds (13, top, w - 13, h - top - 13);
    const auto g = lfoGraph->getBounds();
    place (AutoFilterProcessor::lfoAmpIndex, { g.getX() - 13, g.getY(), 13, g.getHeight() });
    place (AutoFilterProcessor::lfoFreqIndex, { g.getX(), g.getBottom(), g.getWidth() / 2, 13 });
    place (AutoFilterProcessor::lfoWarpIndex, { g.getX() + g.getWidth() / 2, g.getBottom(), g.getWidth() / 2, 13 });

    rename (AutoFilterProcessor::lfoFreqIndex, "Freq");
    rename (AutoFilterProcessor::lfoAmpIndex, "%");
}
