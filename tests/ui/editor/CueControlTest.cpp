/*
 * Checks the cue editor: a waveform view where cues are placed, selected, dragged and removed, and
 * the panel that joins it to a pair of buttons for each cue. Both work on one track, which holds
 * the cue positions as fractions of the clip, with -1 for an unset cue. A click on the waveform
 * merely marks a place, and the plus button then turns it into a cue. The track announces changes
 * by message, so the tests pump messages before they look at the buttons.
 */
#include "ui/editor/CueControl.h"
#include "ui/editor/CueWaveform.h"
#include "ui/editor/PositionIndicator.h"

#include "looper/SamplePlayer.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/SamplePlayerTestSupport.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
// A track holding a 10-second clip at 44100 Hz.
class CueTest : public TrackTest
{
protected:
    static constexpr int clipLength = 441000;

    // The base has to set up the track before the clip can be filled.
    void SetUp() override
    {
        TrackTest::SetUp();
        fillClip (clipLength);
    }

    float head() { return track->getShifter().getReadPosition(); }

    // A failed assertion here leaves just this helper, and the calling test runs on. The click
    // arrives as a message, hence the pumping.
    void press (juce::Button& button)
    {
        ASSERT_TRUE (button.isEnabled());
        button.triggerClick();
        pumpMessages (20);
    }
};

juce::Colour colourOf (const juce::Component& c, int id) { return c.findColour (id); }
} // namespace

TEST_F (CueTest, AClickChoosesAPlaceThatPlusTurnsIntoTheFirstFreeCue)
{
    CueWaveform view (track.get());
    view.setSize (300, 100);
    EXPECT_EQ (view.getName(), "Cues");
    EXPECT_FALSE (view.getPlusButton().isEnabled());
    EXPECT_FALSE (view.getMinusButton().isEnabled());

    const auto before = head();
    view.mouseDown (mouseEvent (view, { 150.0f, 50.0f }));
    // The pending place is counted in samples: x 150 of 300 is half of 441000. Once it becomes a
    // cue it is stored as the fraction 0.5.
    EXPECT_FLOAT_EQ (view.getPendingCue(), 220500.0f);
    EXPECT_TRUE (view.getPlusButton().isEnabled());
    EXPECT_FLOAT_EQ (head(), before) << "choosing a place leaves the read head";

    ChangeCounter changes;
    // Listening starts right before the press and ends after it, so the count covers this one
    // action.
    track->addChangeListener (&changes);
    press (view.getPlusButton());
    track->removeChangeListener (&changes);

    // Cues 0 to 3 are already set on a new track, which makes 4 the first free slot.
    EXPECT_FLOAT_EQ (track->getCuePosition (4), 0.5f);
    EXPECT_EQ (view.getSelectedCue(), 4);
    EXPECT_EQ (view.getPendingCue(), -1.0f);
    EXPECT_FALSE (view.getPlusButton().isEnabled());
    EXPECT_EQ (changes.count, 1);

    // every slot in use: plus changes nothing
    for (int i = 5; i < SamplePlayer::numCues; ++i)
        track->setCuePosition (i, 0.9f);
    // x 30 of 300 is the fraction 0.1, or sample 44100. No slot holds that fraction, so the loop
    // below would notice if plus had overwritten one.
    view.mouseDown (mouseEvent (view, { 30.0f, 50.0f }));
    press (view.getPlusButton());
    for (int i = 0; i < SamplePlayer::numCues; ++i)
        EXPECT_NE (track->getCuePosition (i), 0.1f) << i;
    // With no slot free the chosen place is kept, not dropped.
    EXPECT_FLOAT_EQ (view.getPendingCue(), 44100.0f);
    const auto image = render (view);
    EXPECT_TRUE (colourAt (image, 30, 50, colourOf (view, 10005))) << "the chosen place is marked";
}

TEST_F (CueTest, AMarkerClickSelectsItsCueForMinusAndAMarkerDragOnlyMovesIt)
{
    CueWaveform view (track.get());
    view.setSize (300, 100);
    OnDesktop window (view);
    PeerMouse mouse (view);

    auto* marker = view.getMarker (1);
    ASSERT_TRUE (marker->isVisible());
    // The click is aimed at a point in the view, so the marker has to be hit where it is drawn.
    mouse.clickAt (marker->getBounds().getCentre().toFloat());
    EXPECT_EQ (view.getSelectedCue(), 1);
    // Selecting a marker must not also mark a new place on the waveform beneath it.
    EXPECT_EQ (view.getPendingCue(), -1.0f);
    EXPECT_TRUE (view.getMinusButton().isEnabled());
    EXPECT_FALSE (view.getPlusButton().isEnabled());

    ChangeCounter changes;
    track->addChangeListener (&changes);
    press (view.getMinusButton());
    track->removeChangeListener (&changes);
    EXPECT_EQ (track->getCuePosition (1), -1.0f);
    EXPECT_EQ (view.getSelectedCue(), -1);
    EXPECT_FALSE (view.getMinusButton().isEnabled());
    EXPECT_EQ (changes.count, 1);

    // a drag that begins on a marker moves its cue and neither launches nor scrubs the track
    const auto before = head();
    marker = view.getMarker (2);
    ASSERT_TRUE (marker->isVisible());
    const auto start = marker->getBounds().getCentre().toFloat();
    mouse.move (start);
    mouse.press (start);
    // x 225 of 300 is the fraction 0.75. The tolerance of 0.01 allows the marker to land 3 pixels
    // off.
    mouse.drag (start.withX (225.0f));
    mouse.release (start.withX (225.0f));
    EXPECT_NEAR (track->getCuePosition (2), 0.75f, 0.01f);
    EXPECT_FALSE (track->isPlaying());
    EXPECT_FLOAT_EQ (head(), before);
    EXPECT_FALSE (track->isScrubbing());
}

TEST_F (CueTest, ButtonsAndTheFullDrawingNeedMoreThanThirtyPixels)
{
    const struct
    {
        int height;
        bool full;
    } cases[] = { { 29, false }, { 30, false }, { 31, true } };

    for (const auto& c : cases)
    {
        CueWaveform view (track.get());
        view.setSize (300, c.height);
        EXPECT_EQ (view.getPlusButton().isVisible(), c.full) << c.height;
        EXPECT_EQ (view.getMinusButton().isVisible(), c.full) << c.height;
        // The buttons are laid out at every height, even when hidden: they start 44 and 24 pixels
        // from the right edge.
        EXPECT_EQ (view.getPlusButton().getBounds(), juce::Rectangle<int> (256, 4, 20, 20));
        EXPECT_EQ (view.getMinusButton().getBounds(), juce::Rectangle<int> (276, 4, 20, 20));
        EXPECT_FALSE (view.getLoadButton().isVisible());
    }

    // 29 high: the compact strip, drawn over nothing; 30 high: the full drawing fills the view
    CueWaveform view (track.get());
    view.setSize (300, 29);
    // Playback starts a third of the way in, near x 100, which keeps the position line away from
    // the pixels probed at x 200.
    track->launchAt (clipLength / 3, 1.0f);
    ASSERT_TRUE (track->isPlaying());
    auto image = render (view);
    EXPECT_TRUE (colourAt (image, 200, 14, colourOf (view, 10020)));
    EXPECT_EQ (image.getPixelAt (200, 3).getAlpha(), 0);

    // The line's place is worked out from the track's current position instead of a fixed x. Row 3
    // is empty in the compact strip, so colour found there belongs to the line.
    const auto x = (int) (300.0f * track->getPlayPositionRatio());
    const auto position = image.getPixelAt (x, 3);
    EXPECT_GT (position.getAlpha(), 0);
    // The line may be translucent, so its alpha is checked apart and then levelled before the
    // colours are compared.
    EXPECT_TRUE (coloursMatch (position.withAlpha ((juce::uint8) 255), colourOf (view, 10005).withAlpha ((juce::uint8) 255)));

    // The two limits differ by one pixel: at 30 the full drawing is in use although the buttons
    // are still hidden.
    view.setSize (300, 30);
    image = render (view);
    EXPECT_EQ (image.getPixelAt (200, 3).getAlpha(), 255);
}

TEST_F (CueTest, LevelsAreDrawnOnAFifteenOctaveScale)
{
    // The scale starts at 1/512, nine octaves below full level, so a level of 1 reaches 9 / 15 =
    // 0.6 of the half-height. Halfway up is 46 pixels, and 50 - 0.6 * 46 gives 22.4: row 20 stays
    // black and row 24 is filled. A filled row of -1 means there is none to check.
    const struct
    {
        float level;
        int darkRow, filledRow;
    } cases[] = {
        { 1.0f / 512.0f, 47, -1 }, // on the middle line
        { 1.0f, 20, 24 },          // 0.6 of the half-height: y 22.4 in the 4-px inset
    };

    for (const auto& c : cases)
    {
        fillClip (clipLength, c.level);
        // Every cue is unset so that no marker can colour the probed column.
        for (int i = 0; i < SamplePlayer::numCues; ++i)
            track->setCuePosition (i, -1.0f);

        CueWaveform view (track.get());
        view.setSize (300, 100);
        const auto image = render (view);
        EXPECT_TRUE (colourAt (image, 150, c.darkRow, juce::Colours::black)) << c.level;
        EXPECT_TRUE (colourAt (image, 150, 100 - c.darkRow, juce::Colours::black)) << c.level << " mirrored";
        // The centre line shows even at the lowest level, where the wave itself has no height.
        EXPECT_TRUE (hasInk (image, { 150, 49, 1, 2 }, juce::Colours::black)) << c.level;
        if (c.filledRow >= 0)
        {
            EXPECT_TRUE (colourAt (image, 150, c.filledRow, colourOf (view, 10001))) << c.level;
            EXPECT_TRUE (colourAt (image, 150, 100 - c.filledRow, colourOf (view, 10001))) << c.level << " mirrored";
        }
    }
}

//==============================================================================
TEST_F (CueTest, PanelLaysOutOneButtonPairPerCue)
{
    CueControl panel (*track);
    EXPECT_EQ (panel.getName(), "Sampler Cues");
    EXPECT_EQ (panel.getTooltip(), "Sampler Cues \nHot cues for this sampler, for beat juggling");
    EXPECT_EQ (panel.getWaveform().getBounds(), juce::Rectangle<int> (0, 0, 350, 100));

    for (int i = 0; i < SamplePlayer::numCues; ++i)
    {
        auto& cue = panel.getCueButton (i);
        auto& clear = panel.getClearButton (i);
        // Pairs repeat every 43 pixels: two buttons of 19 and a gap of 5. Cue 1 has its buttons at
        // x 43 and 62.
        EXPECT_EQ (cue.getBounds(), juce::Rectangle<int> (43 * i, 104, 19, 46)) << i;
        EXPECT_EQ (clear.getBounds(), juce::Rectangle<int> (43 * i + 19, 104, 19, 46)) << i;
        // Set and clear buttons use separate runs of the track's parameters, so cue 1 answers to
        // parameters 7 and 15.
        EXPECT_EQ (cue.getMidiParam(), track->getParam (6 + i)) << i;
        EXPECT_EQ (clear.getMidiParam(), track->getParam (14 + i)) << i;
        EXPECT_EQ (cue.getStyle(), 3);
        EXPECT_EQ (clear.getStyle(), 3);
    }
}

TEST_F (CueTest, PanelLightsTheButtonsOfSetCues)
{
    CueControl panel (*track);
    // Works out the frame colour of a lit button from its own colour, or from the look's if it has
    // none, so the test holds for any palette.
    const auto frameColour = [] (const CueButton& b) {
        const auto id = juce::TextButton::buttonColourId;
        const auto c = b.isColourSpecified (id) ? b.findColour (id) : b.getLookAndFeel().findColour (id);
        return c.withBrightness (0.5f).withSaturation (0.6f);
    };
    // Probes the left edge of both buttons at half their height, row 104 + 23. A pair counts as
    // lit only if both match.
    const auto lit = [&] (int i) {
        const auto image = render (panel);
        return coloursMatch (image.getPixelAt (43 * i, 127), frameColour (panel.getCueButton (i)))
               && coloursMatch (image.getPixelAt (43 * i + 19, 127), frameColour (panel.getClearButton (i)));
    };

    for (int i = 0; i < SamplePlayer::numCues; ++i)
    {
        EXPECT_EQ (lit (i), i < 4) << i;
        EXPECT_EQ (panel.getCueButton (i).isCueSet(), i < 4) << i;
    }

    // a clear button press unsets its cue; the track's broadcast unlights both buttons
    auto& clear = panel.getClearButton (1);
    clear.mouseDown (mouseEvent (clear, { 9.0f, 20.0f }));
    // The press is handled before the release is sent.
    pumpMessages (50);
    clear.mouseUp (mouseEvent (clear, { 9.0f, 20.0f }));
    pumpMessages (50);
    EXPECT_EQ (track->getCuePosition (1), -1.0f);
    EXPECT_FALSE (lit (1));
    EXPECT_FALSE (panel.getClearButton (1).isCueSet());

    // "+" on the panel's waveform lights the new cue's pair by itself
    panel.getWaveform().mouseDown (mouseEvent (panel.getWaveform(), { 100.0f, 50.0f }));
    panel.getWaveform().getPlusButton().triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (lit (1));
    EXPECT_TRUE (panel.getCueButton (1).isCueSet());
}
