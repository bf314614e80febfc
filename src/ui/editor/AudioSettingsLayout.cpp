#include "ui/editor/AudioSettingsLayout.h"

#include "ui/ScreenContext.h"

QM_AudioDevSelector::QM_AudioDevSelector (juce::AudioDeviceManager& manager)
    : juce::AudioDeviceSelectorComponent (manager, 0, maxChannels, 0, maxChannels, true, true, true, false)
{
}

void QM_AudioDevSelector::colourChanged()
{
    const juce::Colour green (0xff008000);

    for (auto* child : getChildren())
    {
        copyAllExplicitColoursTo (*child);
        child->setColour (juce::Slider::thumbColourId, green);

        for (auto* grandchild : child->getChildren())
        {
            copyAllExplicitColoursTo (*grandchild);
            grandchild->setColour (juce::Slider::thumbColourId, green);
        }
    }
}

AudioSettingsLayout::AudioSettingsLayout()
    : screen (ScreenContext::get()), deviceManager (&screen->getAudioDeviceManager())
{
    selector = std::make_unique<QM_AudioDevSelector> (*deviceManager);
    addAndMakeVisible (*selector);
    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setSize (400, 500);
}

// The selector goes before the device manager it listens to.
AudioSettingsLayout::~AudioSettingsLayout() { selector.reset(); }

void AudioSettingsLayout::resized()
{
    selector->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    selector->sendLookAndFeelChange();
    selector->setBounds (10, 10, getWidth() - 20, getHeight() - 20);
    // combo boxes make their text labels anew in the look-and-feel change, after the selector passed
    // its colours on: once more for those
    selector->colourChanged();
}
