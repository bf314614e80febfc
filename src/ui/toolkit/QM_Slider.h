#pragma once

#include "ui/effect_editors/ParamLinkableComponent.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include "framework/MidiParam.h"

#include <memory>

class NameAndValueLabel;

// The control through which the user changes a continuous parameter. It holds no value of its own:
// presses and drags go through the bound parameter inside one change gesture (finely under Shift,
// Ctrl or Alt), Ctrl-click opens typed entry in the caption, a double-click resets to the default, and
// the right-click menu links, learns MIDI, quantises, sets the base key, inverts and opens the
// parameter editor. Style 7 follows the shape: a horizontal bar when at least 1.5 times as wide as
// high, a vertical bar when 1.5 times as high as wide, else a knob (300 pixels of drag span the
// range); style 1 is a fader. While the parameter waits for MIDI the slider glows green, orange once
// a message is learned. Message thread.
class QM_Slider : public ColorShiftingComponent, private juce::ChangeListener, public ParamLinkableComponent, public juce::SettableTooltipClient, private juce::Timer, private juce::Label::Listener
{
public:
    // Given no parameter the slider makes and owns a placeholder named "none" over 0..1.
    explicit QM_Slider (MidiParam* parameter);
    ~QM_Slider() override;

    MidiParam* getMidiParam() const noexcept { return param; }
    void setMidiParam (MidiParam* newParam);
    void setValueObject (ParameterValueObject* valueObject);

    juce::String getUnits() const;
    juce::String getDisplayFormat() const;
    void setSkew (float skew);
    float getRangeEnd() const;
    // Sets the default from a value in display units.
    void setDefaultValue (float valueInUnits);

    // Shows the parameter's name in the caption on the slider (made on first use).
    void showNameLabel();
    void hideNameLabel();
    NameAndValueLabel* getNameLabel() const noexcept { return nameLabel.get(); }

    // Rereads the parameter: glow, name, enablement.
    void refresh();

    // An owner's own rule on top of the parameter's: while set, the slider stays disabled whatever
    // the parameter's state; cleared, the parameter decides again.
    void setDisabledByOwner (bool shouldBeDisabled);
    bool isDisabledByOwner() const noexcept { return disabledByOwner; }

    // The right-click menu as it would open now, and what its results do.
    juce::PopupMenu createContextMenu();
    void handleMenuResult (int result);

    // The learn glow as last set.
    float getGlowRadius() const noexcept { return glowRadius; }
    juce::Colour getGlowColour() const noexcept { return glowColour; }

    // 7: the look and drag follow the shape; 1: a fader.
    int style = 7;
    // Keeps the knob look and drag whatever the proportions.
    bool forceKnob = false;

    // Shades of the slider colour, recomputed by every paint.
    juce::Colour dimColour, midColour, mainColour;

    static constexpr int menuInvertId = 11;
    static constexpr int menuEditParameterId = 12;
    static constexpr int firstBaseKeyId = 60000;
    static constexpr int timerIntervalMs = 33;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void focusLost (FocusChangeType) override;

private:
    enum class Shape
    {
        knob,
        horizontal,
        vertical
    };

    Shape getShape() const noexcept;
    bool isParentDisabled() const;
    void setValueFromMouse (const juce::MouseEvent& e);
    void setGlow (float radius, juce::Colour colour);
    void bindTo (MidiParam* newParam);
    void openParameterEditor();

    void paintKnob (juce::Graphics& g, float v, float b);
    void paintBar (juce::Graphics& g, float v, float b, bool vertical);
    void paintFader (juce::Graphics& g, float b);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void labelTextChanged (juce::Label*) override {}
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;

    juce::GlowEffect learnGlow;
    float glowRadius = 0.0f;
    juce::Colour glowColour;
    std::unique_ptr<MidiParam> placeholder;
    MidiParam* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<NameAndValueLabel> nameLabel;
    float dragStartValue = 0.0f;
    bool gestureRunning = false;
    bool disabledByOwner = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_Slider)
};
