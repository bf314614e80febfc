#pragma once

#include "dsp/BlockLevels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// How a level meter follows its signal: each block's level is taken in with `take`, the held level
// keeps `keep` of itself, and a level below `floor` reads as silence.
struct MeterBallistics
{
    float keep = 0.95f, take = 0.05f, floor = 0.00001f;
};

// One level per channel, 0..1, written on the audio thread and read by meters on other threads: a fixed
// set of atomic slots, so neither side allocates, locks or reads a torn or freed entry. It grows to the
// channels measured; channels past the capacity are not metered.
class MeterLevels
{
public:
    static constexpr int capacity = 64;

    int size() const noexcept { return count.load (std::memory_order_acquire); }
    bool isEmpty() const noexcept { return size() == 0; }

    // 0 outside the measured channels, as an empty meter reads.
    float operator[] (int channel) const noexcept
    {
        return juce::isPositiveAndBelow (channel, size()) ? levels[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
    }

    void set (int channel, float level) noexcept
    {
        if (! juce::isPositiveAndBelow (channel, capacity))
            return;

        levels[(size_t) channel].store (level, std::memory_order_relaxed);

        if (channel >= count.load (std::memory_order_relaxed))
            count.store (channel + 1, std::memory_order_release);
    }

private:
    // the count first: a stereo meter's set touches one cache line, not two
    std::atomic<int> count { 0 };
    std::array<std::atomic<float>, capacity> levels {};
};

// Audio thread: the RMS and peak meters of every channel of the source's first numSamples samples. A
// cleared source, or an empty block, falls back toward silence; a level that is not a number reads as
// silence, so a meter recovers from a blown-up channel.
void measureLevels (MeterLevels& rms, MeterLevels& peak, const juce::AudioBuffer<float>& source, int numSamples,
                    MeterBallistics rmsBallistics, MeterBallistics peakBallistics);

// The same for levels already measured where the samples were made: one entry per channel.
void followLevels (MeterLevels& rms, MeterLevels& peak, const BlockLevels* levels, int numChannels, int numSamples,
                   MeterBallistics rmsBallistics, MeterBallistics peakBallistics);
