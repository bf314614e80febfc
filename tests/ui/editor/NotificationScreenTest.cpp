// The frame's notice overlay and its processing-load meter.
#include "ui/editor/CPU_Monitor.h"
#include "ui/editor/NotificationScreen.h"

#include "ui/toolkit/StyleSheet.h"

#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"

#include <atomic>
#include <cmath>

using namespace rivetta::test;

namespace
{
// What the notice reads of a processor's web client, set by the test.
struct FlagStore : public StoreLink
{
    using StoreLink::StoreLink;
    bool isDownloading (const juce::String&) const override { return downloading.load(); }
    int getDownloadProgress() const override { return progress.load(); }
    bool isUploading() const override { return uploading.load(); }

    // Atomics, so a test can change an answer between two ticks without a lock, even while another
    // thread asks for it.
    std::atomic<bool> downloading { false }, uploading { false };
    std::atomic<int> progress { 0 };
};

// Gives the processors made while it lives a FlagStore, and restores the program's links after.
struct ScopedFlagStores
{
    // The running factory is saved in the initialiser, before the body replaces it. Saved any
    // later, it would be this object's own lambda, and the destructor would leave that installed.
    ScopedFlagStores() : previous (StoreLink::getFactory())
    {
        // The lambda keeps a pointer to this object, so it may be called only while this object
        // lives. It notes the raw pointer in last and hands ownership of the link to its caller.
        StoreLink::setFactory ([this] (InternalPlugin& owner) -> std::unique_ptr<StoreLink> {
            auto link = std::make_unique<FlagStore> (owner);
            last = link.get();
            return link;
        });
    }
    ~ScopedFlagStores() { StoreLink::setFactory (previous); }

    StoreLink::Factory previous;
    // Not owned. It is null until a link has been made, then points to the newest one, so a second
    // processor would replace the first one's link here.
    FlagStore* last = nullptr;
};
} // namespace

class NotificationScreenTest : public ProcessorTest
{
protected:
    void SetUp() override { StyleSheet::getOrCreate(); }

    // The order of these three members matters. The factory must be in place before the processor
    // is built, and the reference below reads last after that. On the way out the processor goes
    // first, while the factory that served it is still installed.
    ScopedFlagStores stores;
    TestProcessor processor;
    FlagStore& store = *stores.last;
};

TEST_F (NotificationScreenTest, ShowsWhileADownloadOrALoadRuns)
{
    juce::Component frame;
    frame.setSize (808, 534);
    NotificationScreen screen (processor);
    frame.addChildComponent (screen);

    // The ticks are called by hand, so each check follows a known number of them and no message
    // loop has to run.
    screen.timerCallback();
    EXPECT_FALSE (screen.isVisible());

    store.downloading = true;
    screen.timerCallback();
    EXPECT_TRUE (screen.isVisible());
    // The load begins before the download ends, so the next tick still finds one reason to show
    // the notice.
    processor.forceLoading = true;
    store.downloading = false;
    screen.timerCallback();
    EXPECT_TRUE (screen.isVisible());
    processor.forceLoading = false;
    screen.timerCallback();
    EXPECT_FALSE (screen.isVisible());

    // An upload alone shows nothing; during a load it is what the notice says.
    store.uploading = true;
    screen.timerCallback();
    EXPECT_FALSE (screen.isVisible());
    processor.forceLoading = true;
    juce::StringArray notices;
    for (int tick = 0; tick < 4; ++tick)
    {
        // The text is read before the tick, so the first entry already names the upload although
        // no tick has seen the load yet. The four entries show two, three, no and one dots, a
        // cycle of four that starts again after three dots.
        notices.add (screen.getNoticeText());
        screen.timerCallback();
    }
    EXPECT_TRUE (screen.isVisible());
    EXPECT_EQ (notices.joinIntoString ("|"), ".. Uploading ..|... Uploading ...| Uploading |. Uploading .");
}

TEST_F (NotificationScreenTest, TheBoxAndTheProgressBarFollowTheFrame)
{
    // Half of 808 by 534 is 404 by 267, which leaves room for the full 210 by 90 box around that
    // centre. In a frame of 300 by 150 the halves, 150 and 75, are smaller and become the box's
    // size.
    EXPECT_EQ (NotificationScreen::boxFor (808, 534), juce::Rectangle<int> (299, 222, 210, 90));
    EXPECT_EQ (NotificationScreen::boxFor (808, 534).getCentre(), juce::Point<int> (404, 267));
    EXPECT_EQ (NotificationScreen::boxFor (300, 150).getWidth(), 150);
    EXPECT_EQ (NotificationScreen::boxFor (300, 150).getHeight(), 75);

    juce::Component frame;
    frame.setSize (808, 534);
    NotificationScreen screen (processor);
    frame.addChildComponent (screen);
    store.downloading = true;
    store.progress = 50;
    screen.timerCallback();
    // The pixel positions below are worked out for a notice that covers the whole frame, so the
    // test stops here if it does not.
    ASSERT_EQ (screen.getBounds(), frame.getLocalBounds());

    const auto image = render (screen);
    const auto fill = screen.findColour (StyleSheet::textColourId).interpolatedWith (screen.findColour (StyleSheet::accentColourId), 0.5f);
    // At a progress of 50 the filled part ends with column 412. Testing 412 and 413 pins that edge
    // to the pixel, and the fill itself is halfway from the text colour to the accent colour.
    EXPECT_TRUE (colourAt (image, 346, 276, fill));
    EXPECT_TRUE (colourAt (image, 412, 276, fill));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (413, 276), fill));
}

TEST_F (NotificationScreenTest, TheLoadMeterJumpsUpAndFallsSlowly)
{
    CPU_Monitor meter (processor);
    ASSERT_EQ (meter.getBounds(), juce::Rectangle<int> (0, 0, 50, 18));
    const auto background = meter.findColour (StyleSheet::listBackgroundColourId);

    processor.processLoad = 0.8f;
    auto image = render (meter);
    // The colour turns from green to red over the upper half of the load: 0.8 lies 0.6 of the way
    // from 0.5 to 1. The two colour checks further down fit this, 0.75 giving 0.5 and 0.4 staying
    // green. The alpha of 204 is 0.8 of 255.
    const auto bar = juce::Colour (0xff008000).interpolatedWith (juce::Colour (0xffff0000), 0.6f).withAlpha ((juce::uint8) 204);
    EXPECT_TRUE (colourAt (image, 2, 2, background.overlaidWith (bar)));
    EXPECT_TRUE (colourAt (image, 47, 2, background));
    EXPECT_TRUE (hasInk (image, { 15, 3, 20, 12 }, background.overlaidWith (bar)));

    processor.processLoad = 0.2f;
    // The picture is thrown away, because painting is what moves the smoothed load. One paint
    // brings it from 0.8 to 0.77, although the reported load fell by 0.6.
    render (meter);
    EXPECT_NEAR (meter.getSmoothedLoad(), 0.77f, 1.0e-6);

    EXPECT_EQ (CPU_Monitor::barColourFor (0.75f, 0.75f), juce::Colour (0xff008000).interpolatedWith (juce::Colour (0xffff0000), 0.5f));
    EXPECT_EQ (CPU_Monitor::barColourFor (0.4f, 0.4f), juce::Colour (0xff008000));

    // A load that is not a number must leave the meter blank, with neither bar nor text over the
    // background.
    processor.processLoad = std::nanf ("");
    image = render (meter);
    EXPECT_TRUE (regionIs (image, image.getBounds(), background));
}
