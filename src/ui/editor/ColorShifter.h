#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// The colour controls at the top of an editor frame: colour, saturation and brightness of the seed the
// whole palette is derived from. Every change re-derives the palette and redraws the user interface in
// it; a brightness of 0.5 or more gives the light palette. The panel removes and deletes itself once
// neither it nor anything inside it has the keyboard focus. Create it with new. Message thread.
class ColorShifter : public ColorShiftingComponent, public juce::Slider::Listener, public juce::Timer, public juce::DeletedAtShutdown
{
public:
    explicit ColorShifter (juce::Colour start);
    ~ColorShifter() override;

    juce::Slider& getHueSlider() noexcept { return hueSlider; }
    juce::Slider& getContrastSlider() noexcept { return contrastSlider; }
    juce::Slider& getSaturationSlider() noexcept { return saturationSlider; }
    juce::Slider& getBrightnessSlider() noexcept { return brightnessSlider; }
    juce::Colour getSeedColour() const noexcept { return seedColour; }

    // Builds the seed from the sliders and re-derives the palette from it.
    void applyColours();

    static constexpr int timerIntervalMs = 100;

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

private:
    juce::Slider hueSlider, contrastSlider, saturationSlider, brightnessSlider;
    juce::Colour seedColour { 0xff000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
