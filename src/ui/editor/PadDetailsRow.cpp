/*
 * Frames the effects chain of the followed loop: a name strip and lock button on the left, a
 * sideways scrolling view on the right. The row and its chain view share one referencer, which
 * supplies the host, the name and the change messages. The lock button acts on that referencer, so
 * it affects both. A dropped plug-in description goes to the chain's current host.
 */
#include "ui/editor/PadDetailsRow.h"

#include "framework/EngineContext.h"
#include "fxchain/EffectsHost.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

PadDetailsRow::PadDetailsRow (EffectsReferencer* referencerToFollow)
    : DynamicControl ("details row"),
      context (EngineContext::getShared()),
      loopReferencer (referencerToFollow),
      chainRow (std::make_unique<CollapsingRowUI> (referencerToFollow))
{
    setName ("details row ");
    setComponentID ("Control" + juce::String (8));
    if (loopReferencer != nullptr)
        setComponentID ("PadDetailsRow"
                        + loopReferencer->getNameValue().toString().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"));

    addAndMakeVisible (resizer);
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (auto* style = StyleSheet::getCurrent())
    {
        if (auto* icon = style->getIcon (58))
        {
            // The icon belongs to the style sheet, so a copy is recoloured; painting the original
            // grey would change it for its other users. The button keeps its own copy of what
            // setImages gets, so this one may go at the end of the block.
            auto image = icon->createCopy();
            if (auto* path = dynamic_cast<juce::DrawableShape*> (image.get()))
            {
                path->setFill (juce::Colour (0xff808080));
                path->setStrokeFill (juce::Colour (0x00000000));
            }
            lockButton.setImages (image.get());
        }
    }

    addAndMakeVisible (lockButton);
    lockButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xff000000));
    lockButton.setWantsKeyboardFocus (false);
    lockButton.setClickingTogglesState (true);
    lockButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    lockButton.addListener (this);
    lockButton.setTooltip ("Lock\nDon't change focus, continue viewing this item");
    lockButton.setColour (StyleSheet::panelColourId, juce::Colour (0x00000000));

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    addAndMakeVisible (viewport);
    viewport.setWantsKeyboardFocus (false);

    {
        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

        if (loopReferencer != nullptr)
        {
            addAndMakeVisible (*chainRow);
            // The false leaves ownership with chainRow; the viewport must not delete it.
            viewport.setViewedComponent (chainRow.get(), false);
            // A chain wider than the row scrolls sideways, its boxes leaving room for the bar at the
            // bottom. The chain is always as tall as the view (what is taller scrolls inside its box), so
            // no vertical bar, which the room left for the horizontal one would otherwise bring up.
            viewport.setScrollBarsShown (false, true, false, false);
            viewport.setScrollBarThickness (CollapsingRowUI::scrollBarRoom);
        }
    }

    resizer.toFront (false);
    // Calls resized, which uses chainRow and the lock button, so it comes after the set-up of
    // both.
    setSize (400, 120);

    // The name along the left edge is the followed loop's: it is drawn anew whenever the loop changes.
    if (loopReferencer != nullptr)
        loopReferencer->addChangeListener (this);
}

// The listener goes first, so no change message can reach a half-dismantled row. The viewport then
// lets go of the chain view before that is deleted.
PadDetailsRow::~PadDetailsRow()
{
    if (loopReferencer != nullptr)
        loopReferencer->removeChangeListener (this);

    lockButton.removeListener (this);
    viewport.setViewedComponent (nullptr, false);
    chainRow.reset();
    loopReferencer = nullptr;
}

EffectsHost* PadDetailsRow::getHost()
{
    return loopReferencer != nullptr ? loopReferencer->getHost() : nullptr;
}

void PadDetailsRow::mouseDown (const juce::MouseEvent&)
{
    toFront (false);
}

void PadDetailsRow::mouseDrag (const juce::MouseEvent& e)
{
    if (isDragAndDropActive())
        return;

    // A drag that began in another child, such as a control inside a box, must not pick up the
    // whole row.
    if (e.originalComponent != this && e.originalComponent != chainRow.get())
        return;

    // The pointer has to travel more than 20 pixels, so a slightly shaky click doesn't start a
    // drag. The empty image makes JUCE use a snapshot of the row.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 20)
        startDragging ("component", this, juce::ScaledImage(), true);
}

void PadDetailsRow::paint (juce::Graphics& g)
{
    updateShiftedColours();
    paintShadedPanel (g, *this);

    if (loopReferencer == nullptr)
        return;

    g.setColour (findColour (StyleSheet::translucentTextColourId));
    g.setFont (12.0f);

    const auto h = getHeight();
    juce::Graphics::ScopedSaveState saved (g);
    // A quarter turn anticlockwise about a point 10 pixels from the left and bottom edges. The
    // wide text box below ends up at x 0 to 20, the strip that changeListenerCallback repaints,
    // and reads upwards. The saved state undoes the turn afterwards.
    g.addTransform (juce::AffineTransform::rotation (-1.57f, 10.0f, (float) h - 10.0f));
    g.drawText (loopReferencer->getName(), 2, h - 20, h - 20, 20, juce::Justification::centred, false);
}

void PadDetailsRow::resized()
{
    DynamicControl::resized();
    // The viewport must be sized before the chain row, whose width and height come from it. At 400
    // x 120 the viewport is 378 x 116 and the chain row 366 x 116.
    viewport.setBounds (20, 2, getWidth() - 22, getHeight() - 4);
    lockButton.setBounds (2, 4, 18, 18);
    chainRow->setBounds (11, 1, viewport.getWidth() - 12, viewport.getHeight());
}

void PadDetailsRow::buttonClicked (juce::Button* button)
{
    // The button toggles before it notifies its listeners, so this reads the new state: on fixes
    // the host, off lets the referencer follow again.
    if (button == &lockButton && loopReferencer != nullptr)
        loopReferencer->setFixedHost (lockButton.getToggleState());
}

// Every drag source is accepted, so the filtering happens here: a description that matches no
// known plug-in falls through the loop without effect.
void PadDetailsRow::itemDropped (const SourceDetails& details)
{
    const auto text = details.description.toString();

    if (context == nullptr)
        return;

    // getTypes copies the list under its lock.
    for (const auto& type : context->knownPluginList.getTypes())
    {
        if (type.matchesIdentifierString (text))
        {
            // The host is looked up at the moment of the drop, so the plug-in joins the chain the
            // referencer points to now; without a host nothing is added.
            auto* referencer = chainRow->getReferencer();

            if (auto* host = referencer != nullptr ? referencer->getHost() : nullptr)
                host->addPlugin (std::make_unique<juce::PluginDescription> (type));
            return;
        }
    }
}
