#include "ui/editor/Rivetta_Editor.h"

#include "looper/RivettaProcessor.h"

Rivetta_Editor::LevelMeter::LevelMeter (std::function<float()> levelSource) : source (std::move (levelSource))
{
    startTimer (50);
}

Rivetta_Editor::LevelMeter::~LevelMeter()
{
    stopTimer();
}

void Rivetta_Editor::LevelMeter::timerCallback()
{
    const auto level = source != nullptr ? juce::jlimit (0.0f, 1.0f, source()) : 0.0f;

    if (level != shown)
    {
        shown = level;
        repaint();
    }
}

void Rivetta_Editor::LevelMeter::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    g.setColour (findColour (juce::Label::backgroundColourId).darker());
    g.fillRect (area);
    g.setColour (juce::Colours::limegreen);
    g.fillRect (area.withWidth (area.getWidth() * shown));
}

//==============================================================================
Rivetta_Editor::Rivetta_Editor (RivettaProcessor& processorToShow)
    : processor (processorToShow),
      inputMeter ([this] { return juce::jmax (processor.getInputLevel (0), processor.getInputLevel (1)); }),
      outputMeter ([this] { return juce::jmax (processor.getOutputLevel (0), processor.getOutputLevel (1)); }),
      midiIndicator ([this] { return processor.midiInLevel; })
{
    setSize (500, 200);
}

Rivetta_Editor::~Rivetta_Editor() = default;

juce::Array<juce::Component*> Rivetta_Editor::getFrameComponents()
{
    return { &inLabel, &inputMeter, &outLabel, &outputMeter, &midiIndicator };
}

void Rivetta_Editor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void Rivetta_Editor::resized() {}
