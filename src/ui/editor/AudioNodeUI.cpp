/*
 * Ties a pan knob, mute and solo buttons and a level meter to one node's values and arranges them
 * in a fixed-width column. The final setSize() in the constructor triggers the first real layout,
 * so the children have to exist by then. A timer started there recolours the panel step by step
 * and stops itself.
 */
#include "ui/editor/AudioNodeUI.h"

#include "ui/toolkit/AudioLevelIndicator.h"

AudioNodeUI::AudioNodeUI (AudioNode& nodeToShow, const juce::String& labelText)
    : node (nodeToShow), panSlider (nodeToShow.pan.get()), muteButton (nodeToShow.mute.get()), soloButton (nodeToShow.solo.get()), nameLabel ("node", labelText)
{
    setInterceptsMouseClicks (false, true);
    setName (labelText);

    meter = std::make_unique<AudioLevelIndicator> (&node, juce::String(), true);
    addAndMakeVisible (*meter);
    meter->setWantsKeyboardFocus (false);

    addAndMakeVisible (panSlider);
    panSlider.setBounds (35, 90, 20, 20);
    panSlider.setDefaultValue (0.0f);

    addAndMakeVisible (muteButton);
    muteButton.setStyle (0);
    muteButton.setWantsKeyboardFocus (false);

    addAndMakeVisible (soloButton);
    // Read once here: a later change of soloEnabled does not show or hide the button.
    soloButton.setVisible (node.soloEnabled);

    // the text is the panel's own: the node and its host keep their names
    addAndMakeVisible (nameLabel);
    nameLabel.setEditable (true, false, false);
    nameLabel.setWantsKeyboardFocus (false);
    nameLabel.setName ("node label");

    startTimer (100);
    setSize (100, 100);
}

AudioNodeUI::~AudioNodeUI() { stopTimer(); }

juce::String AudioNodeUI::getTooltip()
{
    return "Mixing Control\nThe typical mixing controls for an audio node, see the mixer for more";
}

void AudioNodeUI::resized()
{
    // The width asked for is taken before it is forced to 100. Forcing it runs resized() again for
    // the new width, after which this outer pass continues with the old one, so a request below 80
    // still ends in the compact layout.
    const auto w0 = getWidth(), h = getHeight();
    setBounds (getX(), getY(), 100, h);
    const auto w = 100;

    if (w0 < 80)
    {
        meter->setBounds (2, 30, w - 4, 100);
        nameLabel.setVisible (false);
        return;
    }

    nameLabel.setBounds (4, 4, w - 8, 17);
    nameLabel.setVisible (true);
    const auto e = nameLabel.getBottom() + 4;

    meter->setBounds (5, e, (int) ((double) w0 * 0.4), (int) (h - e - 4));
    // With w0 = 100 the meter spans 5 to 45 and g is 55: the knob is 52 square at x = 46, the
    // buttons 27 square at x = 58.
    const auto g = w - meter->getRight();
    panSlider.setBounds ((int) ((double) meter->getRight() + 1.5), meter->getY(), g - 3, g - 3);
    muteButton.setBounds ((int) ((double) meter->getRight() + 0.25 * g), panSlider.getBottom(), (int) (0.5 * g), (int) (0.5 * g));
    soloButton.setBounds (muteButton.getX(), muteButton.getBottom(), muteButton.getWidth(), muteButton.getHeight());
}

void AudioNodeUI::timerCallback()
{
    const auto current = findColour (10006);
    const auto target = juce::LookAndFeel::getDefaultLookAndFeel().findColour (10006).darker (0.4f);

    // Each step covers a tenth of what is left, so a channel 100 away moves 10, then 9.
    const auto next = current.interpolatedWith (target, 0.1f);
    setColour (10006, next);

    // 8-bit steps of a tenth stall short of the target: the fade ends there too
    if (std::abs (current.getHue() - target.getHue()) < 0.1f || next == current)
        stopTimer();

    repaint();
}
