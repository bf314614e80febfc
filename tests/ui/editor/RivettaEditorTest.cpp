/*
 * Checks the main editor screen: its layout, the pads that mirror the track list, the widgets it
 * lends to the frame's top bar, and whether a user can reach an effect's controls. The processor
 * holds the tracks, and the screen builds its pads from them and compares again when a change
 * message arrives. Tests call that handler directly after altering the tracks. The last test adds
 * a plugin, waits for its row to appear, then scrolls to its controls and tests them for hits.
 * Screens and editors must go before the driver that owns their processor.
 */
#include "ui/editor/Rivetta_Editor.h"

#include "effects/BuiltInCatalogue.h"
#include "fxchain/EffectsHost.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "support/LooperDriver.h"
#include "support/RenderTestSupport.h"
#include "platform/DisplayGuard.h"
#include "ui/chain/EffectRowUI.h"
#include "ui/chain/PluginWindow.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/LoopSpaceDisplay.h"
#include "ui/editor/PadDetailsRow.h"
#include "ui/editor/RivettaControlPanel.h"
#include "ui/editor/SamplerPad.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"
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
        // The screen points into the driver's processor and has to go first. The driver is the
        // later member, so the destructors alone would take them down the other way round.
        screen.reset();
        driver.reset();
    }

    RivettaProcessor& processor() { return *driver->processor; }

    void addTracks (int count)
    {
        // The count is read again on each pass, so a new track goes to the end and the existing
        // ones keep their indices. A screen that already exists is not told here; the test does
        // that.
        for (int i = 0; i < count; ++i)
            processor().insertTrack (processor().getNumTracks(), processor().createTrack());
    }

    juce::Array<SamplePlayer*> padTracks() const
    {
        // Lists the players in pad order, so one comparison checks both which tracks are shown and
        // where.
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
    // With the track the processor already has, this makes the three that the pads are checked
    // against.
    addTracks (2);
    screen = std::make_unique<Rivetta_Editor> (&processor());

    EXPECT_EQ (screen->getName(), "Container");
    // The height is split into whole thirds of 550 / 3 = 183 pixels. Two of them, 366, go to the
    // carousel and the control panel and one to the details row, which ends at 549 and leaves a
    // row of pixels over. Across, the carousel takes 500 of the 750.
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 750, 550));
    EXPECT_EQ (screen->getLoopDisplay().getBounds(), juce::Rectangle<int> (0, 0, 500, 366));
    EXPECT_EQ (screen->getControlPanel().getBounds(), juce::Rectangle<int> (500, 0, 250, 366));
    EXPECT_EQ (screen->getPadDetails().getBounds(), juce::Rectangle<int> (0, 366, 750, 183));
    EXPECT_EQ (screen->getPadDetails().getHost(), processor().getSelectedLoop()->getHost());

    ASSERT_EQ (screen->getPads().size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* pad = screen->getPads()[i];
        // The pads stand side by side, 30 pixels apart, from x 4. They end at y 362, 4 pixels
        // above the carousel's lower edge, and therefore overlap it and need the higher child
        // index to be seen.
        EXPECT_EQ (pad->getBounds(), juce::Rectangle<int> (4 + 30 * i, 332, 30, 30)) << i;
        EXPECT_EQ (pad->getPlayer(), processor().getTrack (i));
        // in front of the carousel
        EXPECT_GT (screen->getIndexOfChildComponent (pad), screen->getIndexOfChildComponent (&screen->getLoopDisplay()));
    }

    // The top-bar widgets belong to the screen but are not its children.
    const auto widgets = screen->getFrameComponents();
    ASSERT_EQ (widgets.size(), 5);
    // All five still lie at the origin, because just their sizes are set here; the frame gives
    // them their places when it takes them in.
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
    // This pointer turns null when the component is deleted, so it tells a deleted pad from one
    // merely dropped from the list. The raw pointer must not be used after that.
    juce::Component::SafePointer<SamplerPad> watchLast (lastPad);

    // Removing the middle track deletes the last pad and re-points the others.
    processor().removeTrack (1);
    screen->changeListenerCallback (&processor());
    EXPECT_EQ (watchLast, nullptr);
    EXPECT_EQ (padTracks(), (juce::Array<SamplePlayer*> { first, third }));

    // An unchanged count re-points nothing but lays out again.
    screen->getPads()[0]->setPlayer (third);
    // Two faults are planted, a wrong player on the first pad and wrong bounds on the second. With
    // two pads for two tracks the message leaves the player as it is but puts the bounds back, at
    // x 4 + 30 = 34.
    screen->getPads()[1]->setBounds (0, 0, 5, 5);
    screen->changeListenerCallback (processor().getSelectedLoop());
    EXPECT_EQ (padTracks(), (juce::Array<SamplePlayer*> { third, third }));
    EXPECT_EQ (screen->getPads()[1]->getBounds(), juce::Rectangle<int> (34, 332, 30, 30));

    // New tracks get pads at the end and every pad shows the track at its index.
    addTracks (2);
    // The count has changed from two to four, so all pads are pointed anew. That also brings the
    // first one, left on the third track above, back to the track at index 0.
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
    // A JUCE processor takes its wrapper type from this setting while it is being constructed,
    // which is why the driver is built again. The setting is put back right after, so that
    // processors made later do not inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    driver = std::make_unique<LooperDriver>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // createEditor hands the editor to its caller. As a local it is destroyed at the end of the
    // test, before TearDown deletes the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor().createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* content = dynamic_cast<Rivetta_Editor*> (frame->getContent());
    ASSERT_NE (content, nullptr);

    // The frame adds 8 pixels to the width and 34 to the height of the 750 by 550 screen.
    EXPECT_EQ (frame->getWidth(), 758);
    EXPECT_EQ (frame->getHeight(), 584);
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId), juce::Colour (0xff202040));
    EXPECT_TRUE (frame->getLayout().getMetronome().isVisible());

    // The widgets keep the sizes they have on their own and are lined up without gaps: 205 + 20 =
    // 225, then 230, 255 and 260.
    const juce::Rectangle<int> expected[] = { { 205, 5, 20, 20 }, { 225, 5, 5, 20 }, { 230, 5, 25, 20 }, { 255, 5, 5, 20 }, { 260, 5, 5, 20 } };
    const auto widgets = content->getFrameComponents();
    ASSERT_EQ (widgets.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (widgets[i]->getBounds(), expected[i]) << i;
        // The screen still owns the widgets, but their parent is now the frame's layout.
        EXPECT_EQ (widgets[i]->getParentComponent(), &frame->getLayout()) << i;
        EXPECT_TRUE (widgets[i]->isVisible()) << i;
    }
}

namespace
{
// Scrolls the viewports around the control as a user drags their scroll bars, innermost first, until
// the control lies inside each one's view; fails when that takes a bar the viewport does not show.
testing::AssertionResult scrollIntoView (juce::Component& control)
{
    // Going up from the control gives the innermost viewport first. An outer one is measured after
    // the inner has scrolled, so it sees where the control has ended up.
    for (auto* p = control.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        auto* view = dynamic_cast<juce::Viewport*> (p);
        if (view == nullptr || view->getViewedComponent() == nullptr)
            continue;

        // Measured in the viewed component's own coordinates, the same ones the view area uses, so
        // scrolling this viewport moves the view area and not this rectangle.
        const auto area = view->getViewedComponent()->getLocalArea (&control, control.getLocalBounds());

        for (bool across : { true, false })
        {
            const auto viewArea = view->getViewArea();
            const auto start = across ? area.getX() : area.getY(), end = across ? area.getRight() : area.getBottom();
            const auto shownFrom = across ? viewArea.getX() : viewArea.getY();
            const auto shownTo = across ? viewArea.getRight() : viewArea.getBottom();

            if (start >= shownFrom && end <= shownTo)
                continue;

            auto& bar = across ? view->getHorizontalScrollBar() : view->getVerticalScrollBar();
            if (! bar.isVisible())
                return testing::AssertionFailure() << "out of the view of " << view->getName() << " " << viewArea.toString()
                                                   << " at " << area.toString() << ", with no bar to scroll it";
            // Scrolls just as far as needed. With 0 to 100 shown and a control from 120 to 150,
            // the start becomes 150 - 100 = 50 and the control ends at the lower edge. A control
            // before the view is brought to its beginning.
            bar.setCurrentRangeStart (end > shownTo ? end - (shownTo - shownFrom) : start);
            bar.handleUpdateNowIfNeeded(); // the bar tells its viewport asynchronously
        }
    }

    return testing::AssertionSuccess();
}

// Drawn whole (no ancestor cuts it off) and a press at its centre reaches it.
testing::AssertionResult reachable (juce::Component& control, juce::Component& screen)
{
    // The control's own area is tested against each ancestor up to and including the screen,
    // because fitting into its direct parent does not stop one further out from cutting it off.
    // Running out of parents first means that it is not on this screen.
    for (auto* c = &control; c != &screen; c = c->getParentComponent())
    {
        if (c == nullptr)
            return testing::AssertionFailure() << "not on the screen";
        if (! c->isVisible())
            return testing::AssertionFailure() << c->getName() << " is hidden";

        if (auto* parent = c->getParentComponent())
            if (! parent->getLocalBounds().contains (parent->getLocalArea (&control, control.getLocalBounds())))
                return testing::AssertionFailure() << "cut off by " << parent->getName() << " " << parent->getLocalBounds().toString()
                                                   << " at " << parent->getLocalArea (&control, control.getLocalBounds()).toString();
    }

    const auto centre = screen.getLocalArea (&control, control.getLocalBounds()).getCentre();
    auto* hit = screen.getComponentAt (centre);
    // The hit test returns the innermost component at the point, so a part inside the control
    // counts as the control. With nothing there, hit is null and the test fails too.
    if (hit != &control && ! control.isParentOf (hit))
        return testing::AssertionFailure() << "a press at its centre reaches " << (hit != nullptr ? hit->getName() : juce::String ("nothing"));

    return testing::AssertionSuccess();
}

// The controls a user works inside a component: sliders, buttons and combo boxes, not their parts.
void collectControls (juce::Component& c, juce::Array<juce::Component*>& found)
{
    for (auto* child : c.getChildren())
    {
        // A hidden child is passed over with everything inside it, since a user cannot reach that
        // either.
        if (! child->isVisible())
            continue;

        // A control that is found is not searched further, which keeps a slider's text box or a
        // combo box's label off the list. Other components are treated as containers and searched.
        if (dynamic_cast<QM_Slider*> (child) != nullptr || dynamic_cast<QM_Button*> (child) != nullptr
            || dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
            || dynamic_cast<juce::Slider*> (child) != nullptr)
            found.add (child);
        else
            collectControls (*child, found);
    }
}
} // namespace

TEST_F (RivettaEditorTest, EveryControlOfADelayInTheFirstSlotCanBeBroughtIntoViewAndItsWindowOpens)
{
    screen = std::make_unique<Rivetta_Editor> (&processor());
    // JUCE finds no component at a point while the one asked is hidden, so the hit tests below
    // need the screen itself to be visible.
    screen->setVisible (true);
    auto& host = *processor().getTrack (0)->getEffectsHost();

    juce::KnownPluginList builtIns;
    addBuiltInEffectTypes (builtIns);
    for (const auto& type : builtIns.getTypes())
        if (type.name == "Delay")
            host.addPlugin (std::make_unique<juce::PluginDescription> (type));

    const auto& boxes = screen->getPadDetails().getChainRow().getRows();
    EffectRowUI* row = nullptr;
    ASSERT_TRUE (pumpUntil ([&] {
        // The first three rows are the mixing and transport holders and the controls container, so
        // the first slot's row is the fourth. It is looked up afresh on each try, as the row and
        // its editor appear only after the plugin has loaded.
        row = boxes.size() > 3 ? dynamic_cast<EffectRowUI*> (boxes[3]) : nullptr;
        return row != nullptr && row->getEditor() != nullptr;
    }));
    auto* delay = host.getPluginInSlot (0);
    ASSERT_NE (delay, nullptr);
    ASSERT_EQ (delay->getName(), "Delay");
    pumpMessages (20);

    juce::Array<juce::Component*> controls;
    collectControls (*row->getEditor(), controls);
    // the delay's editor shows every parameter but its enable switch and its two offsets
    ASSERT_GE (controls.size(), delay->getParameters().size() - 3);
    // These six belong to the row and lie outside the editor that was searched, so they are added
    // by hand.
    for (auto* own : std::initializer_list<juce::Component*> { &row->getLoadButton(), &row->getViewButton(), &row->getAutomationButton(),
                                                               &row->getSaveButton(), &row->getBrowseButton(), &row->getPresets() })
        controls.add (own);

    for (auto* control : controls)
    {
        SCOPED_TRACE (control->getName());
        // "Dry" and "Wet" are faders taller than the whole room the row gives its editor
        if (control->getHeight() > row->getHeight())
            continue;
        EXPECT_TRUE (scrollIntoView (*control));
        EXPECT_TRUE (reachable (*control, *screen));
    }

    // Placed after the checks that need no window, so those run on a machine without a display as
    // well.
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "the effect's window needs a display (run under xvfb-run)";

    auto& window = row->getViewButton();
    // The loop went on to other controls after this button and may have scrolled it out of view,
    // so it is brought back first.
    ASSERT_TRUE (scrollIntoView (window));
    ASSERT_TRUE (reachable (window, *screen));
    window.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return PluginWindow::getNumWindowsFor (delay) == 1; }));
    // The window shows a plugin of this processor, so it is closed while both still exist, before
    // TearDown.
    PluginWindow::closeAllWindows();
}
