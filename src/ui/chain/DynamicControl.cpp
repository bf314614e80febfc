#include "ui/chain/DynamicControl.h"

#include "fxchain/EffectsHost.h"
#include "ui/chain/CollapsingRowUI.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr float upwards = -1.57f;

// Text that reads upwards along the left edge of a box of that height.
void drawUpwards (juce::Graphics& g, const juce::String& text, int height)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (upwards, 10.0f, (float) height - 10.0f));
    g.drawText (text, 2, height - 20, height - 20, 20, juce::Justification::centred, false);
}
} // namespace

DynamicControl::DynamicControl (const juce::String& name, EffectsHost* host) : referencer (new EffectsReferencer (host))
{
    setName (name);
    setComponentID (name);
    sizeLimits.setSizeLimits (200, 120, 600, 400);
    addAndMakeVisible (resizer);

    listenToOwnMouse();

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);

    expandedWidth = 400;
    setSize (400, 100);
    setShiftAmounts (-0.05f, 1.01f);
}

DynamicControl::DynamicControl (const juce::String& name)
{
    setName (name);
    setComponentID (name);
    referencer = new EffectsReferencer();
    expandedWidth = 400;

    listenToOwnMouse();

    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);
    addKeyListener (this);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    sizeLimits.setSizeLimits (200, 100, 500, 300);

    addAndMakeVisible (resizer);
    resizer.setWantsKeyboardFocus (false);

    setSize (400, 100);
    setShiftAmounts (-0.3f, 1.05f);
}

DynamicControl::~DynamicControl()
{
    removeKeyListener (this);
    removeMouseListener (this);
    enableButton.reset();
}

void DynamicControl::listenToOwnMouse()
{
    // Boxes may be built on a loader's thread.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    removeMouseListener (this);
    addMouseListener (this, true);
}

EffectsHost* DynamicControl::getHost()
{
    return referencer != nullptr ? referencer->getHost() : nullptr;
}

void DynamicControl::setEnableParameter (MidiParam* param)
{
    enableButton = std::make_unique<QM_Button> (param);
    enableButton->setMidiParam (param);
    enableButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00daa520));
    enableButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xbfdaa520));
    enableButton->setAlwaysOnTop (true);
    enableButton->setVisible (true);
    enableButton->setName ("enable");
    addChildComponent (*enableButton);
    resized();
}

bool DynamicControl::firstDelivery (const juce::MouseEvent& e, SeenEvent& seen)
{
    const auto same = seen.valid && seen.time == e.eventTime && seen.origin == e.originalComponent && seen.position == e.position;
    seen = { e.eventTime, e.position, e.originalComponent, true };
    return ! same;
}

bool DynamicControl::isInCollapsingRow() const
{
    return dynamic_cast<CollapsingRowUI*> (getParentComponent()) != nullptr;
}

void DynamicControl::mouseDown (const juce::MouseEvent& e)
{
    if (! firstDelivery (e, lastDown))
        return;

    if (auto* host = getHost())
        host->focusOwner();
}

void DynamicControl::mouseUp (const juce::MouseEvent& e)
{
    if (! firstDelivery (e, lastUp))
        return;

    const auto moved = juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition));

    if (moved >= 15 || ! isInCollapsingRow() || e.originalComponent != this)
        return;

    if (animator.isAnimating())
    {
        if (auto* parent = getParentComponent())
            parent->repaint (getBounds());
        return;
    }

    const auto animateTo = [this] (juce::Rectangle<int> target) { animator.animateComponent (this, target, 1.0f, 100, false, 1.0, 0.1); };

    if (getWidth() == collapsedWidth)
        animateTo ({ getX(), getY(), expandedWidth, getHeight() });

    if (e.position.x < (float) collapsedWidth && ! animator.isAnimating (this))
        animateTo ({ getX(), getY(), collapsedWidth, getHeight() });
}

void DynamicControl::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w >= 50 && h >= 50)
    {
        if (! animator.isAnimating (this))
            expandedWidth = w;
        resizer.setVisible (true);
    }
    else
    {
        resizer.setVisible (false);
    }

    resizer.setBounds (w - 12, h - 12, 12, 12);

    if (enableButton != nullptr)
        enableButton->setBounds (2, 2, 16, 16);

    repaint();
}

void DynamicControl::paint (juce::Graphics& g)
{
    updateShiftedColours();
    drawHighlightedPanelBackground (g, *this);

    if (animator.isAnimating (this))
        return;

    g.setColour (findColour (StyleSheet::translucentTextColourId));
    const auto w = getWidth(), h = getHeight();

    if (w > collapsedWidth)
    {
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 12.0f));
        g.drawText (getName(), 20, 4, 100, 15, juce::Justification::centredLeft, false);

        if (auto* host = getHost())
        {
            g.setFont (12.0f);
            drawUpwards (g, host->getTitle(), h);
        }
        return;
    }

    auto text = getName();
    if (text.isEmpty())
        text = referencer->getNameValue().toString();

    g.setFont (12.0f);

    if (h > 20)
        drawUpwards (g, text, h);
    else
        g.drawText (text, 0, 0, w, 20, juce::Justification::centred, false);
}

juce::String DynamicControl::getTooltip()
{
    return "Dynamic Control\n select a control to view";
}

bool DynamicControl::isPlainDelete (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    return (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && ! mods.isShiftDown() && ! mods.isCtrlDown()
           && ! mods.isAltDown();
}

bool DynamicControl::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != this || ! isPlainDelete (key))
        return false;

    // JUCE's key dispatch stops once the target has gone.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    delete this;
    return false;
}

//==============================================================================
NamedControlContainer::NamedControlContainer (EffectsHost* host) : DynamicControl ("Controls", host)
{
    setName ("Control");
}

NamedControlContainer::~NamedControlContainer() = default;

void NamedControlContainer::setControl (juce::Component* control)
{
    if (control == nullptr)
        return;

    setComponentID (control->getName());
    control->setWantsKeyboardFocus (true);
    control->setFocusContainerType (FocusContainerType::focusContainer);
    setName (control->getName());

    if (shownControl != nullptr)
        removeChildComponent (shownControl.get());

    shownControl.reset (control);
    shownControlName = control->getName();
    addAndMakeVisible (*shownControl);

    setBounds (getX(), getY(), control->getWidth() + 25, getHeight());
    copyAllExplicitColoursTo (*control);
    resized();
}

void NamedControlContainer::clearControl()
{
    if (shownControl != nullptr)
        removeChildComponent (shownControl.get());

    shownControl.reset();
    shownControlName.clear();
    setName ("Control");
    resized();
    repaint();
}

void NamedControlContainer::showControlAt (int index)
{
    auto* host = getHost();
    const auto names = host != nullptr ? host->getControlNames() : juce::StringArray();

    if (! juce::isPositiveAndBelow (index, names.size()))
        return;

    auto* made = host->createControl (index);

    if (made == nullptr)
        return;

    if (made->getName().isEmpty())
        made->setName (names[index]);

    setControl (made);
    shownControlName = names[index];
}

void NamedControlContainer::showControlByName (const juce::String& controlName)
{
    auto* host = getHost();
    const auto index = host != nullptr ? host->getControlNames().indexOf (controlName) : -1;

    if (index < 0)
    {
        clearControl();
        return;
    }

    showControlAt (index);
}

juce::String NamedControlContainer::getShownControlName() const
{
    return shownControl != nullptr ? shownControlName : getName();
}

void NamedControlContainer::resized()
{
    DynamicControl::resized();

    if (shownControl != nullptr)
        shownControl->setBounds (20, 20, getWidth() - 30, getHeight() - 25);
}
