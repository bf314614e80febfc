/*
 * Binds one pair of buttons per cue slot to the track's parameters and mirrors the slots' state
 * back onto them. A press goes through the button's parameter; the track's change broadcast then
 * brings refreshCueFlags, where a position of -1 means an empty slot.
 */
#include "ui/editor/CueControl.h"

#include "looper/SamplePlayer.h"

CueControl::CueControl (SamplePlayer& trackToShow) : track (trackToShow)
{
    setName ("Sampler Cues");

    waveform = std::make_unique<CueWaveform> (&track);
    addAndMakeVisible (*waveform);

    for (int i = 0; i < SamplePlayer::numCues; ++i)
    {
        for (auto [buttons, first] : { std::pair { &cueButtons, SamplePlayer::firstCueIndex }, { &clearButtons, SamplePlayer::firstClearCueIndex } })
        {
            auto* button = buttons->add (new CueButton (track.getParam (first + i)));
            addAndMakeVisible (button);
            button->setStyle (3);
        }
    }

    track.addChangeListener (this);
    refreshCueFlags();
    // Runs resized, which needs the waveform and the buttons to exist, so it comes last.
    setSize (350, 150);
}

CueControl::~CueControl()
{
    track.removeChangeListener (this);
    waveform.reset();
    clearButtons.clear();
    cueButtons.clear();
}

void CueControl::refreshCueFlags()
{
    for (int i = 0; i < SamplePlayer::numCues; ++i)
    {
        const auto isSet = track.getCuePosition (i) != -1.0f;
        cueButtons[i]->setCueSet (isSet);
        clearButtons[i]->setCueSet (isSet);
    }
}

void CueControl::resized()
{
    const auto w = getWidth(), h = getHeight();
    waveform->setBounds (0, 0, w, (2 * h) / 3);

    // At 350 wide, b is 39 and slots start every 43 pixels: the cue button of slot 1 at 43, its
    // clear button at 62.
    const auto b = w / 8 - 4;
    const auto y = (2 * h) / 3 + 4;
    const auto buttonWidth = (int) ((float) b / 2.0f), buttonHeight = h / 3 - 4;

    for (int i = 0; i < SamplePlayer::numCues; ++i)
    {
        cueButtons[i]->setBounds (i * (b + 4), y, buttonWidth, buttonHeight);
        clearButtons[i]->setBounds ((int) ((float) (i * (b + 4)) + (float) b / 2.0f), y, buttonWidth, buttonHeight);
    }
}
