#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_ComboBox.h"
#include "ui/toolkit/QM_Slider.h"

class SamplePlayer;

// The "Tempo & Key" panel of a clip track: knobs for its tempo, pitch and play speed, choosers for the
// loop length in measures and the key in semitones, and the buttons that resynchronise it to the
// master tempo. The knobs and buttons act through their parameters; the choosers are the panel's own.
// Message thread.
class SyncControl : public ColorShiftingComponent, public juce::Button::Listener, public juce::ComboBox::Listener, public juce::TooltipClient
{
public:
    explicit SyncControl (SamplePlayer& trackToShow);
    ~SyncControl() override;

    SamplePlayer& getTrack() const noexcept { return track; }
    QM_Slider& getTempoKnob() noexcept { return tempoKnob; }
    QM_Slider& getPitchKnob() noexcept { return pitchKnob; }
    QM_Slider& getSpeedKnob() noexcept { return speedKnob; }
    juce::Button& getApplyButton() noexcept { return applyButton; }
    QM_ComboBox& getLengthChooser() noexcept { return lengthChooser; }
    QM_ComboBox& getKeyChooser() noexcept { return keyChooser; }
    QM_Button& getResyncButton() noexcept { return resyncButton; }
    QM_Button& getSyncPositionButton() noexcept { return syncPositionButton; }
    QM_Button& getSyncLockButton() noexcept { return syncLockButton; }

    // The key chooser's item for a semitone offset of -12..12.
    static int keyItemId (int semitones) noexcept { return semitones + 13; }

    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox* box) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    SamplePlayer& track;
    QM_Slider tempoKnob;
    QM_Slider pitchKnob;
    QM_Slider speedKnob;
    juce::TextButton applyButton { "Apply" };
    QM_ComboBox lengthChooser { "length" };
    QM_ComboBox keyChooser { "key" };
    QM_Button resyncButton;
    QM_Button syncPositionButton;
    QM_Button syncLockButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncControl)
};
