#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A chooser that shows the selected entry as a picture and, when pressed, pops up a one-column menu of
// the pictures. Owners add their icons, then call setSelectedIndex, and read getSelectedIndex after a
// change message. The box is never taller than half its width.
class QM_IconComboBox : public ColorShiftingComponent, public juce::ChangeBroadcaster
{
public:
    explicit QM_IconComboBox (const juce::String& name);
    ~QM_IconComboBox() override;

    // Adds a copy drawn as a 2-pixel outline (the box's colour 10021 at brightness 0.8, no fill).
    void addIcon (const juce::DrawablePath& icon);
    int getNumIcons() const noexcept { return icons.size(); }
    const juce::DrawablePath* getIcon (int index) const noexcept { return icons[index]; }

    // Stores, repaints and posts one change message; nothing when the index is already selected.
    // An index outside the list shows no icon.
    void setSelectedIndex (int index);
    // -1 until an owner selects.
    int getSelectedIndex() const noexcept { return selectedIndex; }

    // The popup: one row per icon, item i + 1 for icon i, and the options it is shown with.
    juce::PopupMenu createPopupMenu() const;
    juce::PopupMenu::Options createPopupOptions();
    // A popup result: r > 0 selects icon r - 1; 0 (dismissed) changes nothing.
    void handleMenuResult (int result);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

protected:
    int selectedIndex = -1;
    juce::OwnedArray<juce::DrawablePath> icons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_IconComboBox)
};
