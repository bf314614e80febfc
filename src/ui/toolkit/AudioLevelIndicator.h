#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <atomic>
#include <memory>

class AudioNode;
class MidiParam;
class QM_Slider;

// A two-channel level meter on a dB scale: an instant bar and a slowly falling marker per channel, in a
// green-yellow-orange-red gradient. Bound to a mixer node it shows the node's levels and carries a gain
// slider for its "Volume" over the whole meter; bound to two plain values it is a bare meter. The levels
// are written by the audio thread and read here without a lock. Message thread.
class AudioLevelIndicator : public ColorShiftingComponent, private juce::Timer
{
public:
    // The node's output levels (showOutput) or input levels, with a gain slider for its "Volume".
    AudioLevelIndicator (AudioNode* node, const juce::String& name, bool showOutput);
    // Two level values that must outlive the meter; no gain slider until one is attached.
    AudioLevelIndicator (const float* left, const float* right);
    // The same for levels the audio thread stores atomically.
    AudioLevelIndicator (const std::atomic<float>* left, const std::atomic<float>* right);
    ~AudioLevelIndicator() override;

    // Replaces the gain slider with one for the parameter; with takeRange the scale becomes the
    // parameter's outer range.
    void attachGainSlider (MidiParam* param, bool takeRange);

    QM_Slider* getGainSlider() const noexcept { return gainSlider.get(); }
    // The slider shows only while this is set and the meter is at least 11 x 31.
    void setShowGainSlider (bool shouldShow);

    float getFloor() const noexcept { return floor; }
    float getCeiling() const noexcept { return ceiling; }
    // The falling marker of a channel, 0..1 of the height.
    float getShownLevel (int channel) const noexcept { return shown[channel & 1]; }
    AudioNode* getNode() const noexcept { return node; }

    static constexpr int timerIntervalMs = 40;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { repaint(); }
    float readLevel (int channel) const;

    const float* sources[2] { nullptr, nullptr };
    const std::atomic<float>* atomicSources[2] { nullptr, nullptr };
    float floor = -80.0f;
    float ceiling = 0.0f;
    AudioNode* node = nullptr;
    bool readsOutput = true;
    juce::ColourGradient gradient;
    std::unique_ptr<QM_Slider> gainSlider;
    bool showGainSlider = true;
    float shown[2] { 0.0f, 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLevelIndicator)
};
