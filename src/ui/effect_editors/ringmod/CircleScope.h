#pragma once

#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <array>
#include <functional>
#include <memory>

class RingModProcessor;

// The ring modulator's polar scope and X-Y pad. Every 40 ms it plots the processor's display values
// around a slowly turning angle into a 600 x 600 trail picture, which fades, turns and zooms a little
// on each paint, so the figure leaves a swirling trail. Its fade, colour, zoom and turn drift at random
// while the transport stands still, or during the first beat of each bar while it plays. A press or a
// drag sets the x-parameter across and the y-parameter upwards. Message thread; the processor must
// outlive the scope.
class CircleScope : public ColorShiftingComponent, public juce::Timer
{
public:
    // A uniform random number in [0, 1).
    using RandomSource = std::function<float()>;

    explicit CircleScope (RingModProcessor* processorToShow, RandomSource randomSource = {});
    ~CircleScope() override;

    // The values that wander from paint to paint.
    struct Drifts
    {
        float hueSpeed = 0.0f;
        float saturation = 0.3f;
        float rotation = 0.03f;
        float fade = 0.75f;
        float zoom = 0.03f;
        float angleSpeed = 0.2f;
    };

    static constexpr int trailSize = 600;
    static constexpr int bufferSize = 512;
    static constexpr int timerIntervalMs = 40;
    // Fewer waiting values than this are taken but not drawn.
    static constexpr int minimumValues = 10;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override { repaint(); }

    const juce::Image& getTrailImage() const noexcept { return trail; }
    const juce::AffineTransform& getTrailTransform() const noexcept { return trailTransform; }
    juce::Colour getTraceColour() const noexcept { return traceColour; }
    juce::Point<float> getLastPoint() const noexcept { return lastPoint; }
    float getAngle() const noexcept { return theta; }
    // Whether the last paint drew a trace.
    bool drewTrace() const noexcept { return tracedLastPaint; }

    RingModProcessor* const processor;
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;
    Drifts drifts;

private:
    float nextRandom();
    bool mayDrift() const;
    void drift (float x, float y);
    juce::Path buildTrace (int numValues);
    void strokeTrace (const juce::Path& trace, juce::Point<float> previousLast);
    void setFromMouse (const juce::MouseEvent& e, bool clamp);

    RandomSource random;
    std::shared_ptr<EngineContext> context;
    juce::Image trail { juce::Image::ARGB, trailSize, trailSize, true };
    std::array<float, bufferSize> samples {};
    juce::Colour traceColour { 0xff00008b };
    float theta = 0.0f;
    juce::Point<float> lastPoint;
    juce::AffineTransform trailTransform;
    bool tracedLastPaint = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleScope)
};
