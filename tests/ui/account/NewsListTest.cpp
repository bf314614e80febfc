// The news page: one request, one card per entry, and actions that install packs or open web links.
#include "ui/account/NewsList.h"

#include "library/LibraryManager.h"

#include "AccountScreenFixture.h"
#include "support/RecordingLinkLauncher.h"

using namespace rivetta::test;

// Checks the news page at two levels: a whole NewsList fed by the service, and single cards built
// straight from JSON. A list asks for its news by itself once it exists, so the reply is set
// before the list is made, and the test then pumps messages until the cards or the reply arrive.
// Each card keeps its entry as a ValueTree, from which the tests read headlines back and which
// decides the button's text, visibility and link. Clicks end either in a request to the service or
// in a recorded browser launch.
class NewsListTest : public AccountScreenTest
{
protected:
    // The texts are pasted in without escaping, so they must not contain quotes or backslashes.
    static juce::String entryJson (const juce::String& headline, const juce::String& action, const juce::String& link)
    {
        return "{\"headline\": \"" + headline + "\", \"body\": \"Body of " + headline + "\", \"action\": \"" + action
               + "\", \"action_url\": \"" + link + "\"}";
    }

    void answerNews (const juce::StringArray& entries)
    {
        service.setReply (NewsList::newsPath, 200, "[" + entries.joinIntoString (", ") + "]");
    }

    // Reads from the cards rather than the reply, so the result shows the order in which the cards
    // were built.
    static juce::StringArray headlines (const NewsList& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.getNumItems(); ++i)
            texts.add (list.getItem (i)->getEntry().getProperty ("headline").toString());
        return texts;
    }

    // A card for one entry, laid out at the size the window gives it.
    static std::unique_ptr<NewsList::NewsItem> itemFor (const juce::String& json)
    {
        // Only the top-level properties of a JSON object are copied. Any other JSON leaves the
        // entry without properties.
        juce::ValueTree entry ("object");
        const auto parsed = juce::JSON::parse (json);
        if (auto* object = parsed.getDynamicObject())
            for (const auto& property : object->getProperties())
                entry.setProperty (property.name, property.value, nullptr);
        auto item = std::make_unique<NewsList::NewsItem> (entry);
        item->setSize (366, 150);
        return item;
    }
};

TEST_F (NewsListTest, OneRequestAndOneCardPerEntryInOrder)
{
    answerNews ({ entryJson ("First", "Go", "https://example.org/1"), entryJson ("Second", "", ""),
                  entryJson ("Third", "Go", "https://example.org/3") });

    NewsList list;
    // The height of 100 is too small on purpose for three cards: the list has to grow by itself.
    list.setBounds (0, 0, 380, 100);
    ASSERT_TRUE (pumpUntil ([&] { return list.getNumItems() == 3; }));
    EXPECT_EQ (headlines (list), juce::StringArray ({ "First", "Second", "Third" }));

    const auto requests = service.getRequestsTo (NewsList::newsPath);
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].fieldNames, juce::StringArray ("OS"));
    EXPECT_EQ (requests[0].fieldValues, juce::StringArray ("Windows"));

    // Each top is the one before plus 150 for the card and 2 for the gap: 2, 154, 306.
    const juce::Rectangle<int> expected[] = { { 2, 2, 366, 150 }, { 2, 154, 366, 150 }, { 2, 306, 366, 150 } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (list.getItem (i)->getBounds(), expected[i]) << i;
        EXPECT_EQ (list.getItem (i)->getParentComponent(), &list) << i;
    }
    // The last card ends at 306 + 150 = 456, which leaves 4 below it.
    EXPECT_EQ (list.getHeight(), 460);

    // the reply stays with the client: the next change message builds the cards again from it
    juce::Component::SafePointer<NewsList::NewsItem> first (list.getItem (0));
    // The synchronous message rebuilds the cards before the call returns, so no pumping is needed.
    list.getAdaptor().sendSynchronousChangeMessage();
    EXPECT_EQ (headlines (list), juce::StringArray ({ "First", "Second", "Third" }));
    EXPECT_EQ (first.getComponent(), nullptr); // the old cards are gone
    // Three children, not six: the new cards replace the old ones instead of joining them.
    EXPECT_EQ (list.getNumChildComponents(), 3);
    EXPECT_EQ (service.getRequestsTo (NewsList::newsPath).size(), 1);
}

TEST_F (NewsListTest, NoReplyOrAnEmptyOneLeavesThePageEmpty)
{
    for (const auto& body : { juce::String ("[]"), juce::String ("not json") })
    {
        service.setReply (NewsList::newsPath, 200, body);
        NewsList list;
        list.setBounds (0, 0, 380, 100);
        // No card will ever come, so the wait is for the reply itself.
        ASSERT_TRUE (pumpUntil ([&] { return list.getAdaptor().getNumReplies() > 0; })) << body;
        pumpMessages (20);
        EXPECT_EQ (list.getNumItems(), 0) << body;
        // With no cards the list keeps the height it was given.
        EXPECT_EQ (list.getHeight(), 100) << body;
    }
}

TEST_F (NewsListTest, ACardPlacesItsPictureButtonAndHeadline)
{
    auto item = itemFor (entryJson ("A headline that is long enough", "Install", "https://example.org/x"));
    // The picture is a square of the card's height less 8 on each side: 150 - 16 = 134.
    EXPECT_EQ (item->getImageBox().getBounds(), juce::Rectangle<int> (8, 8, 134, 134));
    EXPECT_EQ (item->getActionButton().getBounds(), juce::Rectangle<int> (256, 120, 100, 25));
    EXPECT_TRUE (item->getActionButton().isVisible());
    EXPECT_EQ (item->getActionButton().getButtonText(), "Install");

    const auto withHeadline = render (*item);
    // A copied ValueTree refers to the same data, so this change reaches the card's own entry.
    juce::ValueTree (item->getEntry()).setProperty ("headline", "", nullptr);
    const auto without = render (*item);
    // The three areas together pin the headline down: it may change pixels right of x 158 and
    // above y 50, but not below or to the left.
    EXPECT_TRUE (rendersDiffer (withHeadline, without, { 158, 4, 192, 46 }));
    EXPECT_TRUE (rendersEqual (withHeadline, without, { 0, 50, 366, 100 }));
    EXPECT_TRUE (rendersEqual (withHeadline, without, { 0, 0, 158, 150 }));

    // an empty action has no button, whatever its link
    auto plain = itemFor (entryJson ("News", "", "https://example.org/x"));
    EXPECT_FALSE (plain->getActionButton().isVisible());
    // Drawing the card must not bring the button back.
    render (*plain);
    EXPECT_FALSE (plain->getActionButton().isVisible());
}

TEST_F (NewsListTest, AZipActionInstallsThroughTheLibraryAndOtherLinksOpenOnlyInTheBrowser)
{
    ScopedRecordingLauncher browser;
    // A 404 is enough, since the test only asks whether the pack was requested.
    service.setReply ("packs/pack.zip", 404, "gone");
    auto* library = shared->getLibraryManager();
    ASSERT_NE (library, nullptr);

    // The card is destroyed when the lambda returns, so the download has to go on without it.
    const auto click = [] (const juce::String& link) {
        auto item = itemFor (entryJson ("Pack", "Go", link));
        item->buttonClicked (&item->getActionButton());
    };

    click (service.getAddress() + "packs/pack.zip");
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("packs/pack.zip").size() == 1; }));
    EXPECT_TRUE (browser.getOpened().isEmpty());

    // a capital ".ZIP" is a web page like any other; only http and https links open at all
    const juce::String opened[] = { service.getAddress() + "packs/PACK.ZIP", "https://example.org/a?b=$(touch pwned)" };
    for (const auto& link : opened)
        click (link);
    for (const auto* link : { "file:///bin/sh", "/usr/bin/xterm", "ftp://h/a", "" })
        click (link);

    // Read without pumping first, so the links must open within the click. The comparison covers
    // order and count, which also shows that the four other links opened nothing.
    EXPECT_EQ (browser.getOpened(), juce::StringArray (juce::URL (opened[0]).toString (true), juce::URL (opened[1]).toString (true)));
    // Gives a late request time to arrive before the counts are taken.
    pumpMessages (50);
    EXPECT_EQ (service.getRequestsTo ("packs/PACK.ZIP").size(), 0);
    EXPECT_EQ (service.getRequestsTo ("packs/pack.zip").size(), 1);
}
