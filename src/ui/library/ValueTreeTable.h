#pragma once

#include "library/ValueTreeSorter.h"
#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CellComponent;
class ScreenContext;

// How the table and its cells start drags, so tests can see the decision without a real drag.
class TableDragStarter
{
public:
    virtual ~TableDragStarter() = default;
    // An operating-system drag of one local file, which the target may copy but not move.
    virtual void startFileDrag (juce::DragAndDropContainer& container, const juce::String& path, juce::Component& source);
    // A drag inside the program carrying a text.
    virtual void startTextDrag (juce::DragAndDropContainer& container, const juce::String& text, juce::Component& source,
                                const juce::Image& image);
};

// Shows the children of one value tree as the rows of a sortable table: one row per child, one column per
// property name, a CellComponent in every cell. Sorting reorders the given tree itself. A double-click
// focuses a row (a copy of it goes into focusedItem) and sends a change message.
//
// Message thread, except the tree callbacks: the trees may be changed from any thread, and each change
// only posts one coalesced refresh of the list (never a wait for the message thread).
class ValueTreeTable : public ColorShiftingComponent, public juce::TableListBoxModel, public juce::DragAndDropTarget, public juce::FileDragAndDropTarget, public juce::DragAndDropContainer, public juce::ValueTree::Listener, public juce::ChangeListener, public juce::ChangeBroadcaster, private juce::AsyncUpdater
{
public:
    explicit ValueTreeTable (juce::ValueTree rowsTree);
    ~ValueTreeTable() override;

    // Replaces every column; titles are the names cut before their first "_" ("user_name" shows "user").
    void setColumns (const juce::StringArray& propertyNames);
    // The names last given to setColumns.
    const juce::StringArray& getColumns() const noexcept { return columnNames; }

    // Keeps a copy of the item as the focused one and selects its row when the item is one of the rows
    // (by identity, not content). With notify, a change message follows.
    void setFocusedItem (juce::ValueTree item, bool notify);
    // The focused row's copy; invalid when there is none.
    juce::ValueTree getFocusedItem() const;

    // Buys a store clip on this table's own client (blocking, up to 20000 ms); a bought clip is reported
    // to the service and its information asked for again. True when the account owns it.
    bool buyClip (int clipId);
    // What a cell's curator menu chose: 1 deletes the preset on the service, 1000 + n adds it to pack n.
    void handleCuratorMenuResult (int chosenId, CellComponent* cell);

    // Asks the library's client for the next page of its search, unless a request is still running, and
    // moves the view back to 95 % of its range.
    void loadMoreResults();
    // The view shows the last of its content (and there is more content than view).
    bool isScrolledToEnd();

    juce::ValueTree getTree() const { return tree; }
    juce::TableListBox& getTable() noexcept { return table; }
    API_Adaptor& getClient() noexcept { return adaptor; }
    ScreenContext& getContext() noexcept { return *context; }

    void setDragStarter (std::shared_ptr<TableDragStarter> starter);
    TableDragStarter& getDragStarter() noexcept { return *dragStarter; }

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected, juce::Component* existing) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows) override;
    void deleteKeyPressed (int) override {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override { repaint(); }
    void itemDropped (const SourceDetails&) override {}
    bool shouldDrawDragImageWhenOver() override { return true; }
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    // Width in the default font, rounded up; the column rules measure with it.
    static int textWidth (const juce::String& text);

private:
    void handleAsyncUpdate() override;
    void addColumnsForRow (const juce::ValueTree& row);
    juce::String getRowSource (const juce::ValueTree& row) const;

public:
    juce::ValueTree tree;
    bool sortForwards = true;
    int sortColumnId = 1;
    ValueTreeSorter sorter { "title", true };
    juce::TableListBox table;
    API_Adaptor adaptor;
    std::shared_ptr<ScreenContext> context;
    juce::ValueTree focusedItem { "focusedItem" };

private:
    juce::StringArray columnNames;
    std::shared_ptr<TableDragStarter> dragStarter;
    // The first row added while the header had no columns, taken by the next refresh.
    juce::CriticalSection pendingLock;
    juce::ValueTree pendingColumnsRow;
    bool fileDragStarted = false;
    double lastWheelTime = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeTable)
};
