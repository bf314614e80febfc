#include "ui/chain/ControlsContainer.h"

#include "ui/chain/CollapsingRowUI.h"
#include "ui/toolkit/StyleSheet.h"

ControlsContainer::ControlsContainer (EffectsHost* host) : NamedControlContainer (host)
{
    setShiftAmounts (0.1f, 1.06f);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    addAndMakeVisible (clearButton);
    clearButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop
                                   | juce::Button::ConnectedOnBottom);
    clearButton.addListener (this);
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (21))
            clearButton.setImages (icon);
    clearButton.toFront (false);
    clearButton.setWantsKeyboardFocus (false);

    addKeyListener (this);
    expandedWidth = 120;

    if (host != nullptr)
    {
        const auto names = host->getControlNames();
        const auto* colourSource = getParentComponent() != nullptr ? getParentComponent() : static_cast<juce::Component*> (this);
        const auto base = colourSource->findColour (StyleSheet::panelColourId).withSaturation (0.2f);

        for (int i = 0; i < names.size(); ++i)
        {
            auto* button = controlButtons.add (new juce::TextButton (names[i]));
            button->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
            button->addListener (this);
            button->setWantsKeyboardFocus (false);
            const auto tinted = base.withHue (base.getHue() + 0.02f * (float) i);
            button->setColour (juce::TextButton::buttonColourId, tinted.withBrightness (juce::jmin (1.0f, tinted.getBrightness() * 0.8f)));
            button->setColour (juce::TextButton::buttonOnColourId, tinted);
            addAndMakeVisible (button);
        }
    }

    referencer->addChangeListener (this);
    setSize (120, 150);
}

ControlsContainer::~ControlsContainer()
{
    referencer->removeChangeListener (this);
    removeKeyListener (this);

    if (shownControl != nullptr)
        removeChildComponent (shownControl.get());
    shownControl.reset();
}

void ControlsContainer::mouseDown (const juce::MouseEvent& e)
{
    DynamicControl::mouseDown (e);
}

void ControlsContainer::layOutGrid()
{
    clearButton.setSize (0, 0);

    const auto count = controlButtons.size();
    auto a = (float) juce::jlimit (20, 25, getHeight() / count);
    const auto avail = (float) (getHeight() - 20) - 4.0f;

    for (int i = 0; i < count; ++i)
    {
        // A container too low for one row of buttons still lays them out in a single row.
        const auto rows = juce::jmax (1, (int) (avail / a));
        a = avail / (float) rows;
        const auto column = i / rows, row = i % rows;
        auto* button = controlButtons.getUnchecked (i);
        button->setBounds (20 + 70 * column, (int) (20.0f + (float) row * a), 70, (int) a);
        button->setVisible (getWidth() > 50);
    }

    if (getWidth() > 25)
        setBounds (getX(), getY(), controlButtons.getLast()->getRight() + 20, getHeight());
}

void ControlsContainer::resized()
{
    DynamicControl::resized();

    if (shownControl == nullptr)
    {
        if (! controlButtons.isEmpty())
            layOutGrid();
        return;
    }

    clearButton.setBounds ((int) ((float) (getWidth() - 12) - 2.0f), 2, 12, 12);
    shownControl->setBounds (20, 20, getWidth() - 30, getHeight() - 25);

    if (getWidth() > 50 && getWidth() < shownControl->getWidth() + 25)
        setBounds (getX(), getY(), shownControl->getWidth() + 20, getHeight());

    for (auto* button : controlButtons)
        button->setVisible (false);
}

juce::String ControlsContainer::getTooltip()
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (shownControl.get()))
        return client->getTooltip();

    return DynamicControl::getTooltip();
}

bool ControlsContainer::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != this || ! isPlainDelete (key))
        return false;

    if (shownControl != nullptr)
    {
        clearControl();
    }
    else if (! isInCollapsingRow())
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
        delete this;
    }

    return true;
}

void ControlsContainer::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
    {
        clearControl();
        resized();
        return;
    }

    const auto index = controlButtons.indexOf (dynamic_cast<juce::TextButton*> (button));

    if (index >= 0)
        showControlAt (index);
}
