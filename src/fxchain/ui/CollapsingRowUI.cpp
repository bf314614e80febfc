/*
 * Places a host's control boxes from left to right and sizes the strip to hold them and the add
 * button. Change messages from the referencer lead to rebuildRows, which swaps the boxes; a box
 * that changes its own size comes in through childBoundsChanged, which saves the layout and moves
 * its neighbours. The rebuilding flag keeps the second path quiet while the first one works.
 */
#include "fxchain/ui/CollapsingRowUI.h"

#include "fxchain/EffectsHost.h"
#include "ui/toolkit/StyleSheet.h"

CollapsingRowUI::CollapsingRowUI (EffectsReferencer* referencerToFollow) : referencer (referencerToFollow)
{
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (54))
            addButton.setImages (icon);

    addButton.setWantsKeyboardFocus (false);
    addButton.setTooltip ("Add\nAdd another effect to this chain");
    addButton.addListener (this);
    addAndMakeVisible (addButton);

    setName ("collapsing row");
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);

    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (referencer != nullptr)
        referencer->addChangeListener (this);

    rebuildRows();
}

CollapsingRowUI::~CollapsingRowUI()
{
    if (referencer != nullptr)
        referencer->removeChangeListener (this);

    rebuilding = true;
    rows.clear();
}

void CollapsingRowUI::saveLayout()
{
    auto* host = shownHost.get();

    if (host == nullptr || rows.isEmpty() || rebuilding)
        return;

    juce::Array<juce::Component*> boxes;
    for (auto* row : rows)
        boxes.add (row);

    host->saveControlLayout (boxes);
}

void CollapsingRowUI::rebuildRows()
{
    auto* host = referencer != nullptr ? referencer->getHost() : nullptr;

    // Without a host the present boxes stay. The slot count is compared too, because adding a slot
    // leaves the host pointer the same.
    if (host == nullptr || (host == shownHost.get() && host->getNumSlots() == shownSlotCount))
        return;

    shownSlotCount = host->getNumSlots();
    // Has to come before the next two assignments: saveLayout writes to shownHost, still the old
    // host here, and does nothing once rebuilding is set.
    saveLayout();

    rebuilding = true;
    shownHost = host;
    rows.clear();

    for (auto* box : host->createControlsWithLayout())
        if (box != nullptr)
            addAndMakeVisible (rows.add (box));

    rebuilding = false;
    resized();
}

void CollapsingRowUI::paint (juce::Graphics& g)
{
    updateShiftedColours();

    if (addButton.isVisible())
    {
        g.setColour (findColour (StyleSheet::panelColourId));
        g.drawRoundedRectangle ((float) addButton.getX() - 10.0f, 2.0f, (float) addButton.getWidth() + 20.0f, (float) getHeight() - 4.0f, 4.0f, 1.0f);
    }
}

void CollapsingRowUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w == 0 || h == 0 || rows.isEmpty())
        return;

    const auto* parent = getParentComponent();
    const auto rowHeight = parent != nullptr && w > parent->getWidth() ? h - 8 : h;

    // Two boxes 200 and 100 wide land at x 0 and 202; the button then sits at 316 and the strip
    // becomes 350 wide.
    auto x = 0;
    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows.getUnchecked (i);
        row->setBounds (x, i == 0 ? 2 : 0, row->getWidth(), rowHeight);
        x = row->getRight() + 2;
    }

    addButton.setBounds (rows.getLast()->getRight() + 14, h / 2 - 10, 20, 20);
    // A changed width calls resized again; the boxes keep their widths, so the next pass arrives
    // at the same size and the calls end.
    setSize (addButton.getRight() + 14, h);
}

void CollapsingRowUI::childBoundsChanged (juce::Component* child)
{
    if (rebuilding || child == &addButton || ! rows.contains (child))
        return;

    saveLayout();
    resized();
}

void CollapsingRowUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == referencer.get())
        rebuildRows();
}

void CollapsingRowUI::buttonClicked (juce::Button* button)
{
    if (button != &addButton)
        return;

    // The host's change message rebuilds the rows with the new slot.
    if (auto* host = referencer != nullptr ? referencer->getHost() : nullptr)
        host->addSlot();
}
