/*
 * Lays out one track's loop-roll controls, each built on one or two of that track's parameters, so
 * that moving a control acts through the parameter. The constructor creates and configures the
 * controls and sizes the panel last, since that runs resized, which uses the strip and the fader.
 */
#include "ui/editor/LoopRoller.h"

#include "looper/SamplePlayer.h"

LoopRoller::LoopRoller (SamplePlayer& trackToShow)
    : track (trackToShow),
      speedKnob (track.getParam (SamplePlayer::speedIndex)),
      lengthKnob (track.getParam (SamplePlayer::sliceLengthIndex)),
      triggerButton (track.getParam (SamplePlayer::sliceTriggerIndex)),
      firstCueButton (track.getParam (SamplePlayer::firstCueIndex)),
      syncButton (track.getParam (SamplePlayer::resyncIndex)),
      slipModeButton (track.getParam (SamplePlayer::syncLockIndex))
{
    setName ("Loop Roll");
    setComponentID ("LoopRoll" + juce::String (track.getPlayerNumber()));
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // The panel itself lets clicks through to what lies behind it; its children still receive
    // them.
    setInterceptsMouseClicks (false, true);

    // Shares its parameter with speedKnob: two views of one speed.
    speedFader = std::make_unique<QM_Slider> (track.getParam (SamplePlayer::speedIndex));
    addAndMakeVisible (*speedFader);
    speedFader->style = 1;
    speedFader->setName ("Speed");
    speedFader->showNameLabel();

    addAndMakeVisible (speedKnob);
    addAndMakeVisible (firstCueButton);
    if (auto* firstCue = track.getParam (SamplePlayer::firstCueIndex))
        firstCue->setLearnButtonMode (1);

    // Takes references, so both parameters must exist.
    strip = std::make_unique<TrackLoopControl> (*track.getParam (SamplePlayer::sliceLengthIndex),
                                                *track.getParam (SamplePlayer::sliceTriggerIndex));
    addAndMakeVisible (*strip);

    addAndMakeVisible (syncButton);
    syncButton.setName ("sync");
    syncButton.setTooltip ("Sync\nResync this turntables pitch, tempo and position");
    syncButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffdaa520));
    syncButton.setStyle (2);

    addAndMakeVisible (slipModeButton);
    slipModeButton.setTooltip ("Slip Mode\nAutomatically resync this turntable whenever not scratching or looping");
    slipModeButton.setStyle (1);

    addAndMakeVisible (lengthKnob);
    lengthKnob.setName ("length");
    lengthKnob.showNameLabel();
    addAndMakeVisible (triggerButton);

    setSize (350, 200);
}

LoopRoller::~LoopRoller()
{
    speedFader.reset();
    strip.reset();
}

void LoopRoller::resized()
{
    const auto w = getWidth(), h = getHeight();

    // At 350 by 200 the strip is 305 by 155, leaving a column for the fader at x 310 and a bottom
    // row where speedKnob starts at x 245.
    strip->setBounds (0, 0, w - 45, h - 45);
    lengthKnob.setBounds (0, h - 27, w / 4, 25);
    triggerButton.setBounds (lengthKnob.getRight() + 2, h - 27, 25, 25);
    speedFader->setBounds (w - 40, 0, 40, h);
    speedKnob.setBounds (speedFader->getX() - 65, h - 25, 60, 20);
    speedKnob.toFront (false);

    // Hidden on each layout, though both stay bound to their parameters.
    syncButton.setVisible (false);
    slipModeButton.setVisible (false);
}
