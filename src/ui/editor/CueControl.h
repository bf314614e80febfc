#pragma once

#include "ui/editor/CueButton.h"
#include "ui/editor/CueWaveform.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class SamplePlayer;

// The "Cues" panel of a clip track: its cue waveform above one pair of buttons per hot cue, a cue
// button (set, then jump) and a clear button, both lit while the cue is set. Setting, jumping and
// clearing are the track's reactions to the buttons' parameters. Message thread.
class CueControl : public ColorShiftingComponent, public juce::TooltipClient, private juce::ChangeListener
{
public:
    explicit CueControl (SamplePlayer& trackToShow);
    ~CueControl() override;

    SamplePlayer& getTrack() const noexcept { return track; }
    CueWaveform& getWaveform() const noexcept { return *waveform; }
    CueButton& getCueButton (int index) const { return *cueButtons[index]; }
    CueButton& getClearButton (int index) const { return *clearButtons[index]; }

    juce::String getTooltip() override { return "Sampler Cues \nHot cues for this sampler, for beat juggling"; }
    void paint (juce::Graphics&) override { updateShiftedColours(); }
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshCueFlags(); }
    void refreshCueFlags();

    SamplePlayer& track;
    juce::OwnedArray<CueButton> cueButtons;
    juce::OwnedArray<CueButton> clearButtons;
    std::unique_ptr<CueWaveform> waveform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueControl)
};
