#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxchain/EffectsReferencer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class EffectsHost;

// The boxes of one effects chain side by side, then an "add" button for another slot. It follows its
// referencer: when the host or its number of slots changes, the old host keeps the boxes' layout and
// the new host's boxes are made with theirs. The strip widens itself to fit. Message thread.
class CollapsingRowUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::Button::Listener
{
public:
    explicit CollapsingRowUI (EffectsReferencer* referencer);
    ~CollapsingRowUI() override;

    // Makes the boxes anew when the host or its slot count differs from what they were made for.
    void rebuildRows();

    const juce::OwnedArray<juce::Component>& getRows() const noexcept { return rows; }
    EffectsHost* getShownHost() const noexcept { return shownHost.get(); }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }
    EffectsReferencer* getReferencer() const noexcept { return referencer.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

private:
    // The rows' widths and shown controls into the shown host's layout.
    void saveLayout();

    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    EffectsReferencer::Ptr referencer;
    juce::WeakReference<EffectsHost> shownHost;
    juce::OwnedArray<juce::Component> rows;
    int shownSlotCount = 0;
    bool rebuilding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollapsingRowUI)
};
