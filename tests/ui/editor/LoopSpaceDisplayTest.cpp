/*
 * Moves the loop-space display through its glide by hand and checks where the track pads end up,
 * which track each one shows and what it draws. Each call of resized makes one step, the same work
 * the timer does, so the tests need not wait for real time. The pad whose track is the host of the
 * processor's selected loop glides to the front, and a second pad settles opposite. Pads follow
 * the track list only when a change message arrives, so until then a removed track leaves an empty
 * pad behind.
 */
#include "ui/editor/LoopSpaceDisplay.h"

#include "fxchain/EffectsHost.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "support/LooperDriver.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"

using namespace rivetta::test;

class LoopSpaceDisplayTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        driver = std::make_unique<LooperDriver>();
        // Selects the first track before the display exists, so there is a pad to bring to the
        // front from the first step.
        processor().getSelectedLoop()->setHost (driver->track (0).getEffectsHost());
        display = std::make_unique<LoopSpaceDisplay> (&processor());
        display->setSize (500, 366);
    }

    void TearDown() override
    {
        // The display holds a pointer to the driver's processor, so it has to go first.
        display.reset();
        driver.reset();
    }

    RivettaProcessor& processor() { return *driver->processor; }

    void addTrack()
    {
        processor().insertTrack (processor().getNumTracks(), processor().createTrack());
        // Calls the listener directly instead of sending a message, so the new pad is there when
        // this method returns.
        display->changeListenerCallback (&processor());
    }

    void step (int times)
    {
        for (int i = 0; i < times; ++i)
            display->resized();
    }

    std::unique_ptr<LooperDriver> driver;
    std::unique_ptr<LoopSpaceDisplay> display;
};

TEST_F (LoopSpaceDisplayTest, ButtonsSelectNeighboursAndTheSelectedPadGlidesToTheFront)
{
    // The buttons sit 60 px above the bottom edge: 366 - 60 = 306.
    EXPECT_EQ (display->getPreviousButton().getBounds(), juce::Rectangle<int> (0, 306, 30, 20));
    EXPECT_EQ (display->getNextButton().getBounds(), juce::Rectangle<int> (30, 306, 30, 20));
    EXPECT_EQ (display->getPreviousButton().getStyle(), 10);
    EXPECT_EQ (display->getNextButton().getStyle(), 9);
    EXPECT_EQ (display->getPreviousButton().getMidiParam(), processor().getParam (18));
    EXPECT_EQ (display->getNextButton().getMidiParam(), processor().getParam (17));
    EXPECT_TRUE (display->getNextButton().isAlwaysOnTop());

    ASSERT_EQ (display->getNumPads(), 1);
    auto& pad = *display->getPad (0);
    EXPECT_EQ (pad.getPlayer(), &driver->track (0));

    // the timer drives the steps
    EXPECT_TRUE (pumpUntil ([&] { return display->getPosition (0) != juce::Point<float>(); }));

    // 3 s of 50-ms steps
    step (60);
    EXPECT_NEAR (pad.getBounds().getCentreX(), 250, 1);
    EXPECT_NEAR (pad.getBounds().getCentreY(), 211, 1);
    EXPECT_FLOAT_EQ (pad.startAngle, -juce::MathConstants<float>::halfPi);
}

TEST_F (LoopSpaceDisplayTest, NewTrackGlidesInFromTheCorner)
{
    // Lets the first pad settle, so that what follows is only the new pad's movement.
    step (60);
    addTrack();
    ASSERT_EQ (display->getNumPads(), 2);
    EXPECT_EQ (display->getPad (1)->getPlayer(), processor().getTrack (1));
    EXPECT_EQ (display->getPosition (1), juce::Point<float>());

    // opposite the selected pad: (250, 122 - 122 x 366 / 500)
    const juce::Point<float> target (250.0f, 122.0f - 122.0f * 366.0f / 500.0f);
    step (1);
    // The first step covers a tenth of the way from the corner: 25 px across and about 3.3 px
    // down.
    EXPECT_NEAR (display->getPosition (1).x, 0.1f * target.x, 0.01f);
    EXPECT_NEAR (display->getPosition (1).y, 0.1f * target.y, 0.01f);
    // At a tenth of the remaining way per step, 101 steps leave 250 x 0.9^101, about 0.006 px,
    // which is within the tolerance of 0.01.
    step (100);
    EXPECT_NEAR (display->getPosition (1).x, target.x, 0.01f);
    EXPECT_NEAR (display->getPosition (1).y, target.y, 0.01f);
    EXPECT_NEAR (display->getPad (0)->getBounds().getCentreY(), 211, 1) << "the selected one stays in front";
}

TEST_F (LoopSpaceDisplayTest, WithoutSelectionOnlyTheButtonsMove)
{
    processor().getSelectedLoop()->setHost (nullptr);
    // Bounds no layout would choose, so any movement of the pad would show.
    display->getPad (0)->setBounds (1, 2, 3, 4);
    display->setSize (400, 300);
    step (5);
    EXPECT_EQ (display->getPad (0)->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (display->getPreviousButton().getBounds(), juce::Rectangle<int> (0, 240, 30, 20));
}

TEST_F (LoopSpaceDisplayTest, PressFocusesThePadsTrack)
{
    addTrack();
    auto& second = *display->getPad (1);
    second.setSize (50, 50);
    second.mouseDown (mouseEvent (second, { 25.0f, 25.0f }));
    // The selection may follow on a later message turn, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE (pumpUntil ([&] { return processor().getSelectedLoop()->getHost() == &driver->track (1).getSampleHost(); }));
}

TEST_F (LoopSpaceDisplayTest, EmptyClipDrawsABlackDisc)
{
    auto& pad = *display->getPad (0);
    pad.setSize (100, 100);
    const auto image = render (pad);
    EXPECT_TRUE (colourAt (image, 50, 50, juce::Colours::black));
    // These points lie 20 px from the centre and must be fully transparent, so the disc of an
    // empty clip is smaller than that in a 100-px pad.
    for (const auto& [x, y] : { std::pair { 70, 50 }, std::pair { 30, 50 }, std::pair { 50, 70 }, std::pair { 50, 30 } })
        EXPECT_TRUE (colourAt (image, x, y, juce::Colour(), 0)) << x << ", " << y;
}

TEST_F (LoopSpaceDisplayTest, RemovedTrackLeavesAnEmptyPadUntilTheChangeArrives)
{
    addTrack();
    // Two seconds of a ramp that repeats every 100 samples. With a filled, playing clip, the blank
    // pad further down can only come from the removal, not from an empty clip.
    LooperDriver::fillClip (driver->track (1), 2 * 44100, [] (int, int s) { return (s % 100) / 100.0f; });
    driver->track (1).setLooping (true);
    driver->track (1).launchAt (0, 1.0f);
    step (60);

    processor().removeTrack (1);
    ASSERT_EQ (display->getNumPads(), 2);
    // A step and a full render run while the display still has a pad for the removed track; the
    // pad must report no player and draw nothing.
    step (1);
    render (*display);
    EXPECT_EQ (display->getPad (1)->getPlayer(), nullptr);
    EXPECT_TRUE (isFullyTransparent (render (*display->getPad (1))));

    processor().sendChangeMessage();
    // Change messages are delivered asynchronously, so the pad count drops only once the message
    // loop has run.
    EXPECT_TRUE (pumpUntil ([&] { return display->getNumPads() == processor().getNumTracks(); }));
    EXPECT_EQ (display->getPad (0)->getPlayer(), &driver->track (0));
}
