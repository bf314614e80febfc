#include "ui/editor/CueButton.h"

void CueButton::setCueSet (bool isSet)
{
    cueSet = isSet;
    repaint();
}

void CueButton::paint (juce::Graphics& g)
{
    QM_Button::paint (g);

    if (! cueSet)
        return;

    // the button's own colour, else its look's: not one its panel shifted
    const auto id = juce::TextButton::buttonColourId;
    const auto base = isColourSpecified (id) ? findColour (id) : getLookAndFeel().findColour (id);
    const auto colour = base.withBrightness (0.5f).withSaturation (0.6f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x66));
    g.fillAll();
    g.setColour (colour);
    g.drawRect (getLocalBounds(), 1);
}
