// The automation list and editor: layout, proxies, the add menu, adding, selecting and deleting rows,
// rebinding to the selected oscillator, and refreshing from the processor without restarting oscillators.
#include "ui/toolkit/AutomationControl.h"

#include "framework/ParameterAutomator.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/MouseTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;

// Drags across a slider from one end to the other through its own handlers.
void dragAcross (QM_Slider& slider)
{
    // The longer side decides the direction of travel. Both ends lie one pixel inside the bounds,
    // and a vertical slider is dragged from bottom to top, a horizontal one from left to right.
    const auto b = slider.getLocalBounds().toFloat();
    const auto vertical = b.getHeight() > b.getWidth();
    const juce::Point<float> from = vertical ? juce::Point<float> (b.getCentreX(), b.getBottom() - 1.0f) : juce::Point<float> (1.0f, b.getCentreY());
    const juce::Point<float> to = vertical ? juce::Point<float> (b.getCentreX(), 1.0f) : juce::Point<float> (b.getRight() - 1.0f, b.getCentreY());
    slider.mouseDown (mouseEvent (slider, from));
    // The third argument is where the press happened, which the drag and the release must both
    // share with the mouseDown.
    slider.mouseDrag (mouseEvent (slider, to, from));
    slider.mouseUp (mouseEvent (slider, to, from));
}

// A snapshot of an oscillator's four settings. It holds plain numbers and not pointers, so it
// stays as it was while the oscillator moves on.
struct AutomatorValues
{
    // The four value objects are dereferenced unchecked, so the automator must have them all.
    explicit AutomatorValues (ParameterAutomator& a)
        : depth (a.getDepth()->getValue()), rate (a.getRate()->getValue()), skew (a.getSkew()->getValue()), phase (a.getPhase()->getValue())
    {
    }

    // Compares exactly, without a tolerance, because even the smallest movement has to count as a
    // change.
    bool operator== (const AutomatorValues& o) const { return depth == o.depth && rate == o.rate && skew == o.skew && phase == o.phase; }

    float depth, rate, skew, phase;
};

// Four parameters in two groups ("Filter": 0-1, "Delay": 2-3) and one outside any group.
struct GroupedProcessor : public TestProcessor
{
    GroupedProcessor() : TestProcessor (5, "Grouped")
    {
        // Both ends of a section are inclusive, so 0 to 1 covers two parameters and the fifth,
        // index 4, is left without a label.
        getSectionLabels().add (0, 1, "Filter");
        getSectionLabels().add (2, 3, "Delay");
    }
};
} // namespace

class AutomationViewsTest : public ProcessorTest
{
protected:
    // Runs after the fixture's members are built but before the test body, so the style sheet is
    // there by the time a test creates its views.
    void SetUp() override { StyleSheet::getOrCreate(); }

    // A member of the fixture, so it outlives the views in the test bodies, which keep a pointer
    // to it.
    GroupedProcessor processor;
};

TEST_F (AutomationViewsTest, TheEditorLaysOutItsPartsAndConfiguresItsProxies)
{
    AutomationControl control;
    EXPECT_EQ (control.getName(), "Automation");
    EXPECT_EQ (control.getTooltip(), "Automation Control\nAutomate this parameter");
    EXPECT_TRUE (control.drawFrame);
    ASSERT_EQ (control.getBounds(), Box (0, 0, 620, 320));

    // The boxes follow from each other at 620 x 320. The range strip ends at 4 + 13 = 17, where
    // the graph starts; the graph ends at 4 + 192 = 196, where the freq strip starts; 196 + 13 + 4
    // = 213 is the top of the base slider, and 213 + 52 = 265 that of the lowest row. Skew and
    // phase share the base slider's width: 2 x 151 = 302.
    const std::pair<juce::Component*, Box> layout[] = {
        // a slider is at least 14 high: the freq strip below the graph is given 13
        { &control.getGraph(), { 17, 4, 288, 192 } },
        { &control.getFreqSlider(), { 17, 196, 288, 14 } },
        { &control.getRangeSlider(), { 4, 4, 13, 192 } },
        { &control.getBaseSlider(), { 4, 213, 302, 52 } },
        { &control.getSkewSlider(), { 4, 265, 151, 52 } },
        { &control.getPhaseSlider(), { 155, 265, 151, 52 } },
        { &control.getList(), { 309, 4, 303, 312 } },
    };
    for (const auto& [part, box] : layout)
    {
        EXPECT_EQ (part->getBounds(), box) << part->getName();
        EXPECT_TRUE (part->isVisible()) << part->getName();
        EXPECT_EQ (part->getParentComponent(), &control);
    }
    EXPECT_TRUE (control.getGraph().getSelector().isVisible());

    // too tall: the height shrinks to 0.66 of the width first
    control.setSize (400, 400);
    // 400 x 0.66 = 264, and the list keeps 4 pixels free above and below: 264 - 8 = 256.
    EXPECT_EQ (control.getHeight(), 264);
    EXPECT_EQ (control.getList().getBounds(), Box (199, 4, 193, 256));

    // 67 wide leaves everything where it was; 68 lays out again
    const auto graphBefore = control.getGraph().getBounds();
    // The height of 40 is below 0.66 x 67 = 44.2, so it is not shrunk and the width alone decides
    // whether the parts are laid out.
    control.setSize (67, 40);
    EXPECT_EQ (control.getGraph().getBounds(), graphBefore);
    control.setSize (68, 40);
    EXPECT_NE (control.getGraph().getBounds(), graphBefore);

    struct Proxy
    {
        // A reference to the control's own parameter, so the table checks the live proxies.
        MidiParam& param;
        const char* name;
        float start, end;
        juce::String units;
    };
    const Proxy proxies[] = {
        { control.getRangeParam(), "Spectrum", 0.0f, 100.0f, "" },
        { control.getSkewParam(), "Skew", -100.0f, 100.0f, "%" },
        { control.getPhaseParam(), "Phase", -180.0f, 180.0f, juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")) },
        { control.getBaseParam(), "Base", 0.0f, 1.0f, "" },
    };
    for (const auto& p : proxies)
    {
        // The outer range is the widest the parameter can take, given here in its own units and
        // not from 0 to 1.
        const auto& plain = p.param.getValueObject()->getModeRanges (ParameterValueObject::Plain).outerRange;
        EXPECT_EQ (p.param.getName (10), p.name);
        EXPECT_FLOAT_EQ (plain.start, p.start) << p.name;
        EXPECT_FLOAT_EQ (plain.end, p.end) << p.name;
        // Units are compared only for the entries that give some.
        if (p.units.isNotEmpty())
        {
            EXPECT_EQ (p.param.getUnits(), p.units) << p.name;
        }
    }
    EXPECT_EQ ((juce::uint32) control.getRangeParam().getValueObject()->getDisplayStyle(), 0xff0000ffu);

    // The rate has two scales at once, Hz and beats, and the mode decides which one is in use.
    auto* freq = control.getFreqParam().getValueObject();
    EXPECT_EQ (control.getFreqParam().getName (10), "Freq");
    EXPECT_FLOAT_EQ (freq->getModeRanges (ParameterValueObject::Plain).outerRange.start, 0.1f);
    EXPECT_FLOAT_EQ (freq->getModeRanges (ParameterValueObject::Plain).outerRange.end, 10.0f);
    EXPECT_EQ (freq->getModeRanges (ParameterValueObject::Plain).units, "Hz");
    // The current range must equal the outer one, so the slider starts out over its full span.
    for (const auto& beat : { freq->getModeRanges (ParameterValueObject::Beat).outerRange, freq->getModeRanges (ParameterValueObject::Beat).currentRange })
    {
        EXPECT_FLOAT_EQ (beat.start, 1.0f / 64.0f);
        EXPECT_FLOAT_EQ (beat.end, 4.0f);
        // By JUCE's skew formula this places 0.5 in the middle of the travel: (0.5 - 1/64) / (4 -
        // 1/64) is about 0.1216, and 0.1216 to the power of 0.32893 is about 0.5.
        EXPECT_NEAR (beat.skew, 0.32893f, 1e-4f);
    }
    EXPECT_EQ (freq->getBeatType(), 5);
    EXPECT_TRUE (freq->isBeatMode());
    // The units follow the mode in use: beat mode is on, so "meas" is reported although the plain
    // range has "Hz".
    EXPECT_EQ (freq->getUnits(), "meas");

    // the skew and phase sliders reset to 0
    EXPECT_NEAR (control.getSkewParam().getDefaultValue(), 0.5f, 1e-6f);
    // Defaults are stored from 0 to 1, and the middle of a symmetric range is zero: -180 + 0.5 x
    // 360 = 0, and likewise -100 + 0.5 x 200 = 0 for the skew.
    EXPECT_NEAR (control.getPhaseParam().getDefaultValue(), 0.5f, 1e-6f);
}

TEST_F (AutomationViewsTest, TheFrameIsDrawnUnlessAWindowDrawsIt)
{
    AutomationControl control;
    const auto framed = render (control);
    control.drawFrame = false;
    const auto bare = render (control);

    // The parts start at y = 4, so in the top three pixel rows nothing but the frame can make a
    // difference.
    EXPECT_TRUE (rendersDiffer (framed, bare, { 0, 0, 620, 3 })) << "the frame's top edge";
    // The clipped image shares the pixels of the whole one, so a copy gives the check an image
    // that holds just the strip. Full transparency also shows that the control fills no background
    // of its own.
    EXPECT_TRUE (isFullyTransparent (bare.getClippedImage ({ 0, 0, 620, 3 }).createCopy()));
}

TEST_F (AutomationViewsTest, WithNothingSelectedTheSlidersMoveOnlyTheProxies)
{
    AutomationControl control;
    control.setProcessor (&processor);
    ASSERT_EQ (control.getList().getSelectedAutomator(), nullptr);
    ASSERT_EQ (control.getProcessor(), &processor);

    // Showing the processor has given this parameter an oscillator, so the pointer can be
    // dereferenced here.
    auto& first = *processor.getParam (0)->getAutomator();
    EXPECT_FALSE (first.isRunning()) << "refreshing creates an idle oscillator";
    const AutomatorValues before (first);

    for (auto* slider : { &control.getRangeSlider(), &control.getFreqSlider(), &control.getSkewSlider(), &control.getPhaseSlider() })
    {
        const auto proxyBefore = slider->getMidiParam()->getValueInUnits();
        dragAcross (*slider);
        // The proxy must have moved, or the unchanged oscillator below would prove nothing.
        EXPECT_NE (slider->getMidiParam()->getValueInUnits(), proxyBefore) << slider->getName();
    }
    EXPECT_TRUE (AutomatorValues (first) == before);

    // an oscillator selected in another processor's list is no longer moved once the editor shows this one
    GroupedProcessor other;
    control.setProcessor (&other);
    // Menu ids are the parameter index plus one, so 1 adds, starts and selects parameter 0.
    control.getList().handleAddMenuResult (1);
    auto& otherFirst = *other.getParam (0)->getAutomator();
    ASSERT_EQ (control.getList().getSelectedAutomator(), &otherFirst);
    // Switching back must undo the binding to the other oscillator. It also means the control no
    // longer shows "other" when that is destroyed, which happens before the control because it was
    // declared later.
    control.setProcessor (&processor);
    EXPECT_EQ (control.getList().getSelectedAutomator(), nullptr);
    // With nothing selected the base slider falls back to the editor's own proxy.
    EXPECT_EQ (control.getBoundBaseParam(), &control.getBaseParam());
    EXPECT_EQ (control.getBaseSlider().getMidiParam(), &control.getBaseParam());

    const AutomatorValues otherBefore (otherFirst);
    for (auto* slider : { &control.getRangeSlider(), &control.getFreqSlider(), &control.getSkewSlider(), &control.getPhaseSlider() })
        dragAcross (*slider);
    // Repeats the drags that would have moved the old oscillator if a slider were still bound to
    // it.
    EXPECT_TRUE (AutomatorValues (otherFirst) == otherBefore);
    EXPECT_EQ (control.getGraph().getSource(), nullptr);
}

TEST_F (AutomationViewsTest, TheAddMenuGroupsParametersByLabelAndTintsEachGroup)
{
    AutomationList list;
    list.setProcessor (&processor);
    // Builds the menu without opening it, so its items can be read without a window.
    const auto menu = list.createAddMenu();

    juce::StringArray headers;
    juce::Array<int> ids;
    juce::Array<juce::Colour> colours;
    // The iterator does not enter submenus unless told to, so the headers and items found here lie
    // on one level.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            headers.add (item.text);
        else
        {
            ids.add (item.itemID);
            colours.add (item.colour);
            // An item leads back to its parameter by id minus one. Ids start at 1 because JUCE
            // returns 0 for a dismissed menu.
            EXPECT_EQ (item.text, processor.getParam (item.itemID - 1)->getName (10));
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
        }
    }

    // There are two headers for five items, as the parameter outside any group gets none.
    EXPECT_EQ (headers, juce::StringArray ({ "Filter", "Delay" }));
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 4, 5 }));

    // The tints start from the text colour at half saturation, and the hue turns by 0.1 per group:
    // 0.1 for "Filter" and 0.2 for "Delay".
    const auto text = list.findColour (StyleSheet::textColourId).withSaturation (0.5f);
    EXPECT_EQ (colours[0], text.withRotatedHue (0.1f));
    EXPECT_EQ (colours[1], colours[0]);
    EXPECT_EQ (colours[2], text.withRotatedHue (0.2f));
    EXPECT_EQ (colours[4], juce::Colour()) << "outside any group: a plain item";
}

TEST_F (AutomationViewsTest, AddingSelectingAndDeletingRowsDrivesTheOscillators)
{
    AutomationControl control;
    auto& list = control.getList();
    control.setProcessor (&processor);
    const auto rowHeight = list.getRowHeight();
    const auto w = list.getWidth(), h = list.getHeight();

    // empty: the hint in the middle and the "+" just above the centre
    EXPECT_EQ (list.getNumRows(), 0);
    // The button is 15 x 15. In a list of 303 x 312 its corner is at 151 - 7 = 144 and 156 - 23 =
    // 133, so it ends 8 pixels above the middle and leaves the hint free.
    EXPECT_EQ (list.getAddButton().getBounds(), Box (w / 2 - 7, h / 2 - 23, 15, 15));
    const auto empty = render (list);
    {
        // the hint is drawn in the text colour on a dark scheme: without it the ink goes
        ASSERT_LT (list.findColour (StyleSheet::seedTintColourId).getBrightness(), 0.5f);
        // Hidden during the comparison, so that the two images can differ by the hint alone.
        list.getAddButton().setVisible (false);
        const auto withHint = render (list);
        // A fully transparent text colour makes the hint disappear without changing the list.
        // Removing the override afterwards brings back the colour from the style sheet.
        list.setColour (StyleSheet::textColourId, juce::Colour (0x00000000));
        const auto hintless = render (list);
        list.removeColour (StyleSheet::textColourId);
        list.getAddButton().setVisible (true);
        EXPECT_TRUE (rendersDiffer (withHint, hintless, { 5, h / 2 - 8, w - 10, 16 })) << "the hint's ink";
        EXPECT_TRUE (rendersEqual (withHint, hintless, { 20, h / 2 + 20, w - 40, h / 2 - 40 })) << "nothing below it";
    }

    // choosing "Param 2" adds, starts, selects and binds it
    list.handleAddMenuResult (3);
    // The id 3 stands for index 2, which is why the row is called "Param 2".
    auto* param = processor.getParam (2);
    auto* automator = param->getAutomator();
    ASSERT_NE (automator, nullptr);
    EXPECT_TRUE (automator->isRunning());
    EXPECT_EQ (list.getNames(), juce::StringArray ({ "Param 2" }));
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_TRUE (list.isRowSelected (0));
    // The row is selected at once, but the editor follows through the message loop, so its
    // bindings are checked after pumping.
    pumpMessages (20);
    ASSERT_EQ (list.getSelectedAutomator(), automator);
    EXPECT_EQ (control.getBoundBaseParam(), param);
    EXPECT_EQ (control.getBaseSlider().getMidiParam(), param);
    EXPECT_EQ (control.getBaseSlider().getName(), "Param 2");
    // The graph reads the oscillator itself and not a copy, so it shows what is running.
    EXPECT_EQ (control.getGraph().getSource(), &automator->getOscillator());
    // With rows present the button sits at the right edge, 4 pixels below the last row: x = 303 -
    // 19 = 284, y = one row height + 4.
    EXPECT_EQ (list.getAddButton().getBounds(), Box (w - 19, rowHeight + 4, 15, 15));
    EXPECT_TRUE (rendersDiffer (empty, render (list), list.getLocalBounds()));

    // Pairs the sliders with the settings of the selected oscillator that they have to take over
    // from the proxies.
    const std::pair<QM_Slider*, ParameterValueObject*> bound[] = {
        { &control.getRangeSlider(), automator->getDepth() },
        { &control.getFreqSlider(), automator->getRate() },
        { &control.getSkewSlider(), automator->getSkew() },
        { &control.getPhaseSlider(), automator->getPhase() },
    };
    for (const auto& [slider, value] : bound)
    {
        // The slider must hold the very same value object: an equal copy would move without moving
        // the oscillator.
        EXPECT_EQ (slider->getMidiParam()->getValueObject(), value) << slider->getName();
        const auto before = value->getValue();
        dragAcross (*slider);
        EXPECT_NE (value->getValue(), before) << slider->getName() << " moves the oscillator";
    }

    // the wave chooser sets the oscillator's wave
    control.getGraph().getSelector().setSelectedIndex (WaveOscillator::square);
    // The choice reaches the oscillator through a message.
    pumpMessages (20);
    EXPECT_EQ (automator->getOscillator().getWaveType(), (int) WaveOscillator::square);

    // choosing it again adds no row; a second parameter gets the next row
    list.handleAddMenuResult (3);
    EXPECT_EQ (list.getNumRows(), 1);
    list.handleAddMenuResult (1);
    // Rows stand in the order they were added, not in the order of the parameters.
    EXPECT_EQ (list.getNames(), juce::StringArray ({ "Param 2", "Param 0" }));
    EXPECT_EQ (list.getAddButton().getBounds(), Box (w - 19, 2 * rowHeight + 4, 15, 15));
    EXPECT_EQ (list.getSelectedRow(), 1);
    pumpMessages (20);
    EXPECT_EQ (list.getSelectedAutomator(), processor.getParam (0)->getAutomator());

    // Delete on no row does nothing; on a row it stops the oscillator and leaves nothing selected
    list.deleteKeyPressed (-1);
    EXPECT_EQ (list.getNumRows(), 2);
    // Row 0 goes although row 1 is the selected one. The selection is cleared and does not move
    // along with "Param 0", whose oscillator keeps running.
    list.deleteKeyPressed (0);
    // Deleting a row stops the oscillator but does not destroy it, so the pointer taken earlier is
    // still good.
    EXPECT_FALSE (automator->isRunning());
    EXPECT_EQ (list.getNames(), juce::StringArray ({ "Param 0" }));
    EXPECT_EQ (list.getSelectedRow(), -1);
    EXPECT_TRUE (processor.getParam (0)->getAutomator()->isRunning());

    // a click selects a row and binds its oscillator
    list.listBoxItemClicked (0, mouseEvent (list, { 20.0f, 5.0f }));
    pumpMessages (20);
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_EQ (control.getBoundBaseParam(), processor.getParam (0));
}

TEST_F (AutomationViewsTest, ThePlusButtonOpensTheAddMenu)
{
    AutomationList list;
    list.setProcessor (&processor);
    list.setSize (300, 200);
    // Gives the list a window of its own, which toFront and the focus need. Declared after the
    // list, so it is gone before the list is.
    OnDesktop onDesktop (list);

    // An open menu closes itself at its first timer tick while no window of this process holds the focus,
    // as a click on the list's window would give it.
    list.toFront (true);
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }));

    // The call returns true if it closed a menu. False here means that none was left open, so the
    // modal component found below belongs to this click.
    ASSERT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    list.getAddButton().triggerClick();
    // the click and the menu's window each take a message turn, however long a loaded machine takes
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    pumpMessages (100); // past the menu's first timer ticks: it stays open
    // True means that the menu was still open until now. Dismissing it gives the result 0, which
    // adds nothing.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (50);
    EXPECT_EQ (list.getNumRows(), 0) << "dismissed: nothing added";
}

TEST_F (AutomationViewsTest, TheSelectedRowIsFilledDarkBehindItsName)
{
    AutomationList list;
    list.setProcessor (&processor);
    list.setSize (300, 200);
    list.handleAddMenuResult (1);
    list.handleAddMenuResult (2);
    // Adding the second parameter selected its row, so the first has to be selected again.
    list.selectRow (0);
    const auto h = list.getRowHeight();
    const auto image = render (list);

    // Halfway between the text and the accent colour, then darkened to a brightness of 0.2,
    // computed from the list's own colours so that it holds for any scheme.
    const auto fill = list.findColour (StyleSheet::textColourId).interpolatedWith (list.findColour (StyleSheet::accentColourId), 0.5f).withBrightness (0.2f);
    // At x = 200 the pixel lies to the right of the short name, where nothing but the fill is
    // drawn. A difference of 4 is allowed for rounding.
    EXPECT_TRUE (colourAt (image, 200, h / 2, fill, 4));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (200, h + h / 2), fill, 4)) << "the other row is not filled";
    // Ink is what differs from the fill, looked for in the part of the row where the name starts.
    EXPECT_TRUE (hasInk (image, { 10, 0, 60, h }, fill)) << "the name";
}

TEST_F (AutomationViewsTest, ParametersOfOneNameShareARowThatActsOnTheFirst)
{
    // Starts without parameters, so the three declared here have the indexes 0 to 2, and the first
    // two differ by index alone.
    TestProcessor twins (0, "Twins");
    twins.declareParam ("Cutoff");
    twins.declareParam ("Cutoff");
    twins.declareParam ("Depth");

    AutomationList list;
    list.setProcessor (&twins);
    // The id 2 means the second "Cutoff", index 1, and that is the one started. A row is known by
    // its name, though, so the row found and selected leads to index 0.
    list.handleAddMenuResult (2);
    EXPECT_EQ (list.getNames(), juce::StringArray ({ "Cutoff" }));
    EXPECT_EQ (list.getSelectedAutomator(), twins.getParam (0)->getAutomator()) << "the first of that name is selected";

    list.deleteKeyPressed (0);
    EXPECT_FALSE (twins.getParam (0)->getAutomator()->isRunning());
    EXPECT_TRUE (twins.getParam (1)->getAutomator()->isRunning()) << "the second keeps running";
    // The row is gone although the second oscillator still runs, as the list follows the first
    // parameter of a name.
    EXPECT_EQ (list.getNumRows(), 0);
}

TEST_F (AutomationViewsTest, ChangeMessagesOfTheProcessorLeaveRunningOscillatorsAlone)
{
    setUpProcessor (processor, hostHead);
    auto* running = processor.getParam (1)->getOrCreateAutomator();
    // Started before there is a list, so the list has to find the running oscillator when it is
    // given the processor.
    running->setActive (true);

    // half a second of blocks moves the oscillator on
    for (int i = 0; i < 43; ++i)
        running->tick (512, nullptr);
    // The 43 blocks of 512 make 22016 samples, half a second at 44.1 kHz. The values are taken
    // before the list exists, so that a restart by setProcessor would show up as well.
    const auto startTime = running->getLastStepTime();
    const auto phase = running->getOscillator().phase;
    // Without a phase that has moved, the comparison after the change messages could not tell a
    // restarted oscillator from an untouched one.
    ASSERT_NE (phase, 0.01f) << "the oscillator has moved";

    AutomationList list;
    list.setProcessor (&processor);
    EXPECT_EQ (list.getNames(), juce::StringArray ({ "Param 1" }));

    for (int i = 0; i < 10; ++i)
        processor.sendSynchronousChangeMessage();

    EXPECT_TRUE (running->isRunning());
    // Both values must match exactly: no block runs in between, so any difference would come from
    // the refresh.
    EXPECT_EQ (running->getLastStepTime(), startTime);
    EXPECT_EQ (running->getOscillator().phase, phase);
    EXPECT_EQ (list.getNames(), juce::StringArray ({ "Param 1" }));

    // an idle parameter gets an oscillator, which stays idle
    ASSERT_NE (processor.getParam (0)->getAutomator(), nullptr);
    EXPECT_FALSE (processor.getParam (0)->getAutomator()->isRunning());

    // a stop elsewhere drops the row at the next change message
    running->setActive (false);
    // Sent synchronously, so the list has been refreshed when the call returns and no pumping is
    // needed.
    processor.sendSynchronousChangeMessage();
    EXPECT_EQ (list.getNumRows(), 0);
}
