#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

// The preview player. This form accepts requests and plays nothing; previews arrive with the player itself.
class AudioPlayer : public juce::ChangeBroadcaster, public juce::AudioSource
{
public:
    AudioPlayer() = default;
    ~AudioPlayer() override = default;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    // Adds the preview into the block; silent here.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override {}

    void playFile (const juce::String& path);
    void playUrl (const juce::URL& url);
    bool isPlaying() const noexcept { return playing.load(); }
    // Clears playing and answers whether it was set.
    bool stopPlaying();
    juce::String getCurrentFile() const;

    int getDeviceRate() const noexcept { return deviceRate; }

private:
    juce::String requestedPath;
    int deviceRate = 0;
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};
