#pragma once

#include "framework/AudioNode.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioLevelIndicator;

// The "Mixing" panel of a mixer node: its level meter with the volume fader, a pan knob, mute and solo
// under an editable name. Always 100 pixels wide. While its colour differs in hue from the look's, it
// fades toward it. Message thread.
class AudioNodeUI : public juce::Component, public juce::Button::Listener, private juce::Timer, public juce::TooltipClient
{
public:
    AudioNodeUI (AudioNode& nodeToShow, const juce::String& labelText);
    ~AudioNodeUI() override;

    AudioNode& getNode() const noexcept { return node; }
    juce::String getLabel() const { return nameLabel.getText(); }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    AudioLevelIndicator& getMeter() const noexcept { return *meter; }
    QM_Slider& getPanSlider() noexcept { return panSlider; }
    QM_Button& getMuteButton() noexcept { return muteButton; }
    QM_Button& getSoloButton() noexcept { return soloButton; }
    bool isFading() const { return isTimerRunning(); }

    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;
    // One step of the colour fade (every 100 ms).
    void timerCallback() override;

private:
    AudioNode& node;
    std::unique_ptr<AudioLevelIndicator> meter;
    QM_Slider panSlider;
    QM_Button muteButton;
    QM_Button soloButton;
    juce::Label nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNodeUI)
};
