/*
 * Builds the envelope modulator's editor and lays it out. The constructor adds one slider per
 * processor parameter in index order, so sliders[i] edits parameter i, and resized() finds each
 * slider by that same index. The chart, envelope view and LFO graph exist only when there is a
 * processor. setSize() ends the constructor because it calls resized() at once, which gives up
 * unless those parts are there. The layout is a chain: bounds are read back from parts placed a
 * moment before, so the order of the placements matters.
 */
#include "ui/effect_editors/madmod/MadModUI.h"

#include "effects/motion/madmod/MadModProcessor.h"

namespace
{
MidiParam* paramOf (MadModProcessor* p, int index) { return p != nullptr ? p->getParam (index) : nullptr; }

// The generator's own graph, made through the screens the program registered; one of our own otherwise.
std::unique_ptr<WaveGeneratorGraph> makeLfoGraph (WaveGenProcessor& lfo)
{
    // Owned from the start, so a component of another type is deleted on the way out and the graph
    // built below takes its place.
    std::unique_ptr<juce::Component> made (lfo.createWaveGraph());
    if (auto* graph = dynamic_cast<WaveGeneratorGraph*> (made.get()))
    {
        // Ownership moves to the typed pointer; without the release both pointers would delete the
        // same graph.
        made.release();
        return std::unique_ptr<WaveGeneratorGraph> (graph);
    }

    // A graph made here knows only the oscillator, so its frequency and amplitude parameters are
    // set by hand.
    auto graph = std::make_unique<WaveGeneratorGraph> (&lfo.oscillator);
    graph->freqParam = lfo.getParam (WaveGenProcessor::freqIndex);
    graph->ampParam = lfo.getParam (WaveGenProcessor::ampIndex);
    return graph;
}
} // namespace

MadModUI::MadModUI (MadModProcessor* processorToEdit)
    : processor (processorToEdit),
      envGraph (processorToEdit != nullptr ? &processorToEdit->follower : nullptr, paramOf (processorToEdit, MadModProcessor::thresholdIndex)),
      modeButton (paramOf (processorToEdit, MadModProcessor::modeIndex))
{
    if (processor != nullptr)
    {
        chart = std::make_unique<BrickWallChart> (&processor->filter);
        addAndMakeVisible (*chart);
        chart->showTypeSelector();
    }

    addAndMakeVisible (envGraph);
    addAndMakeVisible (modeButton);
    modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff008000));
    modeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
    modeButton.setTooltip (modeTooltip);

    // Without a processor the slider array stays empty, and the resized() that setSize() sets off
    // returns at its first test.
    if (processor == nullptr)
    {
        setSize (400, 250);
        return;
    }

    envelopeView = std::make_unique<ADSR_GenGraph> (&processor->follower.envelope);
    addAndMakeVisible (*envelopeView);
    lfoGraph = makeLfoGraph (processor->filter.lfo);
    addAndMakeVisible (*lfoGraph);
    lfoGraph->showSourceWave();
    lfoGraph->showWaveSelector();

    for (int i = 0; i < processor->getParameters().size(); ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

    // The modulation depths are neighbours in the parameter order, so a range covers them.
    // OwnedArray gives null for an index out of range, hence the test.
    for (int i = MadModProcessor::mixModIndex; i <= MadModProcessor::lfoAmpModIndex; ++i)
        if (auto* knob = sliders[i])
            knob->forceKnob = true;

    const char* const stageNames[] = { "A", "D", "S", "R" };
    // Relies on attack, decay, sustain and release having consecutive indices in that order, as
    // resized() does when it places the bars.
    for (int k = 0; k < 4; ++k)
        if (auto* slider = sliders[MadModProcessor::attackIndex + k])
        {
            slider->setName (stageNames[k]);
            slider->showNameLabel();
        }

    // the drag writes the modulator's "Base" and resonance, which its envelope then moves about
    chart->xParam = processor->getParam (MadModProcessor::baseIndex);
    chart->yParam = processor->getParam (MadModProcessor::resIndex);

    // the mode's listeners (the processor naming the mode, for one) follow the current value
    if (auto* mode = processor->getParam (MadModProcessor::modeIndex))
        mode->sendValueChangedMessageToListeners (mode->getValueObject() != nullptr ? mode->getValue() : 0.0f);

    setSize (400, 250);
}

// The members go in reverse order: the mode button, the LFO graph, the chart, the envelope view, the
// level graph, then the sliders.
MadModUI::~MadModUI() = default;

// The size test in the guard is what lets place() use sliders[index] without a null check. The
// figures below are for 400 x 250.
void MadModUI::resized()
{
    if (processor == nullptr || chart == nullptr || envelopeView == nullptr || lfoGraph == nullptr || sliders.size() < MadModProcessor::numParams)
        return;

    const int w = getWidth(), h = getHeight();
    const auto place = [this] (int index, juce::Rectangle<int> bounds) { sliders[index]->setBounds (bounds); };

    // These keep their places in the array so that the indices still match, but are hidden; the
    // mode is switched by modeButton instead.
    for (const int unplaced : { (int) MadModProcessor::modeIndex, (int) MadModProcessor::attackSlopeIndex, (int) MadModProcessor::releaseSlopeIndex })
    {
        sliders[unplaced]->setBounds ({});
        sliders[unplaced]->setVisible (false);
    }

    // The graph covers x 15 to 148 and y 0 to 166, and the 15 pixels on its left hold the
    // threshold fader.
    envGraph.setBounds (15, 0, w / 3, 2 * h / 3);
    const auto g = envGraph.getBounds();
    place (MadModProcessor::thresholdIndex, { 0, g.getY(), 15, g.getHeight() });

    const int d = h / 5;
    for (int k = 0; k < 5; ++k)
        place (MadModProcessor::mixModIndex + k, { g.getRight() + 4, k * d, w / 6, d });

    modeButton.setBounds (0, g.getBottom() + 4, g.getWidth() + 15, 15);
    // Raised above its siblings; false leaves the keyboard focus where it is.
    modeButton.toFront (false);
    const auto b = modeButton.getBounds();

    envelopeView->setBounds (0, b.getBottom(), g.getRight(), h - 15 - b.getBottom());
    const auto a = envelopeView->getBounds();
    // Kept as a float so that rounding does not add up from bar to bar: a width of 150 starts the
    // bars at 0, 37, 75 and 112.
    const auto quarter = (float) a.getWidth() / 4.0f;
    for (int k = 0; k < 4; ++k)
        place (MadModProcessor::attackIndex + k, { (int) ((float) k * quarter), a.getBottom(), a.getWidth() / 4, 15 });

    // Starts from the right edge of the frequency depth knob, which must have its bounds by now:
    // 152 + 66 + 4 = 222.
    place (MadModProcessor::resIndex, { sliders[MadModProcessor::freqModIndex]->getRight() + 4, 0, 15, 2 * h / 3 - 15 });
    const int x = sliders[MadModProcessor::resIndex]->getRight();

    // The 19 pixels are the mix fader's 15 and a gap of 4, so the chart runs from 237 to 381 and
    // the fader starts at 385.
    chart->setBounds (x, 0, w - x - 19, 2 * h / 3 - 15);
    const auto c = chart->getBounds();
    place (MadModProcessor::baseIndex, { c.getX(), c.getBottom(), c.getWidth(), 15 });

    const int top = sliders[MadModProcessor::baseIndex]->getBottom() + 4;
    // The 30 pixels left below hold two rows of 15: the LFO frequency, then skew and phase side by
    // side.
    lfoGraph->setBounds (x, top, c.getWidth(), h - top - 30);
    const auto l = lfoGraph->getBounds();
    place (MadModProcessor::lfoFreqIndex, { l.getX(), l.getBottom(), l.getWidth(), 15 });
    place (MadModProcessor::lfoAmpIndex, { l.getX() - 15, l.getY(), 15, l.getHeight() });
    place (MadModProcessor::skewIndex, { l.getX(), l.getBottom() + 15, l.getWidth() / 2, 15 });
    place (MadModProcessor::phaseIndex, { l.getX() + l.getWidth() / 2, l.getBottom() + 15, l.getWidth() / 2, 15 });

    place (MadModProcessor::mixIndex, { w - 15, 0, 15, h });
}
