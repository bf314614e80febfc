#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxchain/EffectsHost.h"
#include "fxchain/EffectsReferencer.h"

// The resizable panel base of a track's control panels and of the effect rows: a frame with a name, an
// enable button, a resize corner and its own referencer, bound to no host until somebody binds it.
class DynamicControl : public juce::Component
{
public:
    explicit DynamicControl (const juce::String& name);
    ~DynamicControl() override;

    // The host behind the referencer; null when unbound.
    virtual EffectsHost* getHost();
    EffectsReferencer& getReferencer() noexcept { return *referencer; }

    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }
    juce::Rectangle<int> getExpandedSize() const noexcept { return expandedSize; }
    juce::Button& getEnableButton() noexcept { return *enableButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    EffectsReferencer::Ptr referencer;
    std::unique_ptr<juce::Button> enableButton;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizeCorner { this, &constrainer };
    juce::ComponentAnimator animator;
    juce::Rectangle<int> expandedSize;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicControl)
};

// A panel that shows one control of its host, chosen by name from the host's control names. The editor
// frame's controls container builds on it.
class NamedControlContainer : public DynamicControl, public NamedControlPanel
{
public:
    explicit NamedControlContainer (EffectsHost* host = nullptr);
    ~NamedControlContainer() override;

    // Takes ownership; the container is then named after the control.
    void setControl (juce::Component* control);
    // Deletes the shown control; the container is named "Control" again.
    void clearControl();
    // Shows the host's control of that name, or nothing when the host has none by that name.
    void showControlByName (const juce::String& controlName) override;
    juce::String getShownControlName() const override { return getName(); }

    juce::Component* getControl() const noexcept { return control.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> control;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamedControlContainer)
};
