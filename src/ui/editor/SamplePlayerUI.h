#pragma once

#include "ui/editor/PlayModeToggle.h"
#include "ui/editor/TransportButtons.h"
#include "ui/editor/WaveformViewer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class SamplePlayer;

// The "Transport" panel of a clip track, also what the track's editor shows: the waveform view, the
// round launch button, play, stop, record and stack, and the play-mode switch. The buttons are bound to
// the track's command parameters, on which the engine acts. Message thread.
class SamplePlayerUI : public juce::Button::Listener, public ColorShiftingComponent, public juce::TooltipClient, public juce::ChangeListener
{
public:
    explicit SamplePlayerUI (SamplePlayer& trackToShow);
    ~SamplePlayerUI() override;

    SamplePlayer& getTrack() const noexcept { return track; }
    WaveformViewer& getWaveform() noexcept { return waveform; }
    PlayModeToggle& getModeSwitch() noexcept { return modeSwitch; }
    LaunchButton& getLaunchButton() noexcept { return launchButton; }
    TransportButton& getPlayButton() noexcept { return *playButton; }
    TransportButton& getStopButton() noexcept { return *stopButton; }
    TransportButton& getRecordButton() noexcept { return *recButton; }
    TransportButton& getStackButton() noexcept { return *stackButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }

    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { resized(); }
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    SamplePlayer& track;
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageOnButtonBackground };
    WaveformViewer waveform;
    PlayModeToggle modeSwitch;
    LaunchButton launchButton;
    std::unique_ptr<PlayButton> playButton;
    std::unique_ptr<StopButton> stopButton;
    std::unique_ptr<RecButton> recButton;
    std::unique_ptr<StackButton> stackButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerUI)
};
