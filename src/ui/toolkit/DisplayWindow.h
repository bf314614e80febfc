#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A floating, always-on-top text readout that fades out and deletes itself. Create it with new and do not
// keep it: it owns itself.
class DisplayWindow : public juce::Component, private juce::Timer
{
public:
    explicit DisplayWindow (const juce::String& text);
    ~DisplayWindow() override;

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

    static constexpr int timerIntervalMs = 50;
    static constexpr int holdTicks = 30; // fully visible for 1.5 s
    static constexpr int fadeTicks = 20; // then fades over 1 s

private:
    void timerCallback() override;

    juce::String text;
    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
