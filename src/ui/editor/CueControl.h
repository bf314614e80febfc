#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SamplePlayer;

// The "Cues" panel of a clip track. This form only keeps the track it is bound
// to; the drawn panel replaces it.
class CueControl : public juce::Component
{
public:
    explicit CueControl (SamplePlayer& trackToShow) : track (trackToShow)
    {
        setName ("Cues");
        setSize (200, 120);
    }

    SamplePlayer& getTrack() const noexcept { return track; }

private:
    SamplePlayer& track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueControl)
};
