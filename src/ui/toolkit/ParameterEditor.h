#pragma once

#include "ui/toolkit/MidiMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiParam;

// A window content for one parameter: a range slider for its user range, the MIDI monitor, a "learn"
// button that maps the picked controller or note onto the parameter, and its list of learned
// messages, where a click toggles an entry's fine flag.
class ParameterEditor : public juce::Component
{
public:
    // The list of a parameter's learned messages; fine ones in green.
    class MidiMapUI : public juce::Component
    {
    public:
        explicit MidiMapUI (MidiParam* parameter) : param (parameter) {}

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        static constexpr int rowHeight = 22;

    private:
        MidiParam* param;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapUI)
    };

    explicit ParameterEditor (MidiParam* parameter);
    ~ParameterEditor() override;

    juce::Slider& getRangeSlider() noexcept { return rangeSlider; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    MidiMonitor& getMonitor() noexcept { return monitor; }
    MidiMapUI& getMapList() noexcept { return mapList; }

    // Maps the monitor's picked message when it is a controller or a note.
    void learnPickedMessage();

    void resized() override;

private:
    void rangeChanged();

    MidiParam* param;
    juce::Slider rangeSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    bool userDragging = false;
    juce::TextButton learnButton { "learn" };
    MidiMonitor monitor;
    MidiMapUI mapList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterEditor)
};
