#pragma once

#include "framework/EngineContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The MIDI messages the program received most recently, newest first, from which the user picks one
// with a click. One line high it shows only the newest. Repaints every 100 ms.
class MidiMonitor : public juce::Component, private juce::Timer
{
public:
    explicit MidiMonitor (std::shared_ptr<EngineContext> context = EngineContext::getShared());
    ~MidiMonitor() override;

    // The history index of a row (0 = the newest).
    int getHistoryIndexOfRow (int row) const;
    // What a row shows: the message's description, marked when it was cut short.
    juce::String getRowText (int row) const;
    const juce::MidiMessage& getPickedMessage() const noexcept { return picked; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int rowHeight = 22;
    static constexpr int rowsShown = 10;

private:
    void timerCallback() override { repaint(); }

    std::shared_ptr<EngineContext> context;
    juce::MidiMessage picked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};
