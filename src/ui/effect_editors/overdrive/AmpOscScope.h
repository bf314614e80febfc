#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class OverdriveProcessor;

// The overdrive's oscilloscope: the newest 300 display values drawn over a trail of the earlier
// drawings, which fades and drifts a little on every repaint. The louder the signal, the shorter the
// trail and the brighter the stroke. The drift and the persistence wander at random, each within its
// bounds. Repaints every 50 ms. Message thread.
class AmpOscScope : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 50;
    static constexpr int displaySize = 300;
    static constexpr float maxDriftX = 1.5f, maxDriftY = 5.0f;

    // The overdrive must outlive the scope; the random walk is seeded with the time.
    explicit AmpOscScope (OverdriveProcessor* overdriveToShow);
    // The same with a given seed, so a test can replay the walk.
    AmpOscScope (OverdriveProcessor* overdriveToShow, juce::int64 seed);
    ~AmpOscScope() override;

    // The largest display value (not its magnitude), held to 0..2.
    static float levelOf (const juce::Array<float>& values);

    void paint (juce::Graphics& g) override;
    void resized() override;
    // One step of the random walk, then a repaint.
    void timerCallback() override;

    const juce::Image& getTrailImage() const noexcept { return trailImage; }

    OverdriveProcessor* const overdrive;
    juce::Array<float> display;
    int writeIndex = 0;
    float driftX = 0.0f, driftY = 0.0f, fade = 0.8f, speed = 0.0f;
    // the level of the last paint
    float level = 0.0f;

private:
    void setImageSize (int w, int h);

    juce::Random random;
    juce::Image trailImage { juce::Image::ARGB, 500, 100, true }, scratch;
    std::unique_ptr<juce::Graphics> trailGraphics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpOscScope)
};
