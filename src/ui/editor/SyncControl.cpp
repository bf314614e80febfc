/*
 * Edits a player's tempo, pitch, speed and sync settings. The knobs and sync buttons are handed
 * the track's parameters directly, while the two choosers report to comboBoxChanged(), which turns
 * a selection into a loop length or a transposition. Their item ids carry meaning: a length id is
 * the number of measures, and a key id is the semitone count shifted to stay positive. The
 * choosers' captions are painted by the panel itself from the positions resized() gives them.
 */
#include "ui/editor/SyncControl.h"

#include "looper/BPMShifter.h"
#include "looper/SamplePlayer.h"

#include <cstdlib>

SyncControl::SyncControl (SamplePlayer& trackToShow)
    : track (trackToShow),
      tempoKnob (track.getParam (SamplePlayer::tempoIndex)),
      pitchKnob (track.getParam (SamplePlayer::pitchIndex)),
      speedKnob (track.getParam (SamplePlayer::speedIndex)),
      resyncButton (track.getParam (SamplePlayer::resyncIndex)),
      syncPositionButton (track.getParam (SamplePlayer::syncPositionIndex)),
      syncLockButton (track.getParam (SamplePlayer::syncLockIndex))
{
    setName ("Tempo & Key");

    addAndMakeVisible (speedKnob);
    speedKnob.setName ("Freq");
    speedKnob.showNameLabel();

    addAndMakeVisible (pitchKnob);
    pitchKnob.setDefaultValue (0.0f);
    pitchKnob.setName ("Pitch");
    pitchKnob.showNameLabel();

    addAndMakeVisible (tempoKnob);
    tempoKnob.setDefaultValue (1.0f);

    addAndMakeVisible (lengthChooser);
    for (const auto measures : { 1, 2, 3, 4, 6, 8, 12, 16 })
        lengthChooser.addItem (juce::String (measures), measures);
    lengthChooser.addListener (this);
    // Shows the current length without selecting an item, so no change is reported while the panel
    // is being built.
    lengthChooser.setTextWhenNothingSelected (juce::String (track.valueOf (SamplePlayer::syncedLengthIndex)));

    addAndMakeVisible (keyChooser);
    // Counts down so that +12 heads the list. Ids run from 25 to 1, because a combo box reserves
    // id 0 for no selection and the semitone count 0 could not be its own id. Id 16 gives k = 3
    // and the label " +3".
    for (int id = keyItemId (12); id >= keyItemId (-12); --id)
    {
        const auto k = id - 13;
        keyChooser.addItem ((k >= 1 ? " +" : " ") + juce::String (k), id);
    }
    keyChooser.addListener (this);
    keyChooser.setTextWhenNothingSelected (juce::String (track.valueOf (SamplePlayer::pitchIndex)));

    addAndMakeVisible (applyButton);
    applyButton.addListener (this);

    addAndMakeVisible (resyncButton);
    resyncButton.setStyle (2);
    resyncButton.setTooltip ("Resync to master");
    addAndMakeVisible (syncLockButton);
    syncLockButton.setStyle (1);
    syncLockButton.setTooltip ("Always sync to master");
    addAndMakeVisible (syncPositionButton);
    syncPositionButton.setStyle (3);

    // Decided once: later changes of the lock leave the knob as it is.
    tempoKnob.setEnabled (track.valueOf (SamplePlayer::syncLockIndex) == 0.0f);

    setSize (180, 150);
}

SyncControl::~SyncControl()
{
    keyChooser.removeListener (this);
    lengthChooser.removeListener (this);
    applyButton.removeListener (this);
}

juce::String SyncControl::getTooltip()
{
    return "Speed & Pitch \nChange the tempo and pitch properties of the object here. You can also sync to master tempo and key";
}

void SyncControl::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &lengthChooser)
    {
        // An id of 0 means nothing is selected and leaves the loop length alone.
        if (const auto measures = lengthChooser.getSelectedId(); measures > 0)
            track.setLoopLengthMeasures ((float) measures);
        return;
    }

    if (box == &keyChooser)
    {
        // read as C's atoi reads it: " +3" is 3, " -5" is -5
        const auto semitones = std::atoi (keyChooser.getText().toRawUTF8());
        auto* key = track.getShifter().getParam (BPMShifter::keyIndex);
        auto* pitch = track.getParam (SamplePlayer::pitchIndex);

        // Both parameters are checked before either is written, so key and pitch never change one
        // without the other.
        if (key == nullptr || pitch == nullptr)
            return;

        key->setValueInUnits ((float) semitones);
        // Pitch takes the value read back from the key parameter, not the parsed number, so it
        // follows what the shifter holds.
        pitch->setValueInUnits (key->getValueInUnits());
    }
}

void SyncControl::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::italic));
    g.setColour (findColour (10020));

    const auto caption = [&g] (const juce::String& text, const juce::Component& under) {
        // The caption fills the 15 pixels above its chooser; resized() leaves 20 there, so it
        // stays clear of the knob.
        g.drawText (text, under.getX(), under.getY() - 15, under.getWidth(), 15, juce::Justification::centred, true);
    };

    caption ("measures", lengthChooser);
    caption ("key", keyChooser);
}

void SyncControl::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto a = w / 2, t = w / 3;
    // The 62 is the 22 above the knobs, the 20-pixel caption gap and the 20-pixel chooser. At 180
    // x 150 the knobs are 60 wide and 88 high, from 22 to 110, and the choosers run from 130 to
    // the bottom edge.
    const auto knobHeight = h - 62;

    resyncButton.setBounds (0, 0, (int) (0.7f * (float) a), 20);
    syncLockButton.setBounds (resyncButton.getRight(), 0, (int) (0.3f * (float) a), 20);

    applyButton.setBounds (a, 0, a, 20);
    // Hidden on each layout, which undoes the constructor's addAndMakeVisible(). The same goes for
    // the sync position button, whose bounds would otherwise cover resync and lock.
    applyButton.setVisible (false);
    syncPositionButton.setBounds (0, 0, w / 2, 20);
    syncPositionButton.setVisible (false);

    tempoKnob.setBounds (0, 22, t, knobHeight);
    lengthChooser.setBounds (0, tempoKnob.getBottom() + 20, t, 20);
    pitchKnob.setBounds (t, 22, t, knobHeight);
    keyChooser.setBounds (t, pitchKnob.getBottom() + 20, t, 20);
    speedKnob.setBounds (2 * t, 22, t, knobHeight);

    // The captions belong to the panel, not to the choosers, so they have to be redrawn when the
    // choosers move.
    repaint();
}
