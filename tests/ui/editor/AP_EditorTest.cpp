// The editor window and its frame: top-bar geometry, scaling and sizes, the stored look, "Live", the
// renders of the version label and the dimming, and the preset buttons.
#include "ui/editor/AP_Editor.h"

#include "app/MySharedData.h"
#include "ui/library/LibraryWindows.h"
#include "platform/DisplayGuard.h"
#include "ui/editor/CPU_Monitor.h"
#include "ui/editor/PresetQuickLaunch.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/MouseTestSupport.h"
#include "support/PresetTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/ScreenTestSupport.h"

#include <thread>

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;

// The editor sizes itself around its content, so the content needs its size before it is handed
// over.
std::unique_ptr<juce::Component> sizedContent (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (w, h);
    return c;
}

// Content with a slider to press on.
struct SliderContent : public juce::Component
{
    SliderContent()
    {
        addAndMakeVisible (slider);
        setSize (400, 200);
        slider.setBounds (50, 50, 200, 40);
    }

    juce::Slider slider;
};

float brightnessAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness(); }
} // namespace

// Adds a style sheet and one effect processor to the preset fixture. The processor is a member, so
// it outlives the editors that tests make as locals.
class AP_EditorTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        StyleSheet::getOrCreate();
    }

    void TearDown() override
    {
        // Windows opened by a test have the effect as their owner, so they are closed while it
        // still exists.
        deleteOpenScreens();
        // The flag is shared beyond the fixture; left at 1, it would give the next test's editor a
        // debug button.
        EngineContext::getShared()->sharedFlag = 0;
        PresetTest::TearDown();
    }

    // An effect's editor (the processor is not an instrument and not the standalone program).
    std::unique_ptr<AP_Editor> editorFor (int contentWidth, int contentHeight)
    {
        return std::make_unique<AP_Editor> (sizedContent (contentWidth, contentHeight), effect);
    }

    // The name is also the key of the saved window size and part of the preset browser's title.
    TestProcessor effect { 2, "Reverb" };
};

TEST_F (AP_EditorTest, TheFrameLaysOutTheTopBarAroundAnEffectsContent)
{
    auto editor = editorFor (800, 500);
    auto& frame = editor->getLayout();

    // The frame adds 8 to the content's width, 4 on each side, and 34 to its height: 26 above and
    // 8 below.
    EXPECT_EQ (frame.getBounds(), Box (0, 0, 808, 534));
    EXPECT_EQ (frame.getContent()->getBounds(), Box (4, 26, 800, 500));

    // The left group is placed from the left edge, with 4-pixel gaps between its clusters: the
    // next button ends at 180 and save starts at 184. The menu and the CPU monitor are placed from
    // the right: 808 - 4 - 18 = 786, then 786 - 4 - 50 = 732.
    const std::pair<juce::Component*, Box> places[] = {
        { &frame.getEnableButton(), { 4, 4, 18, 18 } },
        { &frame.getLiveButton(), { 22, 4, 18, 18 } },
        { &frame.getPreviousPresetButton(), { 44, 4, 18, 18 } },
        { &frame.getPresetCombo(), { 62, 4, 100, 18 } },
        { &frame.getNextPresetButton(), { 162, 4, 18, 18 } },
        { &frame.getSaveButton(), { 184, 4, 18, 18 } },
        { &frame.getBrowseButton(), { 202, 4, 18, 18 } },
        { &frame.getFavouritesButton(), { 220, 4, 18, 18 } },
        { &frame.getMenuButton(), { 786, 4, 18, 18 } },
        { &frame.getCpuMonitor(), { 732, 4, 50, 18 } },
    };
    for (const auto& [widget, box] : places)
    {
        EXPECT_EQ (widget->getBounds(), box) << widget->getName();
        EXPECT_TRUE (widget->isVisible()) << widget->getName();
    }
    EXPECT_FALSE (frame.getMetronome().isVisible());
    EXPECT_FALSE (frame.getQuickLaunch().isVisible());
    // With the shared flag at 0 the debug button isn't added to the frame at all, unlike the
    // metronome, which is there but hidden.
    EXPECT_EQ (frame.getDebugButton().getParentComponent(), nullptr);

    // The first top-bar widget starts 25 pixels after browse, its height kept to 5..20.
    juce::Label tall, flat;
    tall.setSize (40, 30);
    flat.setSize (30, 2);
    // The labels are destroyed before the editor, and a JUCE component takes itself out of its
    // parent when it is destroyed.
    frame.addTopBarComponent (&tall);
    frame.addTopBarComponent (&flat);
    EXPECT_EQ (tall.getBounds(), Box (245, 5, 40, 20));
    // Widths are kept, so the second widget starts where the first ends, at 245 + 40 = 285.
    EXPECT_EQ (flat.getBounds(), Box (285, 5, 30, 5));

    // The toggle is set without a notification, so the click's own handling doesn't run and the
    // layout is asked for by hand.
    frame.getFavouritesButton().setToggleState (true, juce::dontSendNotification);
    frame.resized();
    EXPECT_EQ (frame.getBounds(), Box (0, 0, 808, 572));
    EXPECT_EQ (frame.getQuickLaunch().getBounds(), Box (4, 25, 800, 35));
    EXPECT_TRUE (frame.getQuickLaunch().isVisible());
    // The open strip moves the content down by 38, from 26 to 64, and the frame grows by the same
    // amount, from 534 to 572.
    EXPECT_EQ (frame.getContent()->getPosition(), juce::Point<int> (4, 64));
}

TEST_F (AP_EditorTest, MetronomeAndDebugButtonTakeTheirPlacesFromTheRight)
{
    struct Case
    {
        bool metronome, debug;
        Box metronomeBox, debugBox;
    };
    // Places are taken leftwards from the CPU monitor at 732. The metronome leaves a gap of 4: 732
    // - 4 - 130 = 598. The debug button leaves none, so it sits at 598 - 35 = 563 beside the
    // metronome, or at 732 - 35 = 697 without it.
    const Case cases[] = {
        { true, false, { 598, 4, 130, 18 }, {} },
        { true, true, { 598, 4, 130, 18 }, { 563, 4, 35, 18 } },
        { false, true, {}, { 697, 4, 35, 18 } },
    };

    for (const auto& c : cases)
    {
        // Set before the editor is built, so that both its construction and its layout see the
        // flag.
        EngineContext::getShared()->sharedFlag = c.debug ? 1 : 0;
        auto editor = editorFor (800, 500);
        auto& frame = editor->getLayout();
        frame.getMetronome().setVisible (c.metronome);
        // The frame is laid out again by hand once the metronome's visibility has been set.
        frame.resized();

        if (c.metronome)
            EXPECT_EQ (frame.getMetronome().getBounds(), c.metronomeBox);
        EXPECT_EQ (frame.getDebugButton().isVisible(), c.debug);
        if (c.debug)
            EXPECT_EQ (frame.getDebugButton().getBounds(), c.debugBox) << c.metronome;
    }
}

TEST_F (AP_EditorTest, TheStandaloneMainProcessorShowsNoPowerOrLiveButton)
{
    // JUCE gives this type to the processor constructed next, so it is set just before and put
    // back just after, to keep later processors from being taken for standalone ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TestProcessor main;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    AP_Editor editor (sizedContent (800, 500), main);
    auto& frame = editor.getLayout();
    // The row closes up: the first preset button takes the x of 4 that the power button has in an
    // effect's editor.
    EXPECT_EQ (frame.getPreviousPresetButton().getX(), 4);
    EXPECT_TRUE (frame.getEnableButton().getBounds().isEmpty());
    EXPECT_TRUE (frame.getLiveButton().getBounds().isEmpty());
}

TEST_F (AP_EditorTest, TheWindowScalesTheFrameInItsAspectRatio)
{
    // With the frame's 8 and 34 pixels added this makes 600 x 400, an aspect ratio of exactly 1.5.
    auto editor = editorFor (592, 366);
    ASSERT_EQ (editor->getLayout().getBounds(), Box (0, 0, 600, 400));
    EXPECT_EQ (editor->getBounds(), Box (0, 0, 600, 400));

    auto* limits = editor->getConstrainer();
    // The limits run from two thirds of the frame's size to twice it; 400 * 2 / 3 = 266.67 is cut
    // to 266.
    EXPECT_EQ (Box (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(), limits->getMaximumHeight()),
               Box (400, 266, 1200, 800));
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1.5);

    editor->setSize (900, 400);
    // The width decides and the height follows from the ratio: 900 / 1.5 = 600, whatever height
    // was asked for.
    EXPECT_EQ (editor->getBounds(), Box (0, 0, 900, 600));
    // The frame keeps its own size and is only drawn larger, by 900 / 600 = 1.5, so its layout
    // code never deals with the scale.
    EXPECT_EQ (editor->getLayout().getBounds(), Box (0, 0, 600, 400));
    EXPECT_TRUE (editor->getLayout().getTransform() == juce::AffineTransform::scale (1.5f));

    // The star grows the frame by 38 pixels, and the window by 38 scaled ones.
    auto& star = editor->getLayout().getFavouritesButton();
    star.triggerClick();
    // At a scale of 1.5 the 38 pixels become 57, so 600 grows to 657. JUCE delivers triggerClick
    // through a message, hence the wait.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 657; }, 1000)) << editor->getHeight();
    EXPECT_EQ (editor->getLayout().getHeight(), 438);
    star.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 600; }, 1000)) << editor->getHeight();
}

// The saved width within the tallest work area, and the global scale by the narrowest one. The suite's
// own screen is 1920 x 1080; entries of their own run these on 1280 x 700 and 1024 x 768 screens.
TEST_F (AP_EditorTest, ASavedWidthOpensWithinTheTallestDisplay)
{
    const auto area = DisplayGuard::mainUserArea();
    Box expected;
    if (area.getHeight() >= 1080)
        expected = { 0, 0, 1200, 800 };
    else if (area.getHeight() == 700)
        expected = { 0, 0, 997, 664 };
    else
        GTEST_SKIP() << "for screens 1080 or 700 pixels high, not " << area.toString();

    // The saved height of 10 is deliberately out of proportion: only the width counts, and the
    // height comes from the aspect ratio.
    shared->saveWindowSize (effect.getName(), { 0, 0, 1200, 10 });
    auto editor = editorFor (592, 366);
    EXPECT_EQ (editor->getBounds(), expected);
}

TEST_F (AP_EditorTest, NarrowDisplaysScaleTheWholeInterfaceDown)
{
    const auto width = DisplayGuard::mainUserArea().getWidth();
    float expected = 1.0f;
    if (width == 1024)
        expected = 0.8f;
    else if (width < 1280)
        GTEST_SKIP() << "for screens 1024 or at least 1280 pixels wide, not " << width;

    // Every editor finds the same scale: the displays' scaled areas do not make it jump back to 1.
    for (int i = 0; i < 3; ++i)
    {
        auto editor = editorFor (300, 200);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), expected) << i;
    }
}

TEST_F (AP_EditorTest, ClosingStoresTheSizeAndTheLook)
{
    // A ValueTree is a handle to shared data, so what the editor stores later can be read through
    // this one.
    auto product = shared->getProductTree();
    {
        // The size and look are stored when the editor is destroyed, so it has to leave this scope
        // before anything is read.
        auto editor = editorFor (592, 366);
        editor->setSize (900, 600);
    }

    const auto size = shared->getSavedWindowSize ("Reverb");
    EXPECT_EQ (size, Box (0, 0, 900, 600));

    auto& style = *StyleSheet::getCurrent();
    // The seed is stored as hexadecimal ARGB text, and the form is fixed down to its lower case.
    EXPECT_EQ (product["UISeedColor"].toString(), juce::String::toHexString ((int) style.findColour (StyleSheet::seedColourId).getARGB()));
    EXPECT_EQ (product["UISeedColor"].toString(), product["UISeedColor"].toString().toLowerCase());
    EXPECT_FLOAT_EQ ((float) product["contrast"], style.getContrast());
    EXPECT_FLOAT_EQ ((float) product["sat"], style.getSaturation());
    // A missing property would also read as false, so its presence is checked first.
    ASSERT_TRUE (product.hasProperty ("useGL"));
    EXPECT_FALSE ((bool) product["useGL"]); // the tests keep OpenGL off
}

TEST_F (AP_EditorTest, TheMainEditorRestoresTheLookAndOnlyItDoes)
{
    auto product = shared->getProductTree();
    product.setProperty ("UISeedColor", "ff336699", nullptr);
    product.setProperty ("sat", 0.2, nullptr);
    product.setProperty ("contrast", 0.0, nullptr);
    auto& style = *StyleSheet::getCurrent();
    const auto before = style.findColour (StyleSheet::seedColourId);
    // The colour to be restored must differ from the current one, or the checks below couldn't
    // tell a restore from doing nothing.
    ASSERT_NE (before, juce::Colour (0xff336699));

    editorFor (300, 200).reset(); // not the main instance: reads nothing, writes the look as it is
    EXPECT_EQ (style.findColour (StyleSheet::seedColourId), before);
    EXPECT_EQ (product["UISeedColor"].toString(), juce::String::toHexString ((int) before.getARGB()));

    effect.isMainInstance = true;
    // Closing the editor above overwrote the seed with the current look, so the values to restore
    // are set again.
    product.setProperty ("UISeedColor", "ff336699", nullptr);
    product.setProperty ("sat", 0.2, nullptr);
    {
        auto editor = editorFor (300, 200);
        EXPECT_EQ (style.findColour (StyleSheet::seedColourId), juce::Colour (0xff336699));
        EXPECT_FLOAT_EQ (style.getSaturation(), 0.2f);
        // The OpenGL button belongs to the main instance's editor, but it stays hidden while
        // OpenGL is off.
        EXPECT_EQ (editor->getOpenGLButton().getParentComponent(), editor.get());
        EXPECT_FALSE (editor->getOpenGLButton().isVisible());
        EXPECT_FALSE (editor->isOpenGLAttached());
    }

    // An empty seed leaves the palette as it is.
    product.setProperty ("UISeedColor", "", nullptr);
    product.setProperty ("sat", 0.9, nullptr);
    editorFor (300, 200).reset();
    EXPECT_EQ (style.findColour (StyleSheet::seedColourId), juce::Colour (0xff336699));
}

TEST_F (AP_EditorTest, WithoutUserDataNothingIsReadOrStored)
{
    auto& style = *StyleSheet::getCurrent();
    const auto before = style.findColour (StyleSheet::seedColourId);
    // Copying the handle keeps the real tree alive while an invalid one takes its place.
    const auto kept = shared->userData;
    shared->userData = juce::ValueTree();
    ASSERT_FALSE (shared->getProductTree().isValid());

    effect.isMainInstance = true;
    {
        auto editor = editorFor (300, 200);
        // The ordinary frame size, 300 + 8 by 200 + 34: no saved size is needed for the editor to
        // open.
        EXPECT_EQ (editor->getBounds(), Box (0, 0, 308, 234));
        EXPECT_EQ (editor->getOpenGLButton().getParentComponent(), editor.get());
    }
    EXPECT_EQ (style.findColour (StyleSheet::seedColourId), before);

    // Put back only after the editor has closed. Had it closed with the real tree in place, it
    // would have stored its look there and the last check would fail.
    shared->userData = kept;
    EXPECT_FALSE (shared->getProductTree().hasProperty ("UISeedColor"));
}

TEST_F (AP_EditorTest, LiveSwitchesTheProcessorOnWhileThePressLasts)
{
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    for (const bool live : { true, false })
    {
        effect.liveParam.setValueInUnits (live ? 1.0f : 0.0f);
        // The processor starts switched off, so a value of 1 during the press can only come from
        // Live.
        effect.enabledParam.setValueInUnits (0.0f);

        auto content = std::make_unique<SliderContent>();
        // Taken before the content is moved away; moving the unique_ptr changes its owner and not
        // the slider's address.
        auto& slider = content->slider;
        AP_Editor editor (std::move (content), effect);
        OnDesktop window (editor);
        PeerMouse mouse (slider);

        // The middle of the 200 x 40 slider, in the slider's own coordinates.
        mouse.move ({ 100.0f, 20.0f });
        mouse.press ({ 100.0f, 20.0f });
        EXPECT_EQ (effect.enabledParam.getValueInUnits(), live ? 1.0f : 0.0f) << live;
        mouse.release ({ 100.0f, 20.0f });
        // Live holds the processor on only for the length of the press, so the release has to
        // bring back the off state.
        EXPECT_EQ (effect.enabledParam.getValueInUnits(), 0.0f) << live;
    }
}

TEST_F (AP_EditorTest, TheVersionLabelSitsOverTheFrameAtTheBottomRight)
{
    auto editor = editorFor (400, 200);
    const auto w = editor->getWidth(), h = editor->getHeight();

    // The frame is rendered alone as the reference, since the label is drawn by the editor above
    // it.
    const auto framed = render (editor->getLayout());
    const auto shown = render (*editor);
    // An alpha of 0x66 is 102 / 255 = 0.4, so the frame still shows through the label's fill.
    const auto base = editor->findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8) 0x66);

    EXPECT_TRUE (colourAt (shown, w - 50, h - 10, framed.getPixelAt (w - 50, h - 10).overlaidWith (base)));

    // Text ink: some pixel of the label's area is more than the fill.
    const Box label (w - 52, h - 20, 40, 14);
    // JUCE images share their pixels when copied, so without createCopy the fill below would be
    // painted into the reference as well.
    auto filled = framed.createCopy();
    {
        juce::Graphics g (filled);
        g.setColour (base);
        g.fillRect (w - 52, h - 20, 40, 12);
    }
    EXPECT_TRUE (rendersDiffer (shown, filled, label, 24));
    // Above the bottom 24 rows the editor adds nothing to the frame's own picture.
    EXPECT_TRUE (rendersEqual (shown, filled, { 0, 0, w, h - 24 }));
}

TEST_F (AP_EditorTest, ASwitchedOffProcessorIsDimmedBelowTheTopBar)
{
    auto editor = editorFor (400, 200);
    auto& frame = editor->getLayout();

    // Sets both parameters on every call, so no picture depends on the one rendered before it.
    const auto renderWith = [&] (float enabled, float live) {
        effect.enabledParam.setValueInUnits (enabled);
        effect.liveParam.setValueInUnits (live);
        return render (frame);
    };
    const auto on = renderWith (1.0f, 0.0f), off = renderWith (0.0f, 0.0f), offLive = renderWith (0.0f, 1.0f);

    // Three levels at one point of the content: switched off is darkest, off with Live is dimmed
    // less, and on isn't dimmed.
    EXPECT_LT (brightnessAt (off, 200, 100), brightnessAt (offLive, 200, 100));
    EXPECT_LT (brightnessAt (offLive, 200, 100), brightnessAt (on, 200, 100));
    // The top three rows belong to the top bar, which must look the same when the processor is
    // off.
    EXPECT_TRUE (rendersEqual (on, off, { 300, 0, 100, 3 }));
}

TEST_F (AP_EditorTest, TheEditorRepaintsOnceAfterAMoveAndWhenSwitchedOffElsewhere)
{
    auto editor = editorFor (400, 200);
    editor->setTopLeftPosition (100, 200);

    // The first check reports the move and remembers the position, so the checks after it have
    // nothing new to report.
    EXPECT_TRUE (editor->checkScreenPosition());
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_FALSE (editor->checkScreenPosition()) << tick;

    // A change of "Enabled" off the message thread asks the next tick for a repaint, without a move.
    std::thread automation ([&] { effect.enabledParam.setValueInUnits (0.0f); });
    // Joined before the check, so the change has certainly been made when the next tick is
    // simulated.
    automation.join();
    EXPECT_TRUE (editor->checkScreenPosition());
    // The request for a repaint is used up by the check that reports it.
    EXPECT_FALSE (editor->checkScreenPosition());
}

TEST_F (AP_EditorTest, PresetButtonsStepOpenSaveAndBrowse)
{
    // Stepping works from the file names alone, so the files needn't hold real presets.
    for (const auto* name : { "a", "b", "c" })
        writeText (presetsOf().getChildFile ("User").getChildFile (juce::String (name) + ".fx"), "<not a preset/>");

    auto editor = editorFor (400, 200);
    auto& frame = editor->getLayout();
    ASSERT_EQ (effect.getPresetNames(), juce::StringArray ({ "a", "b", "c" }));

    // The current name is set by hand before each click, so a step doesn't depend on the previous
    // preset having loaded. The result is the file the processor was asked for.
    const auto step = [&] (juce::Button& button, const char* current) {
        effect.getMetaTree().setProperty ("name", current, nullptr);
        frame.buttonClicked (&button);
        return effect.hookCalls->lastPresetFileRequested;
    };
    EXPECT_EQ (step (frame.getNextPresetButton(), "a"), "b");
    // Stepping wraps round at both ends: next from "c" gives "a", and previous from "a" gives "c".
    EXPECT_EQ (step (frame.getNextPresetButton(), "c"), "a");
    EXPECT_EQ (step (frame.getPreviousPresetButton(), "a"), "c");
    EXPECT_EQ (step (frame.getPreviousPresetButton(), "c"), "b");

    EXPECT_EQ (frame.getPreviousPresetButton().getTooltip(), "Previous Preset");
    EXPECT_EQ (frame.getNextPresetButton().getTooltip(), "Next Preset");
    EXPECT_EQ (frame.getSaveButton().getTooltip(), "Save preset");
    EXPECT_EQ (frame.getBrowseButton().getTooltip(), "Browse presets");

    // Skipped only here, so that the stepping and the tooltips are checked even without a display.
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "the windows need a display (run under xvfb-run)";

    frame.buttonClicked (&frame.getSaveButton());
    auto* save = findSettingsWindow ("Save Preset");
    ASSERT_NE (save, nullptr);
    EXPECT_NE (dynamic_cast<PresetSavePanel*> (save->getContent()), nullptr);
    EXPECT_EQ (save->getOwner(), &effect);

    frame.buttonClicked (&frame.getBrowseButton());
    // The browser's title starts with the processor's name, so it is looked up as "Reverb
    // Presets".
    auto* browse = findSettingsWindow ("Reverb Presets");
    ASSERT_NE (browse, nullptr);
    EXPECT_NE (dynamic_cast<PresetBrowserLayout*> (browse->getContent()), nullptr);
    EXPECT_EQ (browse->getOwner(), &effect);
}
