/*
 * Builds the main screen for one processor and keeps a pad for each track as the track list
 * changes. Change messages from the processor and from the loop selected at construction all lead
 * to the same two steps: followTrackList() adjusts the pads and resized() places them. The top
 * bar's labels and meters are given a size here but are not added as children, since another
 * component shows them. A null processor is accepted and gives a screen without pads.
 */
#include "ui/editor/Rivetta_Editor.h"

#include "framework/EngineContext.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "ui/editor/LoopSpaceDisplay.h"
#include "ui/editor/PadDetailsRow.h"
#include "ui/editor/RivettaControlPanel.h"
#include "ui/editor/SamplerPad.h"
#include "ui/editor/TrackListFollower.h"

Rivetta_Editor::Rivetta_Editor (RivettaProcessor* processorToShow)
    : processor (processorToShow), sharedData (EngineContext::getShared())
{
    setName ("Container");

    const auto count = processor != nullptr ? processor->getNumTracks() : 0;
    for (int i = 0; i < count; ++i)
        addPadFor (processor->getTrack (i));

    loopDisplay = std::make_unique<LoopSpaceDisplay> (processor);
    addAndMakeVisible (*loopDisplay);

    padDetails = std::make_unique<PadDetailsRow> (processor != nullptr ? processor->getSelectedLoop() : nullptr);
    addAndMakeVisible (*padDetails);

    controlPanel = std::make_unique<RivettaControlPanel> (processor);
    addAndMakeVisible (*controlPanel);

    inputMeter = std::make_unique<AudioLevelIndicator> (processor != nullptr ? processor->getInputLevelSource (0) : nullptr,
                                                        processor != nullptr ? processor->getInputLevelSource (1) : nullptr);
    inputMeter->setSize (5, 20);
    inLabel = std::make_unique<juce::Label> ("in", "in");
    inLabel->setSize (20, 20);
    outputMeter = std::make_unique<AudioLevelIndicator> (processor != nullptr ? processor->getOutputLevelSource (0) : nullptr,
                                                         processor != nullptr ? processor->getOutputLevelSource (1) : nullptr);
    outputMeter->setSize (5, 20);
    outLabel = std::make_unique<juce::Label> ("out", "out");
    outLabel->setSize (25, 20);
    midiMeter = std::make_unique<MidiLevelIndicator> (processor);
    midiMeter->setSize (5, 20);

    if (processor != nullptr)
    {
        if (auto* selected = processor->getSelectedLoop())
            selected->addChangeListener (this);
        processor->addChangeListener (this);
    }

    // This has to stay behind the creation of the panels: setting the size calls resized() at
    // once, and that uses the loop display, control panel and details row without a null test.
    setSize (750, 550);
}

Rivetta_Editor::~Rivetta_Editor()
{
    // Listening ends before anything is deleted, so no change message can reach a half-dismantled
    // editor.
    if (processor != nullptr)
    {
        if (auto* selected = processor->getSelectedLoop())
            selected->removeChangeListener (this);
        processor->removeChangeListener (this);
    }

    outLabel.reset();
    inLabel.reset();
    midiMeter.reset();
    inputMeter.reset();
    outputMeter.reset();
    pads.clear();
    controlPanel.reset();
    padDetails.reset();
    loopDisplay.reset();
    // The shared context is released last, so this hold on it lasts until the panels are gone.
    sharedData.reset();
}

juce::Array<juce::Component*> Rivetta_Editor::getFrameComponents()
{
    // The editor keeps ownership, so whoever shows these must let go of them before the editor is
    // deleted.
    return { inLabel.get(), inputMeter.get(), outLabel.get(), outputMeter.get(), midiMeter.get() };
}

SamplerPad* Rivetta_Editor::addPadFor (SamplePlayer* track)
{
    // The array owns the pad. It has no bounds yet, so resized() must follow, as it does both
    // after construction and after a change message.
    auto* pad = pads.add (new SamplerPad (track));
    addAndMakeVisible (pad);
    return pad;
}

void Rivetta_Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void Rivetta_Editor::resized()
{
    const auto w = getWidth(), h = getHeight();

    // At the initial 750 by 550 the display is 500 by 366, the control panel takes the remaining
    // 250 pixels at the same height, and the details row starts at 366 with a height of 183.
    loopDisplay->setBounds (0, 0, (2 * w) / 3, (2 * h) / 3);
    loopDisplay->toFront (false);

    const auto d = loopDisplay->getBounds();
    controlPanel->setBounds (d.getRight(), d.getY(), w - d.getRight(), (2 * h) / 3);

    for (int i = 0; i < pads.size(); ++i)
    {
        auto* pad = pads.getUnchecked (i);
        // Pads stand side by side 4 pixels from the display's left and bottom edges: with a
        // display 366 high, y is 332 and x runs 4, 34, 64. They overlap the display, so each is
        // brought in front after it; false leaves the keyboard focus alone.
        pad->setBounds (d.getX() + 4 + 30 * i, d.getY() + d.getHeight() - 4 - 30, 30, 30);
        pad->toFront (false);
    }

    padDetails->setBounds (0, (2 * h) / 3, w, (int) ((float) h / 3.0f));
}

void Rivetta_Editor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (processor == nullptr)
        return;

    // The sender is ignored, as the pads are compared with the whole list whichever object
    // reported. A new track gets its pad through addPadFor().
    followTrackList (
        *processor, pads, [this] (SamplePlayer* track) { addPadFor (track); }, [] (int) {});

    // Called directly because the editor's own size has not changed, so nothing else would place a
    // new pad.
    resized();
}
