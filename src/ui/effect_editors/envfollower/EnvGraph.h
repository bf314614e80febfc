#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include "framework/MidiParam.h"

#include <array>

class EnvFollowerProcessor;

// The envelope follower's history graph: its input level (drawn downwards from 0 dB, floored 15 dB under
// the threshold) below its envelope (0..1), 300 steps each, drained from the follower's FIFOs on every
// paint and repainted every 40 ms. Given a threshold parameter, pressing or dragging sets it from the
// height of the pointer.
class EnvGraph : public ColorShiftingComponent, private juce::Timer
{
public:
    static constexpr int historyLength = 300;

    EnvGraph (EnvFollowerProcessor* processorToShow, MidiParam* thresholdToSet);
    ~EnvGraph() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void timerCallback() override;

    // Newest last: the ago-th value before the newest (0 for the newest).
    float getLevelHistory (int ago) const noexcept;
    float getEnvelopeHistory (int ago) const noexcept;

private:
    void setThresholdFrom (const juce::MouseEvent& e);

    EnvFollowerProcessor* const processor;
    MidiParam* const threshold;
    std::array<float, historyLength> levelHistory {}, envelopeHistory {};
    int levelIndex = 0, envelopeIndex = 0;
    juce::Image scratch { juce::Image::ARGB, 50, 100, true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvGraph)
};
