#include "ui/account/AutoUpdaterUI.h"

#include "online/AutoUpdater.h"
#include "ui/toolkit/StyleSheet.h"

AutoUpdaterUI::AutoUpdaterUI (AutoUpdater* updaterToShow, juce::ValueTree userDataToRead)
    : updater (updaterToShow), userData (std::move (userDataToRead))
{
    setSize (width, height);
}

AutoUpdaterUI::~AutoUpdaterUI() = default;

void AutoUpdaterUI::paint (juce::Graphics& g)
{
    updateShiftedColours();

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Software", 20, 10, getWidth() - 40, 20, juce::Justification::centredLeft, true);

    // each of the maker's products that ran here keeps a child with its "version"
    g.setFont (juce::Font (15.0f));
    int y = 34;
    for (const auto& product : userData)
    {
        if (! product.hasProperty ("version"))
            continue;
        const auto line = product.getType().toString() + "  " + juce::String ((double) product.getProperty ("version"), 2);
        g.drawText (line, 20, y, getWidth() - 40, 20, juce::Justification::centredLeft, true);
        y += 22;
    }
}
