/*
 * Drives the stutter editor and its measure view against a real StutterProcessor. The editor tests
 * go from the UI to the processor: a click or a press is made, then the modes and parameters are
 * read. The drawing tests go the other way: BarSyncedRig runs blocks into the processor's bar,
 * timerCallback is called by hand as one tick, and the drawn columns or rendered pixels are
 * compared with the bar's write position. Order matters there, since a tick draws what was
 * recorded since the tick before.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/stutter/StutterProcessor.h"
#include "framework/EngineContext.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/stutter/StutterUI.h"

#include "effects/motion/BarSyncedRig.h"
#include "support/GestureLog.h"
#include "support/FakePlayHead.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;
using Viewer = StutterUI::MeasureViewer;

class StutterEditor : public DataRootTest
{
protected:
    // The device setup and play head sit in the shared EngineContext, so what one test leaves
    // there could reach the next. Each test ends by putting back 44100 Hz and blocks of 512.
    void TearDown() override
    {
        auto shared = EngineContext::getShared();
        shared->deviceSetup.set (44100.0, 512);
        FakePlayHead head (120.0, 0.0);
        shared->playHead.copyPositionFrom (&head);
    }
};

// Counts exact matches, alpha included, so blended edge pixels are left out. The region's right
// and bottom edges are exclusive.
int countColour (const juce::Image& image, Box region, juce::Colour colour)
{
    int n = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++n;
    return n;
}

const juce::Colour gold (0xFFFFD700), grey (0xFF808080), skyBlue (0xFF87CEEB);
} // namespace

TEST_F (StutterEditor, TheRegistryOpensItAt700By250)
{
    auto processor = createInternalPlugin (StutterProcessor::id);
    ASSERT_NE (processor, nullptr);
    // Declared after the processor so that it is destroyed first: a JUCE editor still refers to
    // its processor in its destructor.
    std::unique_ptr<juce::AudioProcessorEditor> frame (processor->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (frame.get());
    ASSERT_NE (ap, nullptr);
    auto* editor = dynamic_cast<StutterUI*> (ap->getContent());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 250);
    ASSERT_EQ (editor->sliders.size(), processor->getNumParams());
    for (int i = 0; i < editor->sliders.size(); ++i)
        EXPECT_EQ (editor->sliders[i]->getMidiParam(), processor->getParam (i)) << i;

    EXPECT_EQ (editor->measureView.getBounds(), Box (4, 4, 692, 117));
    EXPECT_EQ (editor->gateButton.getBounds(), Box (4, 129, 100, 25));
    EXPECT_EQ (editor->dynamicsButton.getBounds(), Box (4, 159, 100, 25));
    EXPECT_EQ (editor->gateButton.getButtonText(), "Gate");
    EXPECT_EQ (editor->dynamicsButton.getButtonText(), "Dynamics");
    // Six knobs side by side without gaps, from x = 150 to 630. The + binds tighter than <<, so a
    // failure prints the slider's index.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (editor->sliders[2 + k]->getBounds(), Box (150 + 80 * k, 129, 80, 80)) << 2 + k;
    EXPECT_TRUE (editor->sliders[0]->getBounds().isEmpty());
    EXPECT_TRUE (editor->sliders[1]->getBounds().isEmpty());
}

TEST_F (StutterEditor, TheSwitchesShowAndSetTheProcessorsModes)
{
    StutterProcessor stutter;

    {
        StutterUI editor (&stutter);
        EXPECT_FALSE (editor.gateButton.getToggleState());
        EXPECT_FALSE (editor.dynamicsButton.getToggleState());

        OnDesktop shown (editor);
        // triggerClick only posts a message, so the mode can't change until the message loop runs.
        editor.gateButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return stutter.getGateMode(); }));
        EXPECT_TRUE (editor.gateButton.getToggleState());
        editor.dynamicsButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return stutter.getDynamicsMode(); }));
    }

    // reopened on switches that are on, both show on
    StutterUI reopened (&stutter);
    EXPECT_TRUE (reopened.gateButton.getToggleState());
    EXPECT_TRUE (reopened.dynamicsButton.getToggleState());
    EXPECT_TRUE (stutter.getGateMode()) << "showing changes nothing";
}

// Across is the grain position, 0 at the left and 1 at the right; down is the grain length, 1 at
// the top and 0 at the bottom. A press also switches the effect on. The release switches it off in
// live mode and leaves it on when latched.
TEST_F (StutterEditor, TheMeasureViewIsPlayedLikeAPad)
{
    StutterProcessor stutter;
    StutterUI editor (&stutter);
    auto& view = editor.measureView;
    const auto w = (float) view.getWidth(), h = (float) view.getHeight();
    auto* enable = stutter.getParam (StutterProcessor::enabledIndex);
    auto* position = stutter.getParam (StutterProcessor::grainPositionIndex);
    auto* length = stutter.getParam (StutterProcessor::grainLengthIndex);

    for (const bool live : { true, false })
    {
        SCOPED_TRACE (live ? "live" : "latched");
        stutter.liveParam.setValueInUnits (live ? 1.0f : 0.0f);
        enable->setNormalisedValue (0.0f, true, 0.0);

        GestureLog log ({ position, length });
        view.mouseDown (mouseEvent (view, { 0.0f, 0.0f }));
        EXPECT_EQ (enable->getValueInUnits(), 1.0f);
        EXPECT_FLOAT_EQ (position->getNormalisedValue(), 0.0f);
        EXPECT_FLOAT_EQ (length->getNormalisedValue(), 1.0f);

        // 50 pixels past both edges: the values must stop at the ends of their range.
        view.mouseDrag (mouseEvent (view, { w + 50.0f, h + 50.0f }, { 0.0f, 0.0f }));
        EXPECT_FLOAT_EQ (position->getNormalisedValue(), 1.0f);
        EXPECT_FLOAT_EQ (length->getNormalisedValue(), 0.0f);
        const auto x = position->getName (100), y = length->getName (100);
        EXPECT_TRUE ((bool) position->getValueObject()->getGestureValue().getValue()) << "inside gestures";
        EXPECT_TRUE ((bool) length->getValueObject()->getGestureValue().getValue());

        view.mouseUp (mouseEvent (view, { w, h }, { 0.0f, 0.0f }));
        EXPECT_EQ (enable->getValueInUnits(), live ? 0.0f : 1.0f);
        EXPECT_FALSE ((bool) position->getValueObject()->getGestureValue().getValue()) << "the release ends them";
        EXPECT_FALSE ((bool) length->getValueObject()->getGestureValue().getValue());
        // Both gestures start at the press and end at the release, position first each time; the
        // drag between adds no events.
        juce::StringArray expected;
        expected.addArray ({ "+" + x, "+" + y, "-" + x, "-" + y });
        EXPECT_EQ (log.events, expected);

        // a press at the bottom-right corner
        view.mouseDown (mouseEvent (view, { w, h }));
        EXPECT_FLOAT_EQ (position->getNormalisedValue(), 1.0f);
        EXPECT_FLOAT_EQ (length->getNormalisedValue(), 0.0f);
        view.mouseUp (mouseEvent (view, { w, h }));
    }
}

TEST_F (StutterEditor, TheMeasureViewDrawsTheRecordingColumnByColumn)
{
    StutterProcessor stutter;
    BarSyncedRig rig (stutter, 44100.0, 512);
    stutter.getParam (StutterProcessor::enabledIndex)->setNormalisedValue (0.0f, true, 0.0);
    Viewer view (&stutter);
    view.setSize (692, 117);
    const auto D = stutter.getBar().getNumSamples();
    ASSERT_EQ (D, 88200);
    const auto W = view.getEnvelopeImage().getWidth();
    ASSERT_EQ (W, 1038);
    ASSERT_EQ (view.getEnvelopeImage().getHeight(), 87);
    // Whole samples per image column, rounded down: 88200 / 1038 gives 84. Only filled columns are
    // drawn, so a write position of 44544 would give columns 0 to 529 and leave out column 530,
    // which has 24 of its 84 samples.
    const auto N = D / W;

    // half a bar of a loud sine
    const auto loud = [] (int, juce::int64 i) { return sineAt (441.0, 44100.0, i, 0.9f); };
    while (rig.position < (juce::int64) D / 2)
        rig.runBlock (loud);

    const auto a = stutter.getBarWritePos();
    view.timerCallback();
    EXPECT_EQ (view.getLastDrawnColumns(), juce::Range<int> (0, a / N));
    EXPECT_EQ (view.getDrawnPosition(), a);

    const auto image = render (view);
    const auto drawnX = (int) ((float) a * 692.0f / (float) D);
    EXPECT_GT (countColour (image, { drawnX, 0, 1, 117 }, gold), 80) << "the gold line at the drawn position";
    // The background is sampled 40 pixels right of the gold line, where nothing is recorded yet.
    EXPECT_TRUE (hasInk (image, { 20, 70, drawnX - 40, 20 }, image.getPixelAt (drawnX + 40, 80))) << "envelope ink where drawn";

    // a tick with nothing new draws nothing
    view.timerCallback();
    EXPECT_TRUE (view.getLastDrawnColumns().isEmpty());

    // the write position wraps: one tick to the buffer's end, the next from column 0
    while (rig.position < (juce::int64) D + 4 * 512)
        rig.runBlock (loud);
    // Without a wrap the next two ticks would not be split at the buffer's end, so the test stops
    // here.
    ASSERT_LT (stutter.getBarWritePos(), a);
    view.timerCallback();
    // The end is D / N = 1050, above the image's 1038 columns, because N was rounded down. The
    // drawn position and last point go back to 0, ready for the next pass.
    EXPECT_EQ (view.getLastDrawnColumns(), juce::Range<int> (a / N, D / N));
    EXPECT_EQ (view.getDrawnPosition(), 0);
    EXPECT_EQ (view.getLastPoint().x, 0.0f);
    view.timerCallback();
    EXPECT_EQ (view.getLastDrawnColumns(), juce::Range<int> (0, stutter.getBarWritePos() / N));
}

TEST_F (StutterEditor, WithoutAWholeColumnPerPixelTheViewDrawsNoMarks)
{
    // The arguments are the drawn position, the write position, the bar's samples and the image's
    // width. With fewer samples than columns there is no whole sample per column, so the range
    // must be empty. With 6000 samples over 300 columns there are 20 each: 3000 / 20 gives 150 and
    // 4000 / 20 gives 200.
    EXPECT_TRUE (Viewer::columnsToDraw (0, 100, 0, 300).isEmpty()) << "no buffer";
    EXPECT_TRUE (Viewer::columnsToDraw (0, 100, 200, 300).isEmpty()) << "shorter than the image is wide";
    EXPECT_EQ (Viewer::columnsToDraw (0, 3000, 6000, 300), juce::Range<int> (0, 150));
    EXPECT_EQ (Viewer::columnsToDraw (4000, 100, 6000, 300), juce::Range<int> (200, 300)) << "wrapped: to the end";

    // never prepared: no bar at all
    {
        StutterProcessor stutter;
        ASSERT_EQ (stutter.getBar().getNumSamples(), 0);
        Viewer view (&stutter);
        view.setSize (692, 117);
        view.timerCallback();
        EXPECT_TRUE (view.getLastDrawnColumns().isEmpty());
        const auto image = render (view);
        EXPECT_EQ (countColour (image, view.getLocalBounds(), gold), 0);
        EXPECT_EQ (countColour (image, view.getLocalBounds(), grey), 0);
    }

    // a bar of 200 samples (at 100 Hz), recorded to the middle
    StutterProcessor stutter;
    BarSyncedRig rig (stutter, 100.0, 10);
    for (int b = 0; b < 10; ++b)
        rig.runBlock ([] (int, juce::int64) { return 0.5f; });
    ASSERT_EQ (stutter.getBar().getNumSamples(), 200);
    // Shows there is something new to draw, so the empty range below comes from the short bar and
    // not from an idle recording.
    ASSERT_NE (stutter.getBarWritePos(), 0);

    Viewer view (&stutter);
    view.setSize (692, 117);
    view.timerCallback();
    EXPECT_TRUE (view.getLastDrawnColumns().isEmpty());
    EXPECT_EQ (view.getDrawnPosition(), 0);
    const auto image = render (view);
    EXPECT_EQ (countColour (image, view.getLocalBounds(), gold), 0);
    EXPECT_EQ (countColour (image, view.getLocalBounds(), grey), 0);
    EXPECT_EQ (countColour (image, view.getLocalBounds(), skyBlue), 0);
}

TEST_F (StutterEditor, GridMarksShowOnlyWhenWiderThanFourPixels)
{
    StutterProcessor stutter;
    BarSyncedRig rig (stutter, 44100.0, 512);
    rig.runBlock ({});
    Viewer view (&stutter);
    view.setSize (692, 117);
    auto* window = stutter.getParam (StutterProcessor::grainWindowIndex);
    auto* length = stutter.getParam (StutterProcessor::grainLengthIndex);

    const auto marksOf = [&] (juce::Colour c, int top, int height) { return countColour (render (view), { 10, top + 1, 600, height - 2 }, c); };

    // in bars: a quarter bar is 173 px, the shortest (1/256) under 3 px
    window->setValueInUnits (0.25f);
    length->setValueInUnits (0.25f);
    ASSERT_GT (692.0f * stutter.getWindowLengthSamples() / 88200.0f, 4.0f);
    EXPECT_GT (marksOf (grey, 2, 10), 0);
    EXPECT_GT (marksOf (skyBlue, 14, 5), 0);

    window->setValueInUnits (0.00390625f);
    length->setValueInUnits (0.00390625f);
    // 1/256 of the bar is about 345 samples, or 2.7 of the view's 692 pixels. Counted in the
    // envelope image's 1038 columns it would be 4.05, above the limit, so the width has to be
    // measured in view pixels.
    ASSERT_LT (692.0f * stutter.getWindowLengthSamples() / 88200.0f, 4.0f);
    EXPECT_EQ (marksOf (grey, 2, 10), 0);
    EXPECT_EQ (marksOf (skyBlue, 14, 5), 0);
}
