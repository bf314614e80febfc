#include "ui/library/PropertiesBox.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include "TableTestSupport.h"

using namespace rivetta::test;

namespace
{
// The pane's background alone, with the same colours.
struct BarePanel : public ColorShiftingComponent
{
    void paint (juce::Graphics& g) override
    {
        updateShiftedColours();
        drawHighlightedPanelBackground (g, *this);
    }
};

// The default size matches that of renderBare, as regions of the two images are compared pixel for
// pixel.
juce::Image renderPane (const juce::ValueTree& record, int w = 300, int h = 400)
{
    PropertiesBox pane (record);
    pane.setSize (w, h);
    return render (pane);
}

juce::Image renderBare (int w = 300, int h = 400)
{
    BarePanel bare;
    bare.setSize (w, h);
    return render (bare);
}

int requestsFor (StandInService& service, const juce::String& userId)
{
    int count = 0;
    for (const auto& sent : service.getRequestsTo ("registration/get_user_info/"))
        count += sent.field ("user_id") == userId ? 1 : 0;
    return count;
}
} // namespace

class PaneTest : public TableTest
{
};

TEST_F (PaneTest, AnEmptyRecordShowsTheWelcomeTextAndNoUser)
{
    PropertiesBox pane (juce::ValueTree ("preset"));
    pane.setSize (300, 400);
    EXPECT_TRUE (pane.userInfoBox.isVisible()) << "shown until the first paint";
    EXPECT_EQ (pane.userInfoBox.getBounds(), juce::Rectangle<int> (4, 286, 292, 106));

    // Painting is what hides the user box for an empty record, so the render has to come between
    // the two checks.
    const auto image = render (pane);
    EXPECT_FALSE (pane.userInfoBox.isVisible());
    const auto bare = renderBare();
    EXPECT_TRUE (rendersDiffer (image, bare, { 10, 45, 280, 40 }));
    EXPECT_TRUE (rendersEqual (image, bare, { 0, 0, 300, 45 }));
    EXPECT_TRUE (rendersEqual (image, bare, { 0, 45, 10, 355 }));

    // an invalid tree is kept but changes nothing else
    pane.setTree ({});
    EXPECT_FALSE (pane.tree.isValid());
}

TEST_F (PaneTest, TagsArePillsCentredAsAGroupOrWrapped)
{
    EXPECT_EQ (PropertiesBox::splitTags ("deep bass"), juce::StringArray ({ "deep", "bass" }));
    // Quotes hold a phrase together as one tag, and the trailing white space adds no empty tags,
    // so there are two.
    EXPECT_EQ (PropertiesBox::splitTags ("\"deep bass\"  lead\t\n").size(), 2);
    EXPECT_TRUE (PropertiesBox::splitTags ("").isEmpty());

    const juce::Font font (22.0f);
    const auto pills = PropertiesBox::layoutTags ({ "deep", "bass" }, font, 300);
    ASSERT_EQ (pills.size(), 2);
    for (const auto& pill : pills)
    {
        EXPECT_EQ (pill.getY(), 37);
        EXPECT_EQ (pill.getHeight(), 15);
    }
    // A pill is 2 pixels wider than its tag, so 5 pixels between tags leave 3 between pills.
    EXPECT_EQ (pills[1].getX(), pills[0].getRight() + 3) << "5 pixels from tag to tag";
    EXPECT_NEAR ((pills[0].getX() + pills[1].getRight()) / 2.0, 150.0, 8.0) << "centred as a group";

    // more than a row: from x 10, wrapping onto rows 12 apart
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add ("tag" + juce::String (i));
    const auto wrapped = PropertiesBox::layoutTags (many, font, 300);
    EXPECT_EQ (wrapped[0].getX(), 10);
    EXPECT_GT (wrapped.getLast().getY(), 37);
    // Rows start at 37, 49, 61 and so on. Pills are 15 high, so neighbouring rows overlap by 3.
    for (const auto& pill : wrapped)
        EXPECT_EQ ((pill.getY() - 37) % 12, 0) << pill.toString();
    for (const auto& pill : wrapped)
        EXPECT_LT (pill.getX() + pill.getWidth() - 2, 290) << pill.toString();

    // the pills are drawn where the layout puts them
    const auto image = renderPane (record ({ { "name", "Sub" }, { "tags", "deep bass" } }));
    const auto bare = renderBare();
    // Holds as long as the pane lays out its tags with the same font and width as the call above.
    EXPECT_TRUE (rendersDiffer (image, bare, pills[0]));
    EXPECT_TRUE (rendersDiffer (image, bare, pills[1]));
    EXPECT_TRUE (rendersEqual (image, bare, { 0, 60, 300, 40 })) << "nothing between the tags and the comments";
}

TEST_F (PaneTest, TheCommentsPlaceholderIsNotDrawn)
{
    const auto none = renderPane (record ({ { "name", "Sub" } }));
    EXPECT_TRUE (rendersEqual (renderPane (record ({ { "name", "Sub" }, { "comments", "comments" } })), none));
    const auto real = renderPane (record ({ { "name", "Sub" }, { "comments", "warm and wide" } }));
    EXPECT_TRUE (rendersDiffer (real, none, { 10, 100, 280, 30 }));
    EXPECT_TRUE (rendersDiffer (none, renderBare(), { 10, 8, 280, 20 })) << "the name line";
}

TEST_F (PaneTest, TheAuthorIsAskedForByTheAssetsProducer)
{
    PropertiesBox pane (juce::ValueTree ("preset"));
    // This record has no asset, so it must ask for nothing. Its id equals the producer's id below:
    // a request for it would raise the count for 42 to 2.
    pane.setTree (record ({ { "id", 42 }, { "name", "No Asset" } }));

    auto withAsset = record ({ { "id", 7 }, { "name", "Asset" } });
    withAsset.appendChild (record ({ { "producer_id", 42 } }, "asset"), nullptr);
    pane.setTree (withAsset);
    EXPECT_TRUE (pane.userInfoBox.isVisible());
    EXPECT_EQ (pane.tree, withAsset) << "the record itself, not a copy";

    auto& client = pane.userInfoBox.getAdaptor();
    // Waits until the client is idle, so a surplus request would be counted too.
    EXPECT_TRUE (pumpUntil ([&] { return ! client.hasPendingRequests() && ! client.isThreadRunning(); }, 10000));
    EXPECT_EQ (requestsFor (service, "42"), 1);
    EXPECT_EQ (requestsFor (service, "7"), 0);
    EXPECT_EQ (service.getRequestsTo ("registration/get_user_info/").size(), 1);
}

TEST_F (PaneTest, TheHighlightedPanelTurnsItsHueAcrossTheDiagonal)
{
    const juce::Colour red (0xffcc3333);
    juce::Component panel;
    panel.setColour (StyleSheet::blendColourId, red);
    panel.setSize (300, 200);
    const auto image = renderWith (300, 200, [&] (juce::Graphics& g) { drawHighlightedPanelBackground (g, panel); });

    EXPECT_TRUE (colourAt (image, 6, 6, red, 3));
    // The turn of 1/30 is 12 degrees and lifts green from 51 to about 82, far beyond the tolerance
    // of 3, so the check against plain red can tell them apart.
    EXPECT_TRUE (colourAt (image, 293, 193, red.withRotatedHue (1.0f / 30.0f), 3));
    EXPECT_FALSE (colourAt (image, 293, 193, red, 3));

    // a desktop window lights the fill's start
    OnDesktop onDesktop (panel);
    const auto lifted = renderWith (300, 200, [&] (juce::Graphics& g) { drawHighlightedPanelBackground (g, panel); });
    // 0xcc is a brightness of 0.8; lit, it goes up to the full 1.0.
    EXPECT_TRUE (colourAt (lifted, 6, 6, red.withBrightness (1.0f), 3));
    EXPECT_TRUE (colourAt (lifted, 293, 193, red.withRotatedHue (1.0f / 30.0f), 3)) << "the fill's end is kept";
}

TEST_F (PaneTest, TheHighlightedPanelLightsItsStartWhileTheMouseIsOverAChild)
{
    const juce::Colour dark (0xff663333);
    juce::Component window, panel, child;
    window.setSize (400, 300);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 200);
    panel.addAndMakeVisible (child);
    child.setBounds (200, 100, 50, 50);
    panel.setColour (StyleSheet::blendColourId, dark);

    OnDesktop onDesktop (window);
    PeerMouse mouse (window);
    // The mouse state is read while drawing, so each call paints anew.
    const auto paint = [&] { return renderWith (300, 200, [&] (juce::Graphics& g) { drawHighlightedPanelBackground (g, panel); }); };

    // Inside the window but outside the 300 by 200 panel.
    mouse.move ({ 350.0f, 250.0f });
    EXPECT_TRUE (colourAt (paint(), 6, 6, dark, 3));

    mouse.move ({ 220.0f, 120.0f });
    ASSERT_TRUE (panel.isMouseOverOrDragging (true));
    // 0x66 is a brightness of 0.4, so the lit start has 0.4 * 1.3 = 0.52.
    EXPECT_TRUE (colourAt (paint(), 6, 6, dark.withBrightness (dark.getBrightness() * 1.3f), 3));
    EXPECT_TRUE (colourAt (paint(), 293, 193, dark.withRotatedHue (1.0f / 30.0f), 3)) << "the end colour is kept";
    // JUCE tracks the mouse for the whole process, so it is moved away for the tests that follow.
    mouse.leave();
}
