#pragma once

#include "ui/chain/DynamicControl.h"

// The box of a track's row that offers the host's control names as a grid of buttons and, once one is
// chosen, shows that control panel with a "load" button at its top right to go back to the choice.
class ControlsContainer : public NamedControlContainer, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit ControlsContainer (EffectsHost* host);
    ~ControlsContainer() override;

    const juce::OwnedArray<juce::TextButton>& getControlButtons() const noexcept { return controlButtons; }
    juce::DrawableButton& getLoadButton() noexcept { return clearButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void resized() override;

    juce::String getTooltip() override;
    // Delete or Backspace: clears a shown control; while choosing, deletes the container unless it sits
    // in a collapsing row. Used up either way.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { resized(); }

private:
    void layOutGrid();

    juce::OwnedArray<juce::TextButton> controlButtons;
    juce::DrawableButton clearButton { "load", juce::DrawableButton::ImageOnButtonBackground };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsContainer)
};
