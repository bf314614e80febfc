/*
 * Lines up the controls of an effects host from left to right and lets the user add, resize and
 * reorder them. rebuildRows replaces the controls when the host or its number of slots changes,
 * and resized places them and fits the component's width to them. A changed row is saved to the
 * host through childBoundsChanged, which the rebuilding flag holds back while rows are being
 * replaced. A reorder starts in mouseDown, which records the swap positions, and continues in
 * itemDragMove, which swaps the row and its slot together.
 */
#include "ui/chain/CollapsingRowUI.h"

#include "framework/EngineContext.h"
#include "fxchain/EffectsHost.h"
#include "ui/chain/EffectRowUI.h"
#include "ui/toolkit/StyleSheet.h"

CollapsingRowUI::CollapsingRowUI (EffectsReferencer* referencerToFollow) : engine (EngineContext::getProcess()), referencer (referencerToFollow)
{
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (54))
            addButton.setImages (icon);

    addButton.setWantsKeyboardFocus (false);
    addButton.setTooltip ("Add\nAdd another effect to this chain");
    addButton.addListener (this);
    addAndMakeVisible (addButton);

    setName ("collapsing row");
    // Clicks between the rows pass through to whatever lies behind, while the rows and the button
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);

    // Component work away from the message thread needs this lock; on the message thread it is
    // obtained at once.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    // Presses and drags on any row reach the list.
    addMouseListener (this, true);

    if (referencer != nullptr)
        referencer->addChangeListener (this);

    rebuildRows();
}

CollapsingRowUI::~CollapsingRowUI()
{
    if (referencer != nullptr)
        referencer->removeChangeListener (this);

    layoutTree.removeListener (this);
    removeMouseListener (this);
    // saveLayout and childBoundsChanged return while this is set, so nothing is written to the
    // host as the rows go.
    rebuilding = true;
    rows.clear();
}

// Shared by all instances: mouseDown fills it for one drag and itemDragMove reads it.
juce::Array<int>& CollapsingRowUI::getSwapPositions()
{
    static juce::Array<int> positions;
    return positions;
}

void CollapsingRowUI::saveLayout()
{
    auto* host = shownHost.get();

    // An empty list is not saved, so it cannot replace the host's stored layout.
    if (host == nullptr || rows.isEmpty() || rebuilding)
        return;

    juce::Array<juce::Component*> boxes;
    for (auto* row : rows)
        boxes.add (row);

    host->saveControlLayout (boxes);
}

void CollapsingRowUI::copyColoursToRows()
{
    for (auto* row : rows)
        copyAllExplicitColoursTo (*row);
}

void CollapsingRowUI::rebuildRows()
{
    auto* host = referencer != nullptr ? referencer->getHost() : nullptr;

    // An equal slot count on the same host means nothing to rebuild. Swapping two slots therefore
    // keeps the existing rows, including the one being dragged.
    if (host == nullptr || (host == shownHost.get() && host->getNumSlots() == shownSlotCount))
        return;

    copyColoursToRows();
    shownSlotCount = host->getNumSlots();
    // Must come before shownHost changes and rebuilding is set: it stores the old rows with the
    // host they belong to, and would return early afterwards.
    saveLayout();

    rebuilding = true;
    layoutTree.removeListener (this);
    shownHost = host;
    draggedRow = nullptr;
    rows.clear();

    for (auto* box : host->createControlsWithLayout())
        if (box != nullptr)
            addAndMakeVisible (rows.add (box));

    layoutTree = host->getUIState();
    layoutTree.addListener (this);

    juce::Array<juce::Component*> boxes (rows.begin(), rows.size());
    // Still under the rebuilding flag, since restoring sizes triggers childBoundsChanged, which
    // would save a half-restored layout.
    host->restoreControlLayout (boxes);

    rebuilding = false;
    resized();
}

void CollapsingRowUI::paint (juce::Graphics& g)
{
    updateShiftedColours();
    copyColoursToRows();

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
    // Room for the parent's horizontal scroll bar.
    const auto rowHeight = parent != nullptr && w > parent->getWidth() ? h - scrollBarRoom : h;

    // Rows 150 and 200 wide lie at 0 to 150 and 152 to 352. The button then takes 366 to 386, and
    // the component becomes 400 wide. Only the rows' own widths are kept; their positions are
    // worked out anew.
    auto x = 0;
    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows.getUnchecked (i);
        row->setBounds (x, i == 0 ? 2 : 0, row->getWidth(), rowHeight);
        x = row->getRight() + 2;
    }

    addButton.setBounds (rows.getLast()->getRight() + 14, h / 2 - 10, 20, 20);
    setSize (addButton.getRight() + 14, h);
}

void CollapsingRowUI::childBoundsChanged (juce::Component* child)
{
    if (rebuilding || child == &addButton || ! rows.contains (child))
        return;

    saveLayout();
    // resized moves rows and so leads back here. The nesting ends because setting unchanged bounds
    // makes no callback.
    resized();
}

void CollapsingRowUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == referencer.get())
        rebuildRows();
}

void CollapsingRowUI::buttonClicked (juce::Button* button)
{
    auto* host = referencer != nullptr ? referencer->getHost() : nullptr;

    if (button != &addButton || host == nullptr || ! host->addSlot())
        return;

    // Shown at once; the host's change message then rebuilds the rows, keeping the new row's width.
    addAndMakeVisible (rows.add (new EffectRowUI (host->getSlot (host->getNumSlots() - 1))));
    resized();
}

//==============================================================================
void CollapsingRowUI::mouseDown (const juce::MouseEvent& e)
{
    // The innermost component under the mouse, so a press on a control inside a row does not count
    // as a press on the row.
    auto* pressed = e.originalComponent;

    if (dynamic_cast<PluginRow*> (pressed) == nullptr)
        return;

    auto& positions = getSwapPositions();
    positions.clearQuick();

    for (auto* row : rows)
    {
        if (row == pressed || dynamic_cast<PluginRow*> (row) == nullptr)
            continue;

        // A row on the left gives its right edge, one on the right its left edge. With plugin rows
        // at 0 to 150, 152 to 352 and 354 to 454, pressing the middle one stores 150 and 354.
        if (row->getRight() < pressed->getX())
            positions.add (row->getRight());
        else if (row->getRight() > pressed->getX())
            positions.add (row->getX());
    }

    if (pressed->getParentComponent() == this)
        draggedRow = pressed;
}

void CollapsingRowUI::mouseDrag (const juce::MouseEvent& e)
{
    // Small movements during a click do not start a drag.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) < dragThreshold)
        return;

    if (auto* box = dynamic_cast<DynamicControl*> (e.originalComponent))
        if (! isDragAndDropActive())
            beginDrag (*box);

    if (draggedRow != nullptr)
        dragScreenPosition = e.getScreenPosition();
}

void CollapsingRowUI::beginDrag (juce::Component& box)
{
    startDragging ("component", &box);
}

void CollapsingRowUI::itemDragMove (const SourceDetails& details)
{
    auto* source = dynamic_cast<EffectRowUI*> (details.sourceComponent.get());

    if (source == nullptr)
        return;

    draggedRow = source;
    const auto s = rows.indexOf (source);
    auto* host = shownHost.get();

    if (s < 0 || host == nullptr)
        return;

    const auto& positions = getSwapPositions();
    const auto x = details.localPosition.x;
    auto k = 0;

    for (int j = 0; j < rows.size(); ++j)
    {
        auto* row = rows.getUnchecked (j);

        if (row == source || dynamic_cast<PluginRow*> (row) == nullptr)
            continue;

        // k counts the other plugin rows in the order mouseDown stored them, so both loops must
        // skip the same rows. If the middle row of that example is dragged to x = 140, j is 0 and
        // 140 <= 150 swaps it with the first.
        const auto position = positions[k++];

        if ((j < s && x <= position) || (j > s && x >= position))
        {
            // Rows without a slot stand in front. With 4 rows and 3 slots the offset is 1, so rows
            // 1 and 2 are slots 0 and 1.
            const auto offset = rows.size() - host->getNumSlots();
            rows.swap (j, s);
            host->swapSlots (j - offset, s - offset);
            resized();
            // One swap for each move event, as s no longer gives the dragged row's index.
            return;
        }
    }
}

void CollapsingRowUI::itemDropped (const SourceDetails& details)
{
    // A plugin's identifier string adds that plugin. The text "component" from beginDrag matches
    // no identifier, so dropping a row adds nothing.
    const auto text = details.description.toString();
    auto* host = referencer != nullptr ? referencer->getHost() : nullptr;

    if (host == nullptr || text.isEmpty())
        return;

    // getTypes copies the list under its own lock.
    for (const auto& type : engine->knownPluginList.getTypes())
    {
        if (type.matchesIdentifierString (text))
        {
            host->addPlugin (std::make_unique<juce::PluginDescription> (type));
            rebuildRows();
            return;
        }
    }
}

void CollapsingRowUI::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    auto* row = draggedRow.getComponent();

    // rebuildRows clears draggedRow, so a row replaced during the drag is not touched here.
    if (row == nullptr)
        return;

    // Dropped outside every window: the row goes back to its place; nothing is deleted and the chain
    // keeps its order.
    if (rows.contains (row) && row->getParentComponent() != this)
        addAndMakeVisible (row);

    row->setVisible (true);
    resized();
}
