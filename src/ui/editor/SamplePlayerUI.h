#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SamplePlayer;

// The "Transport" panel of a clip track, also what the track's editor shows. This form only keeps the track it is bound
// to; the drawn panel replaces it.
class SamplePlayerUI : public juce::Component
{
public:
    explicit SamplePlayerUI (SamplePlayer& trackToShow) : track (trackToShow)
    {
        setName ("Transport");
        setSize (200, 120);
    }

    SamplePlayer& getTrack() const noexcept { return track; }

private:
    SamplePlayer& track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerUI)
};
