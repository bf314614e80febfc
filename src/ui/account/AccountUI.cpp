#include "ui/account/AccountUI.h"

#include "framework/InternalPlugin.h"
#include "ui/ScreenContext.h"
#include "ui/account/LoginLayout.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/toolkit/StyleSheet.h"

AccountUI::AccountUI (InternalPlugin* processorToUse) : context (ScreenContext::get()), processor (processorToUse)
{
    loginForm = std::make_unique<LoginLayout>();
    addAndMakeVisible (*loginForm);

    profilePage = new UserProfileLayout();
    profilePage->addChangeListener (this);

    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    loginForm->addChangeListener (this);
    setSize (width, height);
}

AccountUI::~AccountUI()
{
    loginForm->removeChangeListener (this);
    viewport.setViewedComponent (nullptr, false);
    if (auto* page = profilePage.getComponent())
    {
        page->removeChangeListener (this);
        delete page;
    }
}

UserProfileLayout* AccountUI::getProfilePage() noexcept { return profilePage.getComponent(); }

void AccountUI::resized()
{
    setSize (width, height);
    const auto w = getWidth(), h = getHeight();
    const bool signedIn = context->getUserId() != -1;

    loginForm->setVisible (! signedIn);
    loginForm->setBounds (20, 140, 200, h - 100);

    if (signedIn && profilePage != nullptr)
    {
        if (viewport.getViewedComponent() != profilePage.getComponent())
            viewport.setViewedComponent (profilePage.getComponent(), false);
        profilePage->setBounds (0, 0, w - 260, h - 40);
        profilePage->setVisible (true);
        viewport.setBounds (250, 40, w - 260, h - 50);
    }
    viewport.setVisible (signedIn);
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    resized();
    repaint();
}

void AccountUI::paint (juce::Graphics& g)
{
    updateShiftedColours();
    g.fillAll (findColour (StyleSheet::baseColourId));

    const auto h = getHeight();
    if (h - 20 > 50)
    {
        g.setColour (findColour (StyleSheet::baseColourId));
        g.fillRect (240, 50, 1, h - 70);
    }
}
