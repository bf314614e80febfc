#pragma once

#include "framework/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The roll strip of the loop-roll panel: a row of cells of roll lengths, each twice the one before,
// from a base length that the 10-pixel margins at both ends halve and double (1/64 to 16 measures).
// Holding a cell turns the trigger parameter on with the length parameter at that cell's length;
// dragging over other cells changes the length, the release turns the trigger off. Message thread.
class TrackLoopControl : public juce::Component, private juce::ChangeListener
{
public:
    TrackLoopControl (MidiParam& lengthParam, MidiParam& triggerParam);
    ~TrackLoopControl() override;

    // The strip's cells for a width: the usable width between the margins, the number of cells (none
    // when it is under 30) and the width of each.
    struct Cells
    {
        int usable = 0;
        int count = 0;
        float width = 0.0f;

        float left (int index) const noexcept { return 10.0f + (float) index * width; }
        // The cell under x, unchecked: left of the cells it is 0 or negative.
        int indexAt (int x) const noexcept { return (int) ((float) (x - 10) / width); }
    };

    static Cells cellsFor (int stripWidth) noexcept;
    // "1/64" ... "16" for those lengths, empty for any other.
    static juce::String labelFor (float measures);

    static constexpr float shortestLength = 1.0f / 64.0f;
    static constexpr float longestLength = 16.0f;
    static constexpr int margin = 10;

    float getBaseLength() const noexcept { return baseLength; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    bool triggerIsOn() const { return trigger.getValueInUnits() >= 0.5f; }

    MidiParam& length;
    MidiParam& trigger;
    float baseLength = shortestLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackLoopControl)
};
