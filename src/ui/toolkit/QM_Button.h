#pragma once

#include "ui/effect_editors/ParamLinkableComponent.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include "framework/MidiParam.h"

#include <functional>
#include <memory>

// The on/off control bound to a parameter: in toggle mode each press flips the value, in momentary mode
// (the parameter's button mode 2) the value is 1 while the button is held. Each value-changing press
// begins the parameter's change gesture and the release ends it. It shows the parameter's colour and
// icons (its "on" icon while lit), glows while the parameter learns MIDI or its automation runs, and a
// right-click opens the parameter's learn menu. Message thread.
class QM_Button : public ColorShiftingComponent, private juce::ChangeListener, public juce::SettableTooltipClient, public juce::KeyListener, public ParamLinkableComponent
{
public:
    // Given no parameter the button makes and owns a placeholder named "button" over 0..1.
    explicit QM_Button (MidiParam* parameter);
    ~QM_Button() override;

    void setMidiParam (MidiParam* newParam);
    MidiParam* getMidiParam() const noexcept { return param; }

    // Any number but 0 draws square corners (the "square" property).
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }
    void setMomentary (bool momentary);
    // A command's button: the value is 1 only while it is held, whatever the parameter's mode (which
    // still decides how its MIDI triggers act).
    void setPressesMomentary (bool shouldBeMomentary) noexcept { pressesMomentary = shouldBeMomentary; }

    // Lit while this answers true instead of while the value is above 0: a button that shows a state.
    std::function<bool()> litWhen;
    bool isLit() const;

    // Rereads the parameter: glow, colours, name.
    void refresh();

    // Opens a built menu; tests replace it to look at the menu instead.
    std::function<void (juce::PopupMenu)> showMenu;

    float getGlowRadius() const noexcept { return glowRadius; }
    juce::Colour getGlowColour() const noexcept { return glowColour; }

    // A parameter's icon (or "on" icon) as a drawable: its processor's own path and fills, else the
    // style sheet's icon of its id; a 1-pixel stroke with curved joints. Empty path when it has none.
    static std::unique_ptr<juce::DrawablePath> createIconDrawable (const ParameterValueObject& valueObject, bool on);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool, juce::Component*) override { return false; }

private:
    bool isMomentary() const { return pressesMomentary || param->getLearnButtonMode() == 2; }
    bool takesLearnClick (const juce::MouseEvent& e);
    void setGlow (float radius, juce::Colour colour);
    void attach();
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }

    juce::GlowEffect learnGlow;
    float glowRadius = 0.0f;
    juce::Colour glowColour;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int style = 12;
    std::unique_ptr<MidiParam> placeholder;
    MidiParam* param = nullptr;
    bool gestureRunning = false;
    bool pressesMomentary = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_Button)
};
