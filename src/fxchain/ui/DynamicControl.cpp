/*
 * Provides the framed panel that finds its host through a referencer, and a container that fills
 * such a panel with one of the host's controls. The container asks the host for its control names,
 * has the control made by index and takes ownership of it. The panel's name doubles as the record
 * of which control is shown, so setting and clearing the control also set the name.
 */
#include "fxchain/ui/DynamicControl.h"

#include "fxchain/EffectsHost.h"

DynamicControl::DynamicControl (const juce::String& name)
    : referencer (new EffectsReferencer()), enableButton (std::make_unique<juce::ToggleButton>())
{
    setName (name);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*enableButton);
    addChildComponent (resizeCorner);
}

DynamicControl::~DynamicControl() = default;

EffectsHost* DynamicControl::getHost()
{
    return referencer != nullptr ? referencer->getHost() : nullptr;
}

void DynamicControl::resized()
{
    const auto big = getWidth() >= 50 && getHeight() >= 50;
    resizeCorner.setBounds (getWidth() - 12, getHeight() - 12, 12, 12);
    resizeCorner.setVisible (big);

    if (enableButton != nullptr)
        enableButton->setBounds (2, 2, 16, 16);

    // Remembers the last full size only. A panel of 200 by 120 that shrinks to 200 by 20 still
    // reports 200 by 120, and the sizes passed through during an animation are not recorded.
    if (big && ! animator.isAnimating())
        expandedSize = getLocalBounds();
}

void DynamicControl::paint (juce::Graphics& g)
{
    const auto colour = findColour (juce::Label::textColourId);
    g.setColour (colour.withAlpha (0.4f));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 3.0f, 1.0f);

    auto text = getName();

    if (text.isEmpty())
        text = referencer != nullptr ? referencer->getHostTitle() : juce::String ("none");

    g.setColour (colour);
    g.setFont (12.0f);
    g.drawText (text, getLocalBounds().reduced (20, 2).removeFromTop (16), juce::Justification::centredLeft);
}

void DynamicControl::mouseDown (const juce::MouseEvent&)
{
    if (auto* host = getHost())
        host->focusOwner();
}

bool DynamicControl::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // The focus must be on the panel itself: a delete key that a focused child left unhandled does
    // not remove the panel.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && ! mods.isShiftDown()
        && ! mods.isCtrlDown() && ! mods.isAltDown() && hasKeyboardFocus (false))
    {
        if (auto* parent = getParentComponent())
        {
            parent->removeChildComponent (this);
            delete this;
            return true;
        }
    }

    return false;
}

//==============================================================================
NamedControlContainer::NamedControlContainer (EffectsHost* host) : DynamicControl ("Control")
{
    referencer->setHost (host);
}

NamedControlContainer::~NamedControlContainer() = default;

void NamedControlContainer::setControl (juce::Component* newControl)
{
    // Deletes the previous control, which leaves this component by itself, as a juce::Component
    // does on destruction.
    control.reset (newControl);

    if (control != nullptr)
    {
        addAndMakeVisible (*control);
        setName (control->getName());
        resized();
    }
}

void NamedControlContainer::clearControl()
{
    control.reset();
    setName ("Control");
}

void NamedControlContainer::showControlByName (const juce::String& controlName)
{
    auto* host = getHost();
    const auto names = host != nullptr ? host->getControlNames() : juce::StringArray();
    const auto index = names.indexOf (controlName);

    // A null host gives an empty name list and so index -1, which means host is not null whenever
    // it is used here.
    auto* made = index >= 0 ? host->createControl (index) : nullptr;

    if (made == nullptr)
    {
        clearControl();
        return;
    }

    // setControl copies the control's name to the container, and getShownControlName answers with
    // it, so an unnamed control first gets the requested name.
    if (made->getName().isEmpty())
        made->setName (controlName);

    setControl (made);
}

void NamedControlContainer::resized()
{
    DynamicControl::resized();

    // Starts below the title strip: in a panel of 100 by 80 the control gets x 2, y 20, width 96
    // and height 58.
    if (control != nullptr)
        control->setBounds (getLocalBounds().reduced (2).withTrimmedTop (18));
}
