/*
 * Lays out the account window from two facts: whether the context has a user id, and which section
 * is selected. The selector and the forms send change messages, and changeListenerCallback answers
 * each by running resized() again, which reads both facts afresh and swaps the page in the
 * viewport. The viewport merely borrows the pages; AccountUI owns them, so they have to be
 * detached from it before they are destroyed.
 */
#include "ui/account/AccountUI.h"

#include "framework/InternalPlugin.h"
#include "online/AutoUpdater.h"
#include "ui/ScreenContext.h"
#include "ui/account/LoginLayout.h"
#include "ui/account/NewsList.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/library/SearchLayout.h"

namespace
{
constexpr int backgroundColourId = 10000, highlightColourId = 10005, textColourId = 10006, panelColourId = 10020;
}

//==============================================================================
AccountUI::SectionSelector::SectionSelector() { setName ("SectionSelector"); }

const juce::StringArray& AccountUI::SectionSelector::getSectionNames()
{
    static const juce::StringArray names { "NEWS", "MY ACCOUNT", "LATEST PRESETS" };
    return names;
}

int AccountUI::SectionSelector::indexAt (int y) const
{
    // In the 352 pixel high selector a band is 117 pixels, so the three cover 351. A click at y =
    // 351 gives 351 / 117 = 3, which is limited to 2. Below a height of 3 the band is 0, and the
    // early return avoids dividing by it.
    const auto band = getHeight() / numSections;
    if (band <= 0)
        return selected;

    // the bands leave a remainder below the last one, which still belongs to it
    return juce::jlimit (0, numSections - 1, y / band);
}

void AccountUI::SectionSelector::mouseDown (const juce::MouseEvent& e)
{
    // The selection is stored before the message goes out, because the listener reads it back
    // through getSelectedIndex().
    selected = indexAt (juce::roundToInt (e.position.y));
    repaint();
    sendChangeMessage();
    repaint();
}

void AccountUI::SectionSelector::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (17.0f, juce::Font::plain));
    const auto band = getHeight() / numSections;

    for (int k = 0; k < numSections; ++k)
    {
        const auto top = k * band;
        if (k == selected)
        {
            g.setColour (findColour (panelColourId).withAlpha ((juce::uint8) 128));
            g.fillRect (4, top, getWidth() - 4, band);
            g.setColour (findColour (highlightColourId));
            g.drawLine (4.0f, (float) top, 4.0f, (float) (top + band), 10.0f);
        }
        else
        {
            g.setColour (findColour (textColourId));
        }

        g.drawText (getSectionNames()[k], 24, top, getWidth(), band, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
AccountUI::AccountUI (InternalPlugin* processorToUse)
    : updater (std::make_unique<AutoUpdater>()), context (ScreenContext::get()), processor (processorToUse)
{
    addAndMakeVisible (selector);
    loginForm = std::make_unique<LoginLayout>();
    addAndMakeVisible (*loginForm);

    newsPage = std::make_unique<NewsList>();
    profilePage = new UserProfileLayout();
    profilePage->addChangeListener (this);
    presetsPage = std::make_unique<SearchLayout> (processorToUse);

    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    selector.addChangeListener (this);
    loginForm->addChangeListener (this);
    // This comes last because setSize() calls resized(), which uses the form, the pages and the
    // context.
    setSize (width, height);
}

AccountUI::~AccountUI()
{
    selector.removeChangeListener (this);
    loginForm->removeChangeListener (this);
    // The viewport lets go of its page first, since the profile page is deleted just below. That
    // page may already be gone at shutdown, in which case the pointer is null and there is nothing
    // to remove or delete.
    viewport.setViewedComponent (nullptr, false);
    if (auto* page = profilePage.getComponent())
    {
        page->removeChangeListener (this);
        delete page;
    }
}

juce::Component* AccountUI::getPage (int section) const noexcept
{
    switch (section)
    {
        case newsSection: return newsPage.get();
        case accountSection: return profilePage.getComponent();
        case latestPresetsSection: return presetsPage.get();
        default: return nullptr;
    }
}

UserProfileLayout* AccountUI::getProfilePage() const noexcept { return profilePage.getComponent(); }

void AccountUI::resized()
{
    // Puts back the fixed size whatever the parent has set. Once the size matches, setSize() does
    // not call resized() again, so the nesting ends.
    setSize (width, height);
    const auto w = getWidth(), h = getHeight();
    const bool signedIn = context->getUserId() != -1;

    loginForm->setVisible (! signedIn);
    selector.setVisible (signedIn);
    loginForm->setBounds (20, 140, 200, h - 100);
    selector.setBounds (20, 50, 200, h - 70);

    if (signedIn)
    {
        if (auto* page = getPage (selector.getSelectedIndex()))
        {
            // Passing false keeps the viewport from deleting a page when another replaces it.
            if (viewport.getViewedComponent() != page)
                viewport.setViewedComponent (page, false);
            // At 640 x 422 the page gets 380 x 382 and the viewport 380 x 372, so the page is 10
            // pixels taller than its view.
            page->setBounds (0, 0, w - 260, h - 40);
            page->setVisible (true);
            viewport.setBounds (250, 40, w - 260, h - 50);
        }
    }
    viewport.setVisible (signedIn);
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender is not looked at: a sign-in and a change of section both need the same full
    // layout.
    resized();
    repaint();
    selector.repaint();
}

void AccountUI::paint (juce::Graphics& g)
{
    updateShiftedColours();
    g.fillAll (findColour (backgroundColourId));

    const auto h = getHeight();
    // The divider is h - 70 pixels high, so it is drawn just when that is above zero: 352 pixels
    // at the normal height.
    if (h - 20 > 50)
    {
        g.setColour (findColour (backgroundColourId));
        g.fillRect (240, 50, 1, h - 70);
    }
}
