#include "ui/account/AccountUI.h"

#include "framework/InternalPlugin.h"
#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "ui/toolkit/StyleSheet.h"

AccountUI::AccountUI (InternalPlugin* processorToUse) : processor (processorToUse) { setSize (width, height); }

AccountUI::~AccountUI() = default;

void AccountUI::paint (juce::Graphics& g)
{
    updateShiftedColours();
    g.fillAll (findColour (StyleSheet::baseColourId));

    const auto account = API_Adaptor::getAccountTree();
    const auto text = Account::isLoggedIn (account) ? "Signed in as " + Account::getEmail (account) : juce::String ("Not signed in");

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (15.0f));
    g.drawText (text, getLocalBounds().reduced (20), juce::Justification::centred, true);
}
