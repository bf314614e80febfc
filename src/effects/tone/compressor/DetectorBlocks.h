#pragma once

// The compressor's gain computer for one set of settings, on levels in dB.
struct GainCurve
{
    static constexpr float silentDb = -200.0f;

    GainCurve (int mode, float thresholdDb, float ratio, float knee) noexcept;

    // The change outside the knee: positive lowers, negative raises.
    static float baseChangeDb (float levelInDb, int mode, float t, float r) noexcept;

    float changeDb (float levelInDb) const noexcept;

    int mode;
    float t, r;
    bool kneeOn, actsBelow = false;
    float slope = 0.0f, halfBand = 0.0f, kneeStart = 0.0f, inverseSpan = 0.0f, p0 = 0.0f, p2 = 0.0f;
};

// The detector's block steps. Both detector channels run side by side, their values interleaved
// (channel 0 first): the level and envelope passes keep one chain per channel from sample to sample,
// and the two chains share each step. The steps on single values take 4, 8 or 16 at a time (the widest
// the processor has). Every value goes through the same steps as it would alone and one at a time, so
// the result is the same on any processor and at any place in a block.
namespace DetectorBlocks
{
// What the level and envelope passes carry from block to block, per channel.
struct ChannelPair
{
    float peak[2] {};
    double sumSquares[2] {};
    float envelope[2] {};
};

// The running window of squared values, both channels interleaved.
struct Window
{
    float* squares;
    int size, pos;
};

struct LevelSettings
{
    float peakDecay;
    double perWindowSample;
};

struct FollowSettings
{
    float attackCoef;
    // Modes 1 and 2 attack on a falling level.
    bool attackFalling, usePeak;
};

// The level (rms) and the envelope of each sample under a steady release coefficient.
void levelsAndEnvelopes (const float* inputs, int numSamples, Window& window, ChannelPair& state, LevelSettings level,
                         FollowSettings follow, float releaseCoef, float* rms, float* envelopes) noexcept;

// The peak and the mean square of each sample.
void levels (const float* inputs, int numSamples, Window& window, ChannelPair& state, LevelSettings level, float* peaks,
             float* meanSquares) noexcept;

// The envelope of each sample, with the release coefficient of its own sample where its rms is above 0
// and else the one in force before (carry, per channel, updated).
void envelopesWithReleases (const float* rms, const float* peaks, const float* coefficients, int numSamples,
                            ChannelPair& state, FollowSettings follow, float (&carry)[2], float* envelopes) noexcept;

void interleave (const float* first, const float* second, float* pairs, int numSamples) noexcept;
void deinterleave (const float* pairs, float* first, float* second, int numSamples) noexcept;
void squareRoots (float* values, int count) noexcept;

// The widest number of values the processor takes at once: 16, 8 or 4 (1 without vectors).
int widestLanes() noexcept;

// The linear gain of each envelope value. Values the curve leaves alone (below edgeLevel, or above it
// for the modes that act below the threshold) keep gain 1. lanes 0 runs the widest; a test may ask for
// a narrower width (a wider one than the processor has runs at the widest).
// Answers whether every gain is 1 (the curve acted on no value).
bool gainsOfEnvelopes (const GainCurve& curve, const float* envelopes, float* gains, int numSamples, float edgeLevel,
                       int lanes = 0) noexcept;

// The release coefficient 2^(exponent x rms / peak), the ratio within 0.004..4000, of each sample.
void releaseCoefficients (const float* rms, const float* peaks, float* coefficients, int numSamples, float exponent,
                          int lanes = 0) noexcept;
} // namespace DetectorBlocks
