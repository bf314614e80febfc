#pragma once

#include "ui/editor/TrackLoopControl.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class SamplePlayer;

// The "Loop Roll" panel of a clip track: the roll strip, a roll-length knob with its trigger, and the
// track's play-speed fader and knob. The roll is the engine's: the panel drives the track's "Slice
// Trigger" and "Slice Length". Message thread.
class LoopRoller : public ColorShiftingComponent, public juce::TooltipClient
{
public:
    explicit LoopRoller (SamplePlayer& trackToShow);
    ~LoopRoller() override;

    SamplePlayer& getTrack() const noexcept { return track; }
    TrackLoopControl& getStrip() const noexcept { return *strip; }
    QM_Slider& getSpeedFader() const noexcept { return *speedFader; }
    QM_Slider& getSpeedKnob() noexcept { return speedKnob; }
    QM_Slider& getLengthKnob() noexcept { return lengthKnob; }
    QM_Button& getTriggerButton() noexcept { return triggerButton; }
    QM_Button& getSyncButton() noexcept { return syncButton; }
    QM_Button& getSlipModeButton() noexcept { return slipModeButton; }

    juce::String getTooltip() override { return "Loop Controls \nControl loops rolls, and play speed"; }
    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    SamplePlayer& track;
    std::unique_ptr<TrackLoopControl> strip;
    std::unique_ptr<QM_Slider> speedFader;
    QM_Slider speedKnob;
    QM_Slider lengthKnob;
    QM_Button triggerButton;
    // Bound to the first cue and never given bounds: it only makes that cue a toggle.
    QM_Button firstCueButton;
    QM_Button syncButton;
    QM_Button slipModeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRoller)
};
