#include "ui/editor/Rivetta_Editor.h"

#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "support/LooperDriver.h"
#include "support/RenderTestSupport.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/LoopSpaceDisplay.h"
#include "ui/editor/PadDetailsRow.h"
#include "ui/editor/RivettaControlPanel.h"
#include "ui/editor/SamplerPad.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

class RivettaEditorTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        StyleSheet::getOrCreate();
        driver = std::make_unique<LooperDriver>();
    }

    void TearDown() override
    {
        screen.reset();
        driver.reset();
    }

    RivettaProcessor& processor() { return *driver->processor; }

    void addTracks (int count)
    {
        for (int i = 0; i < count; ++i)
            processor().insertTrack (processor().getNumTracks(), processor().createTrack());
    }

    juce::Array<SamplePlayer*> padTracks() const
    {
        juce::Array<SamplePlayer*> shown;
        for (auto* pad : screen->getPads())
            shown.add (pad->getPlayer());
        return shown;
    }

    std::unique_ptr<Rivetta_Editor> screen;
    std::unique_ptr<LooperDriver> driver;
};

TEST_F (RivettaEditorTest, LaysOutCarouselFrontPanelPadsAndDetailsRow)
{
    addTracks (2);
    screen = std::make_unique<Rivetta_Editor> (&processor());

    EXPECT_EQ (screen->getName(), "Container");
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 750, 550));
    EXPECT_EQ (screen->getLoopDisplay().getBounds(), juce::Rectangle<int> (0, 0, 500, 366));
    EXPECT_EQ (screen->getControlPanel().getBounds(), juce::Rectangle<int> (500, 0, 250, 366));
    EXPECT_EQ (screen->getPadDetails().getBounds(), juce::Rectangle<int> (0, 366, 750, 183));
    EXPECT_EQ (screen->getPadDetails().getHost(), processor().getSelectedLoop()->getHost());

    ASSERT_EQ (screen->getPads().size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* pad = screen->getPads()[i];
        EXPECT_EQ (pad->getBounds(), juce::Rectangle<int> (4 + 30 * i, 332, 30, 30)) << i;
        EXPECT_EQ (pad->getPlayer(), processor().getTrack (i));
        // in front of the carousel
        EXPECT_GT (screen->getIndexOfChildComponent (pad), screen->getIndexOfChildComponent (&screen->getLoopDisplay()));
    }

    // The top-bar widgets belong to the screen but are not its children.
    const auto widgets = screen->getFrameComponents();
    ASSERT_EQ (widgets.size(), 5);
    const juce::Rectangle<int> sizes[] = { { 20, 20 }, { 5, 20 }, { 25, 20 }, { 5, 20 }, { 5, 20 } };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (widgets[i]->getBounds(), sizes[i]) << i;
        EXPECT_EQ (widgets[i]->getParentComponent(), nullptr) << i;
    }
    EXPECT_EQ (screen->getInLabel().getText(), "in");
    EXPECT_EQ (screen->getOutLabel().getName(), "out");

    // Its last pixel row belongs to neither third and stays black.
    const auto image = render (*screen);
    EXPECT_TRUE (colourAt (image, 10, 549, juce::Colour (0xff000000)));
}

TEST_F (RivettaEditorTest, PadsFollowTheTrackListOnEveryChangeMessage)
{
    addTracks (2);
    screen = std::make_unique<Rivetta_Editor> (&processor());
    auto* first = processor().getTrack (0);
    auto* third = processor().getTrack (2);
    auto* lastPad = screen->getPads()[2];
    juce::Component::SafePointer<SamplerPad> watchLast (lastPad);

    // Removing the middle track deletes the last pad and re-points the others.
    processor().removeTrack (1);
    screen->changeListenerCallback (&processor());
    EXPECT_EQ (watchLast, nullptr);
    EXPECT_EQ (padTracks(), (juce::Array<SamplePlayer*> { first, third }));

    // An unchanged count re-points nothing but lays out again.
    screen->getPads()[0]->setPlayer (third);
    screen->getPads()[1]->setBounds (0, 0, 5, 5);
    screen->changeListenerCallback (processor().getSelectedLoop());
    EXPECT_EQ (padTracks(), (juce::Array<SamplePlayer*> { third, third }));
    EXPECT_EQ (screen->getPads()[1]->getBounds(), juce::Rectangle<int> (34, 332, 30, 30));

    // New tracks get pads at the end and every pad shows the track at its index.
    addTracks (2);
    screen->changeListenerCallback (&processor());
    ASSERT_EQ (screen->getPads().size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (screen->getPads()[i]->getPlayer(), processor().getTrack (i)) << i;
        EXPECT_EQ (screen->getPads()[i]->getBounds(), juce::Rectangle<int> (4 + 30 * i, 332, 30, 30)) << i;
    }
}

TEST_F (RivettaEditorTest, MainProcessorsEditorShowsTheTopBarWidgetsInItsOwnLook)
{
    // As the standalone program runs it: no enable and live buttons before the preset controls.
    driver.reset();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    driver = std::make_unique<LooperDriver>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor().createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* content = dynamic_cast<Rivetta_Editor*> (frame->getContent());
    ASSERT_NE (content, nullptr);

    EXPECT_EQ (frame->getWidth(), 758);
    EXPECT_EQ (frame->getHeight(), 584);
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId), juce::Colour (0xff202040));
    EXPECT_TRUE (frame->getLayout().getMetronome().isVisible());

    const juce::Rectangle<int> expected[] = { { 205, 5, 20, 20 }, { 225, 5, 5, 20 }, { 230, 5, 25, 20 }, { 255, 5, 5, 20 }, { 260, 5, 5, 20 } };
    const auto widgets = content->getFrameComponents();
    ASSERT_EQ (widgets.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (widgets[i]->getBounds(), expected[i]) << i;
        EXPECT_EQ (widgets[i]->getParentComponent(), &frame->getLayout()) << i;
        EXPECT_TRUE (widgets[i]->isVisible()) << i;
    }
}
