/*
 * Drives the navigator strip, the cue markers and the waveform view with synthetic mouse and key
 * events, then reads back window values, cue positions, bounds and rendered pixels. Navigator
 * drags turn a pointer position into a window start and length, both fractions of the clip. Marker
 * edits go to the track's cues, and the marker's place follows from the cue. Change messages
 * arrive through the message loop, so the tests pump it before they count them.
 */
#include "ui/editor/PositionIndicator.h"
#include "ui/editor/WaveNavigator.h"
#include "ui/editor/WaveformViewer.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/WaveformTestSupport.h"

using namespace rivetta::test;

namespace
{
// Presses at one point and drags to another without releasing. The press point is passed to the
// drag event as well, because the distance is measured from there.
void dragNavigator (WaveNavigator& strip, juce::Point<float> from, juce::Point<float> to)
{
    strip.mouseDown (mouseEvent (strip, from));
    strip.mouseDrag (mouseEvent (strip, to, from));
}
} // namespace

// Vertical travel sets the length and the pointer's x sets the centre. On a 400 px strip x 200 is
// 0.5, so a length of 0.5 starts at 0.5 - 0.25 = 0.25, and the minimum length 0.05 starts at 0.5 -
// 0.025 = 0.475.
TEST_F (WaveformTest, NavigatorDragZoomsAndScrollsTheWindow)
{
    const struct
    {
        juce::Point<float> from, to;
        double start, length;
    } fromFullWindow[] = {
        { { 200, 10 }, { 200, 85 }, 0.25, 0.5 },    // 75 px down halves the window around the pointer
        { { 200, 10 }, { 200, 310 }, 0.475, 0.05 }, // the narrowest window
        { { 200, 60 }, { 100, 10 }, 0.0, 1.0 },     // up keeps the full window
        { { 100, 10 }, { 350, 10 }, 0.0, 1.0 },     // a full window starts at 0 wherever the pointer is
    };

    for (const auto& c : fromFullWindow)
    {
        WaveNavigator strip (track.get());
        strip.setSize (400, 25);
        ChangeCounter changes;
        strip.addChangeListener (&changes);

        dragNavigator (strip, c.from, c.to);
        // Change messages are asynchronous and coalesce, so the press and the drag together count
        // as one, even in the cases that leave the window full.
        pumpMessages (20);
        EXPECT_NEAR (strip.getWindowStart(), c.start, 1.0e-9) << c.to.toString();
        EXPECT_NEAR (strip.getWindowLength(), c.length, 1.0e-9) << c.to.toString();
        EXPECT_EQ (changes.count, 1);
        // The counter is destroyed before the strip, so it has to be unregistered first.
        strip.removeChangeListener (&changes);
    }

    // a half window dragged to the right edge ends there
    WaveNavigator strip (track.get());
    strip.setSize (400, 25);
    dragNavigator (strip, { 200, 10 }, { 200, 85 });
    // No vertical travel keeps the length at 0.5. Centring on x 400 would start the window at 1.0
    // - 0.25 = 0.75, which is held back to 1.0 - 0.5 = 0.5.
    dragNavigator (strip, { 200, 10 }, { 400, 10 });
    EXPECT_DOUBLE_EQ (strip.getWindowLength(), 0.5);
    EXPECT_DOUBLE_EQ (strip.getWindowStart(), 0.5);
}

TEST_F (WaveformTest, NavigatorThumbnailTakesOnlyNewExistingFiles)
{
    WaveNavigator strip (track.get());
    EXPECT_EQ (strip.getTimerIntervalMs(), 33);

    const auto folder = dataRoot.getAppData().getChildFile ("clips");
    // The folder must exist, so that the third path is refused for being a directory and not for
    // being absent.
    folder.createDirectory();
    for (const auto& path : { juce::String(), folder.getChildFile ("missing.wav").getFullPathName(), folder.getFullPathName() })
    {
        strip.loadThumbnail (path);
        EXPECT_EQ (strip.getThumbnailFile(), juce::String()) << path;
        EXPECT_EQ (strip.getTimerIntervalMs(), 33) << path;
    }

    // a long clip's thumbnail comes from the clip's file once the track has it
    ASSERT_TRUE (loadClip (sineFile ("long.wav", 70.0)));
    // Built after the clip is loaded, so the constructor itself has to pick up the file. The timer
    // interval drops from 33 to 25 ms once there is a thumbnail.
    WaveNavigator loaded (track.get());
    EXPECT_EQ (loaded.getThumbnailFile(), track->getClip().getPath());
    EXPECT_EQ (loaded.getTimerIntervalMs(), 25);
    // The thumbnail is filled in the background and its length stays 0 until the file has been
    // opened.
    ASSERT_TRUE (pumpUntil ([&] { return loaded.getThumbnail().getTotalLength() > 0.0; }));
    EXPECT_NEAR (loaded.getThumbnail().getTotalLength(), 70.0, 0.1);

    // the file already shown is not read again
    loaded.loadThumbnail (track->getClip().getPath());
    // Checked without pumping, so a restarted read would be caught with its length back at 0.
    EXPECT_NEAR (loaded.getThumbnail().getTotalLength(), 70.0, 0.1);
}

TEST_F (WaveformTest, NavigatorDrawsItsWindowTranslucent)
{
    WaveNavigator strip (track.get());
    strip.setSize (400, 25);
    dragNavigator (strip, { 200, 10 }, { 200, 85 }); // window (0.25, 0.5): x0 100, wl 200

    const auto image = render (strip);
    const auto background = strip.findColour (10034);
    const auto window = background.overlaidWith (strip.findColour (10006).withAlpha ((juce::uint8) 0x40));
    EXPECT_TRUE (colourAt (image, 200, 12, window));
    // The window covers x 100 to 300. The region runs from 106 to 294 and stays clear of the top
    // and bottom, which keeps the window's edges out of the comparison.
    EXPECT_TRUE (regionIs (image, { 106, 8, 188, 9 }, window));
    EXPECT_TRUE (colourAt (image, 50, 12, background));
    EXPECT_TRUE (colourAt (image, 350, 12, background));
}

//==============================================================================
TEST_F (WaveformTest, MarkersStandAtTheirCuesInsideTheVisibleRange)
{
    ASSERT_TRUE (loadClip (sineFile ("ten.wav", 10.0)));
    WaveformViewer view (track.get());
    // Of the 408 px, 4 on each side are margin, leaving 400 for the clip. A marker is 20 px wide
    // and centred on its cue, so 0.5 gives x = 4 + 200 - 10 = 194.
    view.setSize (408, 100);
    ASSERT_EQ (view.getNumMarkers(), SamplePlayer::numCues);

    auto& third = *view.getMarker (2);
    ASSERT_FLOAT_EQ (track->getCuePosition (2), 0.5f);
    EXPECT_EQ (third.getBounds(), juce::Rectangle<int> (194, 5, 20, 90));
    EXPECT_TRUE (third.isVisible());

    view.refresh();
    EXPECT_EQ (third.getBounds(), juce::Rectangle<int> (194, 5, 20, 90));
    EXPECT_TRUE (third.isVisible()) << "shown again although its place did not change";

    EXPECT_FALSE (view.getMarker (4)->isVisible()) << "an unset cue";
    // The visible range starts at 0.6 and is 0.4 long, which leaves the cue at 0.5 to its left.
    third.updatePosition (0.6f, 0.4f);
    EXPECT_FALSE (third.isVisible()) << "a cue before the visible range";
}

TEST_F (WaveformTest, MarkerKeysAndDragsEditTheirCue)
{
    ASSERT_TRUE (loadClip (sineFile ("ten.wav", 10.0)));
    WaveformViewer view (track.get());
    view.setSize (408, 100);
    auto& marker = *view.getMarker (1);
    ChangeCounter changes;
    track->addChangeListener (&changes);

    EXPECT_FALSE (marker.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0), &marker));
    // Pumped before counting, so a change message sent by mistake would have arrived.
    pumpMessages (20);
    EXPECT_FLOAT_EQ (track->getCuePosition (1), 0.25f);
    EXPECT_EQ (changes.count, 0);

    EXPECT_FALSE (marker.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &marker)) << "other listeners still see the key";
    pumpMessages (20);
    EXPECT_FLOAT_EQ (track->getCuePosition (1), -1.0f);
    EXPECT_EQ (changes.count, 1);

    // a drag to three quarters of the view, pointer x given relative to the marker
    auto& first = *view.getMarker (0);
    // The drag is read against the full width: 306 / 408 = 0.75. Placement uses the 400 px inside
    // the margins instead, so the marker lands at 300 + 4 - 10 = 294.
    const auto to = juce::Point<float> (306.0f - (float) first.getX(), 40.0f);
    first.mouseDrag (mouseEvent (first, to, { 10.0f, 40.0f }));
    pumpMessages (20);
    EXPECT_NEAR (track->getCuePosition (0), 0.75f, 1.0e-6);
    EXPECT_EQ (changes.count, 2);
    EXPECT_EQ (first.getX(), (int) (400.0f * 0.75f + 4.0f - 10.0f));

    track->removeChangeListener (&changes);
}

// Twelfths of the hue circle: four steps lead from green to blue and eight to red, at an unchanged
// brightness of 0x99. The tolerance of 1 absorbs rounding in the hue conversion.
TEST (PositionIndicator, EachCueTurnsTheGreenATwelfthFurther)
{
    const struct
    {
        int index;
        juce::uint32 argb;
    } cases[] = { { 0, 0xff009900 }, { 4, 0xff000099 }, { 8, 0xff990000 } };

    for (const auto& c : cases)
        EXPECT_TRUE (coloursMatch (PositionIndicator::colourFor (c.index), juce::Colour (c.argb), 1))
            << c.index << ": " << describe (PositionIndicator::colourFor (c.index));
}
