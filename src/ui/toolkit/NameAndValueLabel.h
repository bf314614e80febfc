#pragma once

#include "ui/toolkit/QM_Label.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class QM_Slider;

// The caption of a parameter slider: the parameter's name, and for one second after every value change
// the value as text with its units (fractions of a measure with "trip" and "dot", ratios, "k" and
// seconds, note names). Its editor is where a value is typed. Presses pass through to the slider.
class NameAndValueLabel : public QM_Label, private juce::Timer
{
public:
    NameAndValueLabel (QM_Slider& slider, const juce::String& componentName, const juce::String& text);
    ~NameAndValueLabel() override;

    // The name is what the label returns to after showing a value.
    void setName (const juce::String& newName) override;
    const juce::String& getNameText() const noexcept { return nameText; }

    // True while a value is shown (its one-second timer runs).
    bool isShowingValue() const noexcept { return isTimerRunning(); }

    // The text for value f in display units with the units, display format ("1/", "1:", ":1" or none),
    // beat quantisation type and full range of the parameter.
    static juce::String makeValueText (float f, juce::String units, juce::String format, int beatType, float rangeStart, float rangeEnd);

    void paint (juce::Graphics&) override;

    static constexpr int valueShownMs = 1000;

private:
    void timerCallback() override;
    void showValue();

    QM_Slider& slider;
    juce::String nameText;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAndValueLabel)
};
