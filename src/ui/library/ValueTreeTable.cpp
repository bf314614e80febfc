/*
 * Keeps a JUCE table in step with the children of one ValueTree and turns clicks, drags and
 * scrolling into focus changes, file drags and page requests. Tree callbacks touch no component:
 * they note the first added row under a lock and trigger an async update, which builds missing
 * columns and refreshes the list on the message thread. Clicks go through setFocusedItem, which
 * stores a copy under focusedItem, while sorting reorders the shared tree itself. Reaching the end
 * of the view asks the library's client for another page. Listeners registered in the constructor
 * come off in the destructor, before the members go.
 */
#include "ui/library/ValueTreeTable.h"

#include "online/JsonToJuceReader.h"
#include "ui/ScreenContext.h"
#include "ui/library/CellComponent.h"
#include "ui/toolkit/StyleSheet.h"

#include "library/LibraryManager.h"
#include "library/StoreRecords.h"

namespace
{
// Theme colours by role: the row fill, the tint mixed half into a selected row, and the colour
// mixed half into the row fill for the table's outline.
constexpr int rowColourId = StyleSheet::blendColourId;
constexpr int selectionColourId = StyleSheet::accentColourId;
constexpr int outlineMixColourId = StyleSheet::panelColourId;

// The title of a column built from a property name: the name before its first "_".
juce::String titleOf (const juce::String& name) { return name.upToFirstOccurrenceOf ("_", false, false); }

// A column's width from its name's text width and its base width: at least 1.5 x the text width, and a
// base width that reaches that bound is capped at 200.
int widthFor (int nameWidth, int baseWidth)
{
    // The cap applies to the base width alone: a 40 wide name with base 300 gives 200, but a 150
    // wide name gives 225 whatever its base is below that.
    const auto lower = (int) (1.5 * nameWidth);
    return baseWidth < lower ? lower : juce::jmin (baseWidth, 200);
}

// Matches the whole property name, not the cut title: "user" gets 100, but "user_name" falls
// through to its text width plus 8. If that text is 60 wide, the base is 68 and widthFor then
// raises it to 90.
int baseWidthFor (const juce::String& name, int nameWidth)
{
    struct Base
    {
        const char* name;
        int width;
    };
    for (const auto& b : { Base { "name", 85 }, Base { "title", 100 }, Base { "group", 40 }, Base { "price", 50 },
                           Base { "artist", 200 }, Base { "producer", 200 }, Base { "user", 100 } })
        if (name.equalsIgnoreCase (b.name))
            return b.width;

    return nameWidth + 8;
}
} // namespace

//==============================================================================
void TableDragStarter::startFileDrag (juce::DragAndDropContainer&, const juce::String& path, juce::Component& source)
{
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, &source);
}

void TableDragStarter::startTextDrag (juce::DragAndDropContainer& container, const juce::String& text, juce::Component& source,
                                      const juce::Image& image)
{
    // Scale 1.0 draws the image at its own size; the last argument gives it a desktop window, so
    // the drag can leave this container for targets elsewhere in the program.
    container.startDragging (text, &source, juce::ScaledImage (image, 1.0), true);
}

//==============================================================================
ValueTreeTable::ValueTreeTable (juce::ValueTree rowsTree)
    : tree (rowsTree), context (ScreenContext::get()), dragStarter (std::make_shared<TableDragStarter>())
{
    setRepaintsOnMouseActivity (true);
    table.setModel (this);

    auto& header = table.getHeader();
    if (tree.getNumChildren() > 0)
    {
        // Only the first child decides the columns, so a property found just in later rows gets
        // none. Ids are the property index plus 1 because JUCE reserves 0 for "no column".
        const auto first = tree.getChild (0);
        for (int i = 0; i < first.getNumProperties(); ++i)
            header.addColumn (first.getPropertyName (i).toString(), i + 1, 150, 150, 300);
    }

    header.setSize (header.getWidth(), 20);
    table.setHeaderHeight (20);
    table.setOutlineThickness (2);
    table.setColour (juce::ListBox::outlineColourId, findColour (rowColourId).interpolatedWith (findColour (outlineMixColourId), 0.5f));
    table.setOpaque (false);
    addAndMakeVisible (table);

    sorter.setSortKey ("title", true);
    header.setSortColumnId (1, true);
    // The click handlers and mouseDrag read getSelectedRow (0) as the one chosen row, which holds
    // only while multiple selection is off.
    table.setMultipleSelectionEnabled (false);
    table.updateContent();

    // Listening to nested children as well brings in drags and wheel moves that start over the
    // list or its cells, which cover this component.
    addMouseListener (this, true);

    focusedItem.addListener (this);
    tree.addListener (this);
}

ValueTreeTable::~ValueTreeTable()
{
    focusedItem.removeListener (this);
    tree.removeListener (this);
    // Comes after the tree listeners are removed, since a later tree change would otherwise post a
    // new update to an object being destroyed.
    cancelPendingUpdate();
    removeMouseListener (this);
    table.setModel (nullptr);
}

int ValueTreeTable::textWidth (const juce::String& text) { return (int) std::ceil (juce::Font().getStringWidthFloat (text)); }

void ValueTreeTable::setColumns (const juce::StringArray& propertyNames)
{
    columnNames = propertyNames;
    auto& header = table.getHeader();
    if (header.getNumColumns (false) > 0)
        header.removeAllColumns();

    for (int i = 0; i < propertyNames.size(); ++i)
    {
        const auto& name = propertyNames[i];
        const auto t = textWidth (name);
        const auto w = widthFor (t, baseWidthFor (name, t));
        header.addColumn (titleOf (name), i + 1, w + 10, w + 10, 250);
    }

    // Preferred widths for the first three columns, still held to each column's own limits:
    // "artist" in second place has a minimum of 210, so asking for 65 leaves it at 210. The fit to
    // the visible width below starts from these.
    const int widths[] = { 120, 65, 70 };
    for (int id = 1; id <= 3; ++id)
        if (header.getIndexOfColumnId (id, false) >= 0)
            header.setColumnWidth (id, widths[id - 1]);

    header.resizeAllColumnsToFit (table.getVisibleContentWidth());
    table.updateContent();
}

void ValueTreeTable::addColumnsForRow (const juce::ValueTree& row)
{
    auto& header = table.getHeader();
    // Walks backwards, so the last property becomes the leftmost column, while each id still
    // follows the property's index: with "id" then "title", column 2 stands before column 1.
    // Widths come from this one row's values, except for the names fixed at 100.
    for (int p = row.getNumProperties(); --p >= 0;)
    {
        const auto name = row.getPropertyName (p).toString();
        const auto t = textWidth (name);
        auto base = textWidth (row.getProperty (row.getPropertyName (p)).toString());
        for (auto* wide : { "name", "title", "artist", "producer", "user" })
            if (name.equalsIgnoreCase (wide))
                base = 100;

        const auto w = widthFor (t, base + 8);
        header.addColumn (titleOf (name), p + 1, w, w, 250);
    }
}

//==============================================================================
void ValueTreeTable::setFocusedItem (juce::ValueTree item, bool notify)
{
    // The holder keeps at most one child. An invalid item therefore just clears the focus, and a
    // copy goes in because a ValueTree node can have only one parent and the row must stay in its
    // own tree.
    focusedItem.removeAllChildren (nullptr);
    if (item.isValid())
        focusedItem.appendChild (item.createCopy(), nullptr);

    if (const auto index = tree.indexOf (item); item.isValid() && index >= 0)
        table.selectRow (index);

    if (notify)
        sendChangeMessage();

    table.updateContent();
    table.repaint();
}

juce::ValueTree ValueTreeTable::getFocusedItem() const
{
    if (! focusedItem.isValid())
        return {};
    // With nothing focused the childless holder itself is returned, which is a valid tree; an
    // invalid one comes back only if the holder is invalid.
    return focusedItem.getNumChildren() > 0 ? focusedItem.getChild (0) : focusedItem;
}

bool ValueTreeTable::buyClip (int clipId)
{
    const auto bought = adaptor.purchaseClip (clipId);

    // only a purchase that went through is reported; the clip's record is asked for either way
    if (bought)
        adaptor.reportAssetPurchased (clipId);
    adaptor.requestAudioInfo (clipId, false, false);
    return bought;
}

void ValueTreeTable::handleCuratorMenuResult (int chosenId, CellComponent* cell)
{
    if (cell == nullptr)
        return;

    const auto row = cell->getRow();

    if (chosenId == 1)
    {
        // the service decides whether this account may delete; a row without a store id names nothing
        if (! row.hasProperty ("id"))
            return;

        API_Adaptor client;
        const auto request = API_Adaptor::makeRequestUrl ("presets/delete/")
                                 .withParameter ("id", row.getProperty ("id").toString())
                                 .withParameter ("preset_name", row.getProperty ("name").toString())
                                 .withParameter ("email", context->getEmail());
        const auto reply = client.postRequest (request, true);

        juce::ValueTree answer ("response");
        JsonToJuceReader reader;
        // An empty or unparsable reply counts as a network failure; only a reply that parsed can
        // carry the service's own "error_message", which is handled next.
        if (reply.text.trim().isEmpty() || ! reader.parse (reply.text, answer))
        {
            API_Adaptor::showMessage ("Network Error");
            return;
        }

        if (answer.hasProperty ("error_message"))
        {
            API_Adaptor::showMessage (answer.getProperty ("error_message").toString());
            return;
        }

        cell->setRow ({});
        return;
    }

    // The pack number is packed into the menu id: 1005 means pack 5. Ids outside this range, apart
    // from 1, do nothing.
    if (chosenId >= 1000 && chosenId < 2000)
    {
        API_Adaptor client;
        client.addPresetToPack (StoreRecords::getId (row), chosenId - 1000);
    }
}

//==============================================================================
bool ValueTreeTable::isScrolledToEnd()
{
    auto* viewport = table.getViewport();
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return false;

    // The distance the view can travel: content 1000 high in a view of 300 gives 700, so only
    // position 700 counts as the end. Content that fits gives 0 or less, which answers false and
    // avoids dividing by zero.
    const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    return range > 0 && (double) viewport->getViewPositionY() / (double) range >= 1.0;
}

void ValueTreeTable::loadMoreResults()
{
    auto* library = context->getLibraryManager();
    if (library == nullptr)
        return;

    auto& client = library->getClient();
    // Drags and wheel moves at the end call this repeatedly; without this check each would ask for
    // a further page while one is still on its way.
    if (client.hasPendingRequests())
        return;

    client.requestNextPage();

    if (auto* viewport = table.getViewport(); viewport != nullptr && viewport->getViewedComponent() != nullptr)
    {
        const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
        // Steps back from the end, for example from 700 to 665, so the user has to scroll down
        // again before another page is requested.
        viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (0, juce::roundToInt (0.95 * range)));
    }
}

//==============================================================================
int ValueTreeTable::getNumRows() { return tree.getNumChildren(); }

void ValueTreeTable::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    auto colour = findColour (rowColourId);
    if (rowIsSelected)
        colour = colour.interpolatedWith (findColour (selectionColourId), 0.5f);
    else if (rowNumber % 2 == 0)
        colour = colour.contrasting (0.1f);

    g.fillAll (colour);
}

juce::Component* ValueTreeTable::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected, juce::Component* existing)
{
    // The tree may shrink before the posted refresh reaches the list, so the index can be past the
    // end; getChild then gives an invalid tree, which the cell receives as its row.
    const auto row = tree.getChild (rowNumber);

    if (auto* cell = dynamic_cast<CellComponent*> (existing))
    {
        cell->setRow (row);
        cell->setSelected (isRowSelected);
        return cell;
    }

    // JUCE leaves the old component to this method when another is returned in its place; deleting
    // null is harmless. The column title is passed only here, as a reused cell gets just its row
    // and selection.
    delete existing;
    auto* cell = new CellComponent (*this, row, table.getHeader().getColumnName (columnId));
    cell->setSelected (isRowSelected);
    return cell;
}

void ValueTreeTable::cellClicked (int, int, const juce::MouseEvent&)
{
    // With no selection the index is -1 and getChild gives an invalid tree, so the focus is
    // cleared. A single click stays silent; only the double-click below notifies listeners.
    setFocusedItem (tree.getChild (table.getSelectedRow (0)), false);
}

void ValueTreeTable::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (tree.getChild (table.getSelectedRow (0)), true);
}

void ValueTreeTable::sortOrderChanged (int newSortColumnId, bool)
{
    if (newSortColumnId == 0)
        return;

    // The header's direction argument is ignored and the table keeps its own: a notification for
    // the current column flips it, while a different column takes over the direction in force.
    if (newSortColumnId == sortColumnId)
        sortForwards = ! sortForwards;
    sortColumnId = newSortColumnId;

    auto& header = table.getHeader();
    const auto key = header.getIndexOfColumnId (newSortColumnId, false) >= 0 ? header.getColumnName (newSortColumnId).toLowerCase()
                                                                             : juce::String();
    sorter.setSortKey (key, sortForwards);
    tree.sort (sorter, nullptr, false);

    if (tree.getNumChildren() >= 2)
    {
        table.updateContent();
        table.repaint();
    }
}

int ValueTreeTable::getColumnAutoSizeWidth (int columnId)
{
    const auto title = table.getHeader().getColumnName (columnId);
    if (title.containsIgnoreCase ("artist"))
        return 100;
    if (title.containsIgnoreCase ("title"))
        return 130;

    // Measures every row's cell text but not the heading. The floor of 20 makes an empty column 28
    // wide, and a widest text of 60 gives 68.
    int widest = 20;
    for (const auto& row : tree)
        widest = juce::jmax (widest, textWidth (CellComponent::cellTextFor (row, title)));
    return widest + 8;
}

juce::String ValueTreeTable::getRowSource (const juce::ValueTree& row) const
{
    // A local path wins over both links, so a row that has one is dragged as a file even when it
    // could also be downloaded. A missing property reads as empty text and is passed over.
    for (auto* key : { "path", "download_link", "preview_link" })
        if (const auto text = row.getProperty (key).toString(); text.isNotEmpty())
            return text;
    return {};
}

juce::var ValueTreeTable::getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows)
{
    if (currentlySelectedRows.isEmpty())
        return {};

    const auto text = getRowSource (tree.getChild (currentlySelectedRows[0]));
    // Only web links start JUCE's internal row drag, since an empty value means no drag; local
    // paths are left to mouseDrag, which hands them to the operating system.
    if (juce::URL::isProbablyAWebsiteURL (text))
        return text;
    return {};
}

//==============================================================================
void ValueTreeTable::mouseDown (const juce::MouseEvent&) { fileDragStarted = false; }

void ValueTreeTable::mouseDrag (const juce::MouseEvent& e)
{
    if (isScrolledToEnd())
    {
        loadMoreResults();
        return;
    }

    if (isDragAndDropActive() || fileDragStarted || e.getDistanceFromDragStart() < 10)
        return;

    // The event may come from a nested child, so the press is converted to this component's
    // coordinates. Presses on a visible scroll bar are not row drags: at height 400 with bars 8
    // thick, y from 392 on is excluded.
    const auto local = e.getEventRelativeTo (this);
    const auto press = local.getMouseDownPosition();
    auto* viewport = table.getViewport();
    const auto thickness = viewport != nullptr ? viewport->getScrollBarThickness() : 0;
    if (viewport != nullptr && viewport->isHorizontalScrollBarShown() && press.y >= getHeight() - thickness)
        return;
    if (viewport != nullptr && viewport->isVerticalScrollBarShown() && press.x >= getWidth() - thickness)
        return;

    if (e.getEventRelativeTo (&table).getMouseDownY() <= table.getHeaderHeight())
        return;

    const auto text = getRowSource (tree.getChild (table.getSelectedRow (0)));
    if (! juce::URL::isProbablyAWebsiteURL (text) && juce::File::isAbsolutePath (text))
    {
        // Set before the drag begins, so further mouseDrag calls from the same press cannot start
        // a second one; the next mouseDown clears it.
        fileDragStarted = true;
        dragStarter->startFileDrag (*this, text, *this);
    }
}

void ValueTreeTable::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    // one wheel event reaches the table once per parent that forwards it; it loads at most once
    const auto when = e.eventTime.toMilliseconds();
    if ((double) when == lastWheelTime)
        return;
    lastWheelTime = (double) when;

    if (isScrolledToEnd())
        loadMoreResults();
}

void ValueTreeTable::paint (juce::Graphics& g) { g.fillAll (juce::Colours::green); }

void ValueTreeTable::resized()
{
    table.setBounds (getLocalBounds());
    repaint();
}

void ValueTreeTable::setDragStarter (std::shared_ptr<TableDragStarter> starter)
{
    // Null restores the default starter, which keeps the pointer non-null for getDragStarter and
    // mouseDrag, as both dereference it unchecked.
    dragStarter = starter != nullptr ? std::move (starter) : std::make_shared<TableDragStarter>();
}

//==============================================================================
void ValueTreeTable::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Children added to focusedItem or deeper inside a row also arrive here, but only a direct row
    // may define columns. It is noted whatever the header holds, because this can run off the
    // message thread; handleAsyncUpdate checks the header.
    if (parent == tree)
    {
        const juce::ScopedLock sl (pendingLock);
        if (! pendingColumnsRow.isValid())
            pendingColumnsRow = child;
    }
    triggerAsyncUpdate();
}

void ValueTreeTable::handleAsyncUpdate()
{
    juce::ValueTree firstAdded;
    {
        const juce::ScopedLock sl (pendingLock);
        // Taking the row empties the slot even when columns already exist, so an old row cannot
        // define columns later. The lock is released before any component work, so a thread adding
        // rows waits only for the swap.
        std::swap (firstAdded, pendingColumnsRow);
    }

    const auto addsColumns = firstAdded.isValid() && table.getHeader().getNumColumns (false) == 0;
    if (addsColumns)
        addColumnsForRow (firstAdded);

    table.updateContent();
    table.repaint();

    if (addsColumns)
        resized();
}
