#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SamplePlayer;

// The "Tempo & Key" panel of a clip track. This form only keeps the track it is bound
// to; the drawn panel replaces it.
class SyncControl : public juce::Component
{
public:
    explicit SyncControl (SamplePlayer& trackToShow) : track (trackToShow)
    {
        setName ("Tempo & Key");
        setSize (200, 120);
    }

    SamplePlayer& getTrack() const noexcept { return track; }

private:
    SamplePlayer& track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncControl)
};
