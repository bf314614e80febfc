#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SamplePlayer;

// The "Loop Roll" panel of a clip track. This form only keeps the track it is bound
// to; the drawn panel replaces it.
class LoopRoller : public juce::Component
{
public:
    explicit LoopRoller (SamplePlayer& trackToShow) : track (trackToShow)
    {
        setName ("Loop Roll");
        setSize (200, 120);
    }

    SamplePlayer& getTrack() const noexcept { return track; }

private:
    SamplePlayer& track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRoller)
};
