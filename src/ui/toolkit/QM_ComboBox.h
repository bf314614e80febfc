#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's text combo box. The name it is given survives as the text of a name label that is not
// a child of the box and stays hidden until an owner shows and places it; the box itself is named
// "LT combobox". Colours set on the box are passed on to its children under the same ids.
class QM_ComboBox : public juce::ComboBox
{
public:
    explicit QM_ComboBox (const juce::String& name);
    ~QM_ComboBox() override;

    juce::Label& getNameLabel() noexcept { return nameLabel; }

    void colourChanged() override;

private:
    juce::Label nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_ComboBox)
};
