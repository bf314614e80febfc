/*
 * Sets up a combo box with a separate caption label and hands its explicit colours to its child
 * components.
 */
#include "ui/toolkit/QM_ComboBox.h"

#include "ui/toolkit/StyleSheet.h"

QM_ComboBox::QM_ComboBox (const juce::String& name) : juce::ComboBox (name), nameLabel ("SliderName-nameLabel", name)
{
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 11.0f));
    nameLabel.setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));
    // The box has no size yet, so this fixes only the height; whoever shows the label has to give
    // it a width.
    nameLabel.setBounds (nameLabel.getX(), nameLabel.getY(), getWidth(), 10);
    nameLabel.setVisible (false);
    nameLabel.setWantsKeyboardFocus (false);
    nameLabel.setName ("namelabel");

    setName ("LT combobox");
}

QM_ComboBox::~QM_ComboBox() = default;

void QM_ComboBox::colourChanged()
{
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}
