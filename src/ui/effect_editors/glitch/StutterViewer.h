#pragma once

#include "framework/EngineContext.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class GlitchProcessor;

// The glitch's recent input as a symmetric level outline over the bar, the current glitch segment with
// what lies outside it shaded, and a cursor at the replay's read position. Reads the processor's bar,
// segment and position once per paint, without a lock. Message thread.
class StutterViewer : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit StutterViewer (GlitchProcessor* processorToShow);
    ~StutterViewer() override;

    // Level 0..1 of the half height for a root mean square: (log2 (r) + 9) / 15, 0 for silence.
    static float levelOfRms (float rms);
    // Root mean square of n samples of channel 0 from index start, summed from the samples themselves;
    // 0 for a buffer without channels or samples. Never reads the buffer's cleared flag, which the
    // audio thread writes.
    static float rmsOf (const juce::AudioBuffer<float>& buffer, int start, int n);
    // The level of column x of a view w pixels wide over the buffer.
    static float columnLevel (const juce::AudioBuffer<float>& buffer, int x, int w);
    // The shaded bands, in pixels, for a segment from s to e on a view w wide: between e and s when the
    // segment wraps (s > e), otherwise the two outside it.
    static juce::Array<juce::Range<float>> shadedBands (float s, float e, float w);

    void paint (juce::Graphics& g) override;
    // The bar length the last paint read.
    int getLastBarLength() const noexcept { return lastBarLength; }
    // Every 100 ms: repaints the whole view.
    void timerCallback() override { repaint(); }

    static constexpr int timerIntervalMs = 100;

private:
    GlitchProcessor* const processor;
    std::shared_ptr<EngineContext> sharedData = EngineContext::getShared();
    int lastBarLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterViewer)
};
