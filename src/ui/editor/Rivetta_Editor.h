#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class RivettaProcessor;

// The looper's main screen as far as the frame needs it: the "in" and "out" labels with their level
// meters and the MIDI activity indicator, which the editor frame shows beside the content.
class Rivetta_Editor : public juce::Component
{
public:
    // A horizontal bar that follows a level read on the message thread.
    class LevelMeter : public juce::Component, private juce::Timer
    {
    public:
        explicit LevelMeter (std::function<float()> levelSource);
        ~LevelMeter() override;

        float getShownLevel() const noexcept { return shown; }
        void paint (juce::Graphics& g) override;

    private:
        void timerCallback() override;

        std::function<float()> source;
        float shown = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };

    explicit Rivetta_Editor (RivettaProcessor& processorToShow);
    ~Rivetta_Editor() override;

    // In the frame's order: "in" label, input meter, "out" label, output meter, MIDI indicator.
    juce::Array<juce::Component*> getFrameComponents();

    juce::Label& getInLabel() noexcept { return inLabel; }
    juce::Label& getOutLabel() noexcept { return outLabel; }
    LevelMeter& getInputMeter() noexcept { return inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    LevelMeter& getMidiIndicator() noexcept { return midiIndicator; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    RivettaProcessor& processor;
    juce::Label inLabel { "in", "in" }, outLabel { "out", "out" };
    LevelMeter inputMeter, outputMeter, midiIndicator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rivetta_Editor)
};
