#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxchain/EffectsReferencer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class EffectsHost;
class EngineContext;

// The boxes of one effects chain side by side, then an "add" button for another slot. It follows its
// referencer: when the host or its number of slots changes, the old host keeps the boxes' layout and
// the new host's boxes are made with theirs. The strip widens itself to fit. Effect rows are reordered
// by dragging them (the chain's slots follow), and a plug-in description dropped on the strip is added
// to the chain. Message thread.
class CollapsingRowUI : public ColorShiftingComponent, public juce::ChangeBroadcaster, public juce::ChangeListener, public juce::Button::Listener, public juce::DragAndDropTarget, public juce::DragAndDropContainer, public juce::ValueTree::Listener
{
public:
    explicit CollapsingRowUI (EffectsReferencer* referencer);
    ~CollapsingRowUI() override;

    // Pressed rows must move this far before a drag starts.
    static constexpr int dragThreshold = 15;
    // What the rows leave free at the bottom, when the list is wider than its parent, for the parent's
    // horizontal scroll bar.
    static constexpr int scrollBarRoom = 8;

    // Makes the boxes anew when the host or its slot count differs from what they were made for.
    void rebuildRows();

    const juce::OwnedArray<juce::Component>& getRows() const noexcept { return rows; }
    EffectsHost* getShownHost() const noexcept { return shownHost.get(); }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }
    EffectsReferencer* getReferencer() const noexcept { return referencer.get(); }
    juce::Component* getDraggedRow() const noexcept { return draggedRow.getComponent(); }
    juce::Point<int> getDragScreenPosition() const noexcept { return dragScreenPosition; }

    // The positions a dragged row is compared with, one per other effect row, from the last press.
    static juce::Array<int>& getSwapPositions();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override { repaint(); }
    void itemDragExit (const SourceDetails&) override { repaint(); }
    void itemDragMove (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

protected:
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    // Starts dragging the pressed box (tests watch it without a real mouse).
    virtual void beginDrag (juce::Component& box);

private:
    // The rows' widths and shown controls into the shown host's layout.
    void saveLayout();
    void copyColoursToRows();

    juce::Component::SafePointer<juce::Component> draggedRow;
    juce::Point<int> dragScreenPosition;
    std::shared_ptr<EngineContext> engine;
    juce::ValueTree layoutTree;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    EffectsReferencer::Ptr referencer;
    juce::WeakReference<EffectsHost> shownHost;
    juce::OwnedArray<juce::Component> rows;
    int shownSlotCount = 0;
    bool rebuilding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollapsingRowUI)
};
