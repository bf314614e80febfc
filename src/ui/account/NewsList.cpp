/*
 * Fetches the news once and turns each entry of the reply into a card stacked down the page. The
 * constructor listens before it posts the request; when the client reports a change, the list
 * looks for the reply with the news address, throws away the old cards and builds new ones. Layout
 * derives card heights from the list's width and makes the list taller when the cards need it.
 */
#include "ui/account/NewsList.h"

#include "library/LibraryManager.h"
#include "platform/LinkLauncher.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/PanelPainters.h"

namespace
{
constexpr int backgroundColourId = 10000, frameColourId = 10001, textColourId = 10006;
}

//==============================================================================
NewsList::NewsItem::NewsItem (juce::ValueTree newsEntry) : entry (std::move (newsEntry)), context (ScreenContext::get())
{
    addAndMakeVisible (imageBox);
    if (entry.hasProperty ("news_image"))
        imageBox.setImageSource (entry.getProperty ("news_image").toString());

    actionButton.addListener (this);
    // Added hidden; updateActionButton decides whether it shows.
    addChildComponent (actionButton);
    updateActionButton();
}

void NewsList::NewsItem::updateActionButton()
{
    const auto action = entry.getProperty ("action").toString();
    if (action.isNotEmpty())
        actionButton.setButtonText (action);
    actionButton.setVisible (action.isNotEmpty());
}

NewsList::NewsItem::~NewsItem() { actionButton.removeListener (this); }

void NewsList::NewsItem::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The picture is a square as high as the card less 8 pixels at each edge. On a card 198 high
    // it is 182 x 182, and paint starts the text at x = 206.
    imageBox.setBounds (8, 8, h - 16, h - 16);
    actionButton.setBounds (w - 110, h - 30, 100, 25);
}

void NewsList::NewsItem::paint (juce::Graphics& g)
{
    updateShiftedColours();
    const auto w = getWidth(), h = getHeight();
    drawRoundedFrame (g, getLocalBounds().toFloat(), findColour (frameColourId));

    const auto textX = h + 8, textWidth = w - (h + 8) - 16;
    g.setColour (findColour (textColourId));
    g.setFont (15.0f);
    g.drawText (entry.getProperty ("headline").toString(), textX, 4, textWidth, h / 3 - 4, juce::Justification::centredLeft, true);

    g.setFont (12.5f);
    g.drawFittedText (entry.getProperty ("body").toString(), textX, h / 3 + 4, textWidth, 2 * h / 3 - 8, juce::Justification::topLeft, 5, 0.0f);

    // Read again at each paint, so a changed "action" in the entry reaches the button at the next
    // repaint.
    updateActionButton();
}

void NewsList::NewsItem::buttonClicked (juce::Button*)
{
    const auto link = entry.getProperty ("action_url").toString();

    // The test looks at the end of the whole link and minds the case, so an address with
    // parameters after ".zip" goes to the browser.
    if (link.endsWith (".zip"))
    {
        // the library fetches only where the one address rule allows and unpacks by its safe zip rule
        if (auto* library = context->getLibraryManager())
            library->downloadUrl (juce::URL (link));
        return;
    }

    openLinkInBrowser (juce::URL (link));
}

//==============================================================================
NewsList::NewsList()
{
    adaptor.addChangeListener (this);

    // the service's contract names the system the news are for
    const auto request = API_Adaptor::makeRequestUrl (newsPath);
    // An empty address means no request can be made, and the page stays without cards.
    if (! request.isEmpty())
        adaptor.postRequest (request.withParameter ("OS", "Windows"), false);
}

NewsList::~NewsList()
{
    adaptor.removeChangeListener (this);
    adaptor.cancelTransfers();
}

void NewsList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (adaptor.getNumReplies() > 9)
        adaptor.purgeOldReplies();

    // Parameters are left out of the address, because the request carried "OS" and the match is on
    // the path alone.
    const auto address = API_Adaptor::makeRequestUrl (newsPath).toString (false);
    if (address.isEmpty())
        return;

    for (const auto& reply : adaptor.getRepliesCopy())
    {
        if (reply.getAddress() != address)
            continue;

        // The cards are detached from the list before the array that owns them deletes them.
        removeAllChildren();
        items.clear();

        for (const auto& entry : reply.response)
            addAndMakeVisible (items.add (new NewsItem (entry)));

        // New cards have no bounds yet and the list's own size has not changed, so the layout is
        // run by hand.
        resized();
        return;
    }
}

void NewsList::resized()
{
    if (items.isEmpty())
        return;

    const auto w = getWidth();
    const auto step = (double) w / 2.5;

    // At a width of 500 the step is 200: cards start at y = 2, 202 and 402, each 486 wide and 198
    // high.
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->setBounds (2, (int) (i * step + 2.0), w - 14, (int) (step - 2.0));

    const auto bottom = items.getLast()->getBottom() + 4;
    // Setting the size calls this method again, but the height then equals the bottom, so it ends
    // there. Three cards at width 500 need 604. The height is only raised here, never lowered.
    if (getHeight() < bottom)
        setSize (w, bottom);
}

void NewsList::paint (juce::Graphics& g) { g.fillAll (findColour (backgroundColourId)); }
