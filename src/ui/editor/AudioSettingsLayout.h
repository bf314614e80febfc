#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class ScreenContext;

// JUCE's device selector recoloured for the program: each time its colours change it hands its own
// explicit colours and a green slider thumb to its children and their children.
class QM_AudioDevSelector : public juce::AudioDeviceSelectorComponent
{
public:
    explicit QM_AudioDevSelector (juce::AudioDeviceManager& manager);

    void colourChanged() override;

    static constexpr int maxChannels = 16;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_AudioDevSelector)
};

// The "Audio & Midi" panel: the device selector on the program's one audio device manager, which the
// screens' context hands out and this panel keeps alive. Message thread.
class AudioSettingsLayout : public juce::Component
{
public:
    AudioSettingsLayout();
    ~AudioSettingsLayout() override;

    QM_AudioDevSelector& getSelector() const noexcept { return *selector; }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }

    void resized() override;

private:
    std::shared_ptr<ScreenContext> screen;
    juce::AudioDeviceManager* deviceManager = nullptr;
    std::unique_ptr<QM_AudioDevSelector> selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsLayout)
};
