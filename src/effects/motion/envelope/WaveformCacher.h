#pragma once

#include "framework/MidiParam.h"

#include <vector>

// A curve sampled once per millisecond and filled lazily: entry k holds the curve at x = k, -1 an entry
// not computed yet. Editors and the audio thread both read it, so every access holds its lock (the audio
// thread only for one lookup). Room for 15008 entries is reserved up front, so lengths up to the longest
// stage time never allocate.
class WaveformCacher
{
public:
    static constexpr int reservedEntries = 15008;

    WaveformCacher();
    virtual ~WaveformCacher() = default;

    // Stores the length, marks every entry uncomputed and grows the table to ceil(length) + 1 entries.
    void setLength (float newLength);
    float getLength() const noexcept { return length; }
    // Marks every entry uncomputed.
    void invalidate();
    // The curve at x, interpolated between the neighbouring milliseconds; 1 at and beyond the table's end.
    float getValue (float x);
    int getNumEntries() const;

    const juce::CriticalSection& getLock() const noexcept { return lock; }

protected:
    virtual float computeValue (float x) = 0;

    float length = 0.0f;

private:
    juce::CriticalSection lock;
    std::vector<float> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformCacher)
};

// The quadratic Bezier 2c(1 - c) b + c^2 over c = t / length, with b the slope parameter's normalised
// value (1 - b when inverted): b = 0.5 (slope 0 %) is the straight line.
float bezierCurve (float c, float b) noexcept;

class BezierCacher : public WaveformCacher
{
public:
    BezierCacher (MidiParam& slopeParam, bool invertSlope);

    bool isInverted() const noexcept { return inverted; }

protected:
    float computeValue (float x) override;

private:
    MidiParam& slope;
    bool inverted = false;
};
