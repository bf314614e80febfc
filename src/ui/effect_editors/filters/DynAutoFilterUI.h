#pragma once

#include "ui/effect_editors/filters/DynFilterDisplay.h"
#include "ui/toolkit/QM_Slider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DynFilterProcessor;

// The dynamic filter's editor, 400 x 200: the design family and type boxes, a slider per parameter and
// the response display. The boxes show the design the processor holds; opening installs nothing, and
// only a choice that leaves another pair with a design installs that design, keeping the values the
// old and new designs share.
class DynAutoFilterUI : public juce::Component, public juce::Slider::Listener, public juce::ComboBox::Listener, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit DynAutoFilterUI (DynFilterProcessor* processorToEdit);
    ~DynAutoFilterUI() override;

    // Makes and installs the design of the boxes' pair, then refreshes.
    void applyFilterSelection();
    // Installs the design of (family id, type id): a plain one-channel design that takes the current
    // design's shared values, then the smoothed two-channel design with the plain one's values. False,
    // and nothing installed, when the pair makes no design.
    bool installFilter (int familyId, int typeId);
    // Sliders, their names and the display's handle follow the processor's current parameters.
    void refresh();

    void resized() override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override {}

    DynFilterProcessor* const processor;
    juce::ComboBox familyBox, typeBox;
    int storedTypeId = 0;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<DynFilterDisplay> display;

private:
    void showType (int typeId);

    // the pair the boxes show for the design installed, and the family the type list was filled for
    int shownFamilyId = 1, shownTypeId = 1, listedFamilyId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynAutoFilterUI)
};
