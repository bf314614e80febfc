#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxchain/EffectsHost.h"
#include "fxchain/EffectsReferencer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class MidiParam;
class QM_Button;

// The resizable box a track's row is built from: it draws its name at the top left and its host's name
// up the left edge, resizes by its bottom-right corner within limits, collapses to a 20-px strip and
// expands again by a click inside a collapsing row, makes its track the selected loop when pressed,
// and may carry an "enable" toggle. The name-only form also deletes itself on Delete or Backspace.
class DynamicControl : public ColorShiftingComponent, public juce::ChangeBroadcaster, public juce::TooltipClient, public juce::KeyListener
{
public:
    // Bound to the host (the controls container's form): 400 x 100, 200 x 120 .. 600 x 400.
    DynamicControl (const juce::String& name, EffectsHost* host);
    // Bound to no host (the details row's and the effect rows' form): 400 x 100, 200 x 100 .. 500 x 300,
    // its own key listener.
    explicit DynamicControl (const juce::String& name);
    ~DynamicControl() override;

    // The host behind the referencer; null when unbound or the host is gone.
    virtual EffectsHost* getHost();
    EffectsReferencer& getReferencer() noexcept { return *referencer; }

    void setEnableParameter (MidiParam* param);
    QM_Button* getEnableButton() const noexcept { return enableButton.get(); }

    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return sizeLimits; }
    juce::ResizableCornerComponent& getResizer() noexcept { return resizer; }
    int getExpandedWidth() const noexcept { return expandedWidth; }
    bool isAnimating() { return animator.isAnimating (this); }

    // The width a box has while collapsed.
    static constexpr int collapsedWidth = 20;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;

    juce::String getTooltip() override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

protected:
    // Delete or Backspace without shift, ctrl or alt.
    static bool isPlainDelete (const juce::KeyPress& key);
    bool isInCollapsingRow() const;

    int expandedWidth = 400;
    EffectsReferencer::Ptr referencer;
    juce::ComponentAnimator animator;
    juce::ComponentBoundsConstrainer sizeLimits;
    juce::ResizableCornerComponent resizer { this, &sizeLimits };
    std::unique_ptr<QM_Button> enableButton;

private:
    void listenToOwnMouse();

    struct SeenEvent
    {
        juce::Time time;
        juce::Point<float> position;
        juce::Component* origin = nullptr;
        bool valid = false;
    };
    // The panel listens to its own and its children's mouse events, so JUCE hands it a press on itself
    // twice: true only for the first delivery of each event.
    static bool firstDelivery (const juce::MouseEvent& e, SeenEvent& seen);
    SeenEvent lastDown, lastUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicControl)
};

// A host-bound box that shows one control of its host, chosen by name; the host's layout remembers
// which one by the name it was chosen by, not the shown panel's own name.
class NamedControlContainer : public DynamicControl, public NamedControlPanel
{
public:
    explicit NamedControlContainer (EffectsHost* host = nullptr);
    ~NamedControlContainer() override;

    // Takes ownership and shows it; the container takes the control's name and its width + 25. Null
    // does nothing.
    void setControl (juce::Component* control);
    // Deletes the shown control; the container is named "Control" again (its id stays).
    void clearControl();
    // Shows the host's control of that name, or clears the shown one when the host has none.
    void showControlByName (const juce::String& controlName) override;
    // The control name the shown panel was chosen by; "Control" while none is shown.
    juce::String getShownControlName() const override;

    juce::Component* getControl() const noexcept { return shownControl.get(); }

    void resized() override;

protected:
    // Shows the host's control at that index of its control names.
    void showControlAt (int index);

    std::unique_ptr<juce::Component> shownControl;
    juce::String shownControlName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamedControlContainer)
};
