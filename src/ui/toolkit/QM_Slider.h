#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include "framework/MidiParam.h"

#include <memory>

// The control through which the user changes a continuous parameter: it holds no value of its own,
// every change goes through the bound parameter (with gestures and host notification). A slider at
// least 1.5 times as wide as high drags as a horizontal bar, one 1.5 times as high as wide as a
// vertical bar, anything else as a knob (300 pixels of drag span the range).
class QM_Slider : public ColorShiftingComponent, private juce::ChangeListener
{
public:
    // Given no parameter the slider makes and owns a placeholder named "none" over 0..1.
    explicit QM_Slider (MidiParam* parameter);
    ~QM_Slider() override;

    MidiParam* getMidiParam() const noexcept { return param; }

    // Shows the parameter's name in a label on the slider.
    void showNameLabel();
    void hideNameLabel();
    juce::Label* getNameLabel() const noexcept { return nameLabel.get(); }

    // Keeps the knob look and drag whatever the proportions.
    bool forceKnob = false;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    enum class Shape
    {
        knob,
        horizontal,
        vertical
    };

    Shape getShape() const noexcept;
    void setValueFromMouse (const juce::MouseEvent& e);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::unique_ptr<MidiParam> placeholder;
    MidiParam* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<juce::Label> nameLabel;
    float dragStartValue = 0.0f;
    bool gestureRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_Slider)
};
