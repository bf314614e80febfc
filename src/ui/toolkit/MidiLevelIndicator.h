#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// A column of yellow squares that light from the bottom with a processor's MIDI input activity, which
// the audio thread writes and the paint reads without a lock. Message thread.
class MidiLevelIndicator : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit MidiLevelIndicator (InternalPlugin* processor);
    ~MidiLevelIndicator() override;

    InternalPlugin* getProcessor() const noexcept { return source; }
    // Squares shown at a size: height / width, limited to 4..12.
    static int numSquaresFor (int width, int height);

    static constexpr int timerIntervalMs = 66;

    void paint (juce::Graphics& g) override;
    // Repaints only while there is activity to show; otherwise the last picture stays.
    void timerCallback() override;

private:
    float getActivity() const;

    InternalPlugin* source = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLevelIndicator)
};
