#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <array>
#include <memory>

class EngineContext;
class LimiterProcessor;
class CompressorProcessor;

// The limiter's level display. Six histories of 300 values (each stage's input and output level in
// dB, from its queues) feed two views chosen by the "timeGraph" toggle: the trail view (default), a
// picture in which the newest value is drawn at the left edge and older ones shrink towards the
// bottom-right corner, so the age axis is logarithmic; and the lane view, one lane per stage with the
// newest values on the left. The threshold of each stage is marked. The timer repaints only while the
// shared transport plays, so a stopped transport costs nothing and the queues wait. Message thread.
class LimiterGraph : public ColorShiftingComponent, private juce::Timer
{
public:
    static constexpr int historyLength = 300;
    static constexpr int numSignals = 6;

    explicit LimiterGraph (LimiterProcessor* processorToShow);
    ~LimiterGraph() override;

    // The stage colours in stage order compress, expand, gate.
    static juce::Colour stageColour (int stage) noexcept;

    // S(m): scales by 0.995^m across and 0.9995^m down about the bottom-right corner (w, h).
    static juce::AffineTransform trailShift (int m, float w, float h) noexcept;
    // The y of a level in the trail view: 0 dB at the top, -100 dB at the bottom.
    static float trailY (float db, float h) noexcept { return -db / 100.0f * h; }
    // The box lane r (0 compress, 1 expand, 2 gate) maps its paths onto.
    static juce::Rectangle<float> laneBox (int lane, int w, int h) noexcept;
    // A history as a lane path before mapping: the newest value at x 0, y = -dB / 100, with the extent
    // 0..1 always covered.
    static juce::Path buildLanePath (const float* history, int writeIndex);

    // Moves every queue into its history; returns the count signal 1 had waiting (at most 300).
    int drain();

    bool isLaneView() const { return toggle.getToggleState(); }
    juce::DrawableButton& getToggle() noexcept { return toggle; }
    const float* getHistory (int k) const noexcept { return histories[(size_t) juce::jlimit (0, numSignals - 1, k)].data(); }
    int getWriteIndex (int k) const noexcept { return writeIndices[(size_t) juce::jlimit (0, numSignals - 1, k)]; }
    const juce::Image& getFrame() const noexcept { return previousFrame; }

    // Repaints when the transport plays.
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    LimiterProcessor* const processor;

private:
    CompressorProcessor* stage (int index) const;
    float normalisedThreshold (int stageIndex) const;
    void paintLanes (juce::Graphics&);
    void paintTrail (juce::Graphics&);
    void paintVignette (juce::Graphics&);

    juce::DrawableButton toggle { "timeGraph", juce::DrawableButton::ImageOnButtonBackground };
    std::array<std::array<float, historyLength>, numSignals> histories {};
    std::array<int, numSignals> writeIndices {};
    std::array<juce::Path, numSignals> lanePaths;
    std::array<juce::Point<float>, numSignals> lastPoints {};
    juce::Image previousFrame, currentFrame;
    std::shared_ptr<EngineContext> context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterGraph)
};
