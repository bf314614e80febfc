/*
 * Checks a track's tempo and key panel: its layout, the parameters behind its buttons and knobs,
 * the contents of its two choosers and what choosing an item does to the track. Buttons and knobs
 * are tied to track parameters by index, while the choosers are tested through the values they
 * write. Some state is read once at construction, so the tests set the track up before they build
 * the panel.
 */
#include "ui/editor/SyncControl.h"

#include "looper/BPMShifter.h"
#include "looper/SamplePlayer.h"
#include "support/RenderTestSupport.h"
#include "support/SamplePlayerTestSupport.h"

using namespace rivetta::test;

TEST_F (TrackTest, TempoAndKeyPanelLaysOutItsControls)
{
    SyncControl panel (*track);
    EXPECT_EQ (panel.getName(), "Tempo & Key");
    EXPECT_EQ (panel.getWidth(), 180);
    EXPECT_EQ (panel.getHeight(), 150);

    const struct
    {
        juce::Component& control;
        juce::Rectangle<int> bounds;
        // The index of the track parameter the control must be bound to. The choosers carry -1, as
        // no parameter binding is checked for them.
        int index;
    } layout[] = {
        { panel.getResyncButton(), { 0, 0, 63, 20 }, SamplePlayer::resyncIndex },
        { panel.getSyncLockButton(), { 63, 0, 27, 20 }, SamplePlayer::syncLockIndex },
        { panel.getTempoKnob(), { 0, 22, 60, 88 }, SamplePlayer::tempoIndex },
        { panel.getPitchKnob(), { 60, 22, 60, 88 }, SamplePlayer::pitchIndex },
        { panel.getSpeedKnob(), { 120, 22, 60, 88 }, SamplePlayer::speedIndex },
        { panel.getLengthChooser(), { 0, 130, 60, 20 }, -1 },
        { panel.getKeyChooser(), { 60, 130, 60, 20 }, -1 },
    };

    for (const auto& c : layout)
    {
        EXPECT_EQ (c.control.getBounds(), c.bounds) << c.index;
        EXPECT_TRUE (c.control.isVisible()) << c.index;
        // The table holds plain components, so the cast picks the check that fits: knobs are
        // compared as sliders, the two buttons as buttons, and the choosers match neither.
        if (auto* slider = dynamic_cast<QM_Slider*> (&c.control))
            EXPECT_EQ (slider->getMidiParam(), track->getParam (c.index));
        if (auto* button = dynamic_cast<QM_Button*> (&c.control))
            EXPECT_EQ (button->getMidiParam(), track->getParam (c.index));
    }

    EXPECT_EQ (panel.getResyncButton().getStyle(), 2);
    EXPECT_EQ (panel.getResyncButton().getTooltip(), "Resync to master");
    EXPECT_EQ (panel.getSyncLockButton().getStyle(), 1);
    EXPECT_EQ (panel.getSyncLockButton().getTooltip(), "Always sync to master");
    // Both buttons exist but are hidden. The position button is already bound to its parameter
    // even so.
    EXPECT_FALSE (panel.getApplyButton().isVisible());
    EXPECT_FALSE (panel.getSyncPositionButton().isVisible());
    EXPECT_EQ (panel.getSyncPositionButton().getMidiParam(), track->getParam (SamplePlayer::syncPositionIndex));

    // the captions above the choosers
    const auto image = render (panel);
    EXPECT_TRUE (hasInk (image, { 0, 115, 60, 15 }));
    EXPECT_TRUE (hasInk (image, { 60, 115, 60, 15 }));
}

TEST_F (TrackTest, TempoAndKeyChoosersListLengthsAndKeys)
{
    // The length is set before the panel is built, so the chooser has a value to pick up.
    track->setValueOf (SamplePlayer::syncedLengthIndex, 4.0f);
    SyncControl panel (*track);

    auto& length = panel.getLengthChooser();
    const int lengths[] = { 1, 2, 3, 4, 6, 8, 12, 16 };
    ASSERT_EQ (length.getNumItems(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (length.getItemId (i), lengths[i]);
        EXPECT_EQ (length.getItemText (i), juce::String (lengths[i]));
    }
    // Id 0 is the combo box's value for no selection. The current length of 4 therefore appears as
    // placeholder text, although an item with id 4 exists.
    EXPECT_EQ (length.getSelectedId(), 0);
    EXPECT_EQ (length.getTextWhenNothingSelected(), "4");

    auto& key = panel.getKeyChooser();
    ASSERT_EQ (key.getNumItems(), 25);
    // The list runs from +12 down to -12, which makes 25 items. The id is the semitone count plus
    // 13, so +12 has id 25, 0 has 13 and -12 has 1; this keeps ids clear of 0, which means no
    // selection.
    const struct
    {
        int item, id;
        const char* text;
    } keys[] = { { 0, 25, " +12" }, { 11, 14, " +1" }, { 12, 13, " 0" }, { 13, 12, " -1" }, { 24, 1, " -12" } };
    for (const auto& k : keys)
    {
        EXPECT_EQ (key.getItemId (k.item), k.id);
        EXPECT_EQ (key.getItemText (k.item), k.text);
    }
    EXPECT_EQ (key.getSelectedId(), 0);
}

TEST_F (TrackTest, TempoAndKeyChoosersSetLengthKeyAndPitch)
{
    SyncControl panel (*track);

    // Item ids equal the lengths, so id 12 means a length of 12. Synchronous notification runs the
    // handler before the call returns, and the value can be checked without pumping messages.
    panel.getLengthChooser().setSelectedId (12, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (track->valueOf (SamplePlayer::syncedLengthIndex), 12.0f);

    auto* key = track->getShifter().getParam (BPMShifter::keyIndex);
    const struct
    {
        int semitones;
    } cases[] = { { -3 }, { 5 }, { 0 } };

    // One choice has to arrive in two places, the shifter's key and the track's pitch. The final 0
    // follows 5, so it shows that a shift can be taken back and is not just the starting value.
    for (const auto& c : cases)
    {
        panel.getKeyChooser().setSelectedId (SyncControl::keyItemId (c.semitones), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (key->getValueInUnits(), (float) c.semitones) << c.semitones;
        EXPECT_FLOAT_EQ (track->valueOf (SamplePlayer::pitchIndex), (float) c.semitones) << c.semitones;
    }
}

// Sync lock disables the tempo knob, but the panel looks at the lock only while it is being built.
TEST_F (TrackTest, TempoKnobEnablementIsDecidedWhenThePanelIsBuilt)
{
    const struct
    {
        float lock;
        bool enabled;
    } cases[] = { { 1.0f, false }, { 0.0f, true } };

    for (const auto& c : cases)
    {
        track->setValueOf (SamplePlayer::syncLockIndex, c.lock);
        SyncControl panel (*track);
        EXPECT_EQ (panel.getTempoKnob().isEnabled(), c.enabled) << c.lock;

        // The lock is flipped under the open panel and messages get 20 ms to run. The knob must
        // keep its first state: built with lock 1 it stays disabled at lock 0, and the reverse.
        // The next round builds a new panel, which decides afresh.
        track->setValueOf (SamplePlayer::syncLockIndex, 1.0f - c.lock);
        pumpMessages (20);
        EXPECT_EQ (panel.getTempoKnob().isEnabled(), c.enabled) << c.lock << " later";
    }
}
