/*
 * Generates six wave shapes from a running phase, either rendered sample by sample into a work
 * buffer or merely advanced a block at a time. A render adds the increment and the offset's glide
 * to the phase, restarts it when the master phase wraps under hard sync, skews it and looks up the
 * shape. With correction on, edges found on the way are queued with their sub-sample times. The
 * block render then applies them and a high-pass if it owns them, copies some values for display
 * and mixes the wave into the output.
 */
#include "dsp/WaveOscillator.h"
#include "dsp/GainMath.h"

#include <array>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr int sineTableSize = 100;
constexpr int displayDecimation = 20;

const std::array<float, sineTableSize>& getSineTable()
{
    static const auto table = [] {
        std::array<float, sineTableSize> t {};
        // The angle is accumulated in single precision, as the table has always been built.
        float angle = 0.0f;
        for (int k = 0; k < sineTableSize && angle < twoPi; ++k)
        {
            t[(size_t) k] = std::sin (angle);
            angle += twoPi / (float) sineTableSize;
        }
        return t;
    }();
    return table;
}

// std::fmod (x, y) for y > 0, exactly: within two periods either way one subtraction or addition of y is
// exact, and is far cheaper than the library call in a per-sample phase chain.
inline float fmodOnce (float x, float y) noexcept
{
    // The result keeps the sign of x, as std::fmod does: -7 with a period of 2pi gives about
    // -0.717, not 5.566.
    if (x > -y && x < y)
        return x;
    if (x >= y && x < 2.0f * y)
        return x - y;
    if (x <= -y && x > -2.0f * y)
        return x + y;
    return std::fmod (x, y);
}

// Unlike fmodOnce, this never returns a negative phase: -1 becomes about 5.283. The shapes and the
// table index rely on that.
inline float wrapPhase (float x) noexcept
{
    if (x >= 0.0f && x < twoPi)
        return x;
    x = std::fmod (x, twoPi);
    return x < 0.0f ? x + twoPi : x;
}

// The tolerance grows with the larger value, about one rounding step. The absolute test covers
// values at or next to zero, where a relative tolerance shrinks to nothing.
inline bool nearlyEqual (float a, float b) noexcept
{
    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

// A missing property and a stored NaN or infinity both give the fallback, so a damaged state
// cannot put a non-finite value into the phase or gain chain.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    if (! tree.hasProperty (key))
        return fallback;
    const auto value = (double) tree.getProperty (key);
    return std::isfinite (value) ? (float) value : fallback;
}

const juce::Identifier waveTypeId ("waveType");
const juce::Identifier masterPitchId ("masterPitchOffset");
const juce::Identifier volumeId ("volume");
const juce::Identifier panId ("pan");
const juce::Identifier skewId ("skew");
const juce::Identifier overtoneDepthId ("blepOvertoneDepth");
const juce::Identifier phaseAngleTargetId ("phaseAngleTarget");
const juce::Identifier stereoId ("stereo");
const juce::Identifier hardSyncId ("hardSync");
const juce::Identifier toneOffsetId ("toneOffset");

// The table read, inlined where a loop reads it every sample.
inline float readSineTable (const std::array<float, sineTableSize>& table, float atPhase) noexcept
{
    atPhase = wrapPhase (atPhase);
    const double t = (double) atPhase / (double) twoPi * sineTableSize;
    const int whole = (int) t;
    // A tiny negative phase can wrap to exactly 2pi in single precision, which makes t 100; the
    // modulo turns that into entry 0. A phase of pi/4 gives t = 12.5, halfway between entries 12
    // and 13.
    const int i = whole % sineTableSize;
    const auto frac = (float) (t - (double) whole); // t is never negative here
    const auto a = table[(size_t) i];
    const auto b = table[(size_t) ((i + 1) % sineTableSize)];
    return a + (b - a) * frac;
}

// Decimated values gathered on the stack and pushed together: one FIFO update per few dozen values.
class DisplayBatch
{
public:
    explicit DisplayBatch (ScopeFifo& fifoToUse) noexcept : fifo (fifoToUse) {}
    // The last, partly filled batch is pushed here, so values may reach the FIFO only when the
    // batch goes out of scope.
    ~DisplayBatch() { flush(); }

    void add (float v) noexcept
    {
        // The index stays in range because a full array is flushed at once, which sets the count
        // back to 0.
        values[(size_t) count++] = v;
        if (count == (int) values.size())
            flush();
    }

private:
    void flush() noexcept
    {
        fifo.push (values.data(), count);
        count = 0;
    }

    ScopeFifo& fifo;
    std::array<float, 64> values;
    int count = 0;
};
} // namespace

float sineFromTable (float atPhase) noexcept
{
    static const auto& table = getSineTable();
    return readSineTable (table, atPhase);
}

// Shifting by a quarter period puts the rising half first: phase 0 gives t = 0.25 and value 0,
// pi/2 gives t = 0.5 and value 1. The phase must not be below -pi/2, or t turns negative and the
// result falls under -1.
float triangleFromPhase (float atPhase) noexcept
{
    const float t = fmodOnce (atPhase + pi * 0.5f, twoPi) / twoPi;
    const float u = t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f);
    return (u - 0.5f) * 2.0f;
}

//==============================================================================
WaveOscillator::WaveOscillator()
{
    // Builds the shared table now, so that the first render does not have to.
    getSineTable();
    phaseOffset.reset (44100.0, 0.05);
    phaseOffset.setCurrentAndTargetValue (0.0f);
}

WaveOscillator::~WaveOscillator() = default;

void WaveOscillator::prepare (double newSampleRate, int maximumBlockSize)
{
    // The negated comparison also rejects NaN, for which a plain "<= 0" test would be false.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    display.setSize (juce::jmax (512, (int) (newSampleRate * 0.25)));
    sampleRate = newSampleRate;
    phaseOffset.reset (newSampleRate, 0.05); // also jumps to the target
    buildTables();

    if (maximumBlockSize > 0)
        work.reserve ((size_t) maximumBlockSize);
}

// Edges queued for the old shape would have the wrong size for the new one, so they are dropped.
// Types out of range are clamped to the nearest valid one.
void WaveOscillator::setWaveType (int newType)
{
    waveType = juce::jlimit (0, 5, newType);
    clearCorrections();
}

// The pitch ratios take effect here: after setToneOffset or a change of masterPitch, the
// increments keep their old values until this is called again.
void WaveOscillator::setIncrement (float baseIncrement) noexcept
{
    increment = baseIncrement * tonePitch;
    masterIncrement = baseIncrement * masterPitch;
    currentIncrement = increment;
}

// The offset is relative to the master: with a master pitch of 1.5, 12 semitones give a tone pitch
// of 3.
float WaveOscillator::setToneOffset (float semitones) noexcept
{
    tonePitch = masterPitch * std::pow (2.0f, semitones / 12.0f);
    return tonePitch;
}

// Inverts setToneOffset by taking the master's share out again. Both ratios must be above 0 for
// the logarithms to be finite.
float WaveOscillator::getToneOffset() const noexcept
{
    return 12.0f * std::log2 (tonePitch) - 12.0f * std::log2 (masterPitch);
}

float WaveOscillator::getFrequency() const noexcept
{
    return (float) (sampleRate * currentIncrement / (double) twoPi);
}

float WaveOscillator::nextRandomStep() noexcept
{
    const float u = juce::Random::getSystemRandom().nextFloat();
    float d = (u - 0.5f) * 2.0f;
    // The step is limited in proportion to the increment, so a slow oscillator wanders gently: at
    // an increment of 0.01 the value moves by at most 0.1 per call.
    const float limit = 10.0f * std::abs (increment);
    d = d < -limit ? -limit : juce::jmin (limit, d);
    lastValue = juce::jlimit (-1.0f, 1.0f, lastValue + d);
    return lastValue;
}

float WaveOscillator::getWaveValue (float x) noexcept
{
    switch (waveType)
    {
        case sine:
            return sineFromTable (x);
        case fallingSaw:
            // Both saws cross 0 at phase 0 and jump at pi, which is why the edge search in
            // renderPhases looks for pi and ignores the wrap at 2pi.
            return 1.0f - fmodOnce (x + pi, twoPi) / pi;
        case risingSaw:
            return fmodOnce (x + pi, twoPi) / pi - 1.0f;
        case triangle:
            return triangleFromPhase (x);
        case square:
            return x < pi ? 1.0f : -1.0f;
        case randomWalk:
            return nextRandomStep();
        default:
            return 0.0f;
    }
}

float WaveOscillator::applySkew (float x) const noexcept
{
    if (skew != 0.0f)
        x += skew * std::cos (x);
    return wrapPhase (x);
}

float WaveOscillator::renderPhases (int numSamples)
{
    // The work buffer is left as it was here, so it still holds the previous render.
    if (increment == 0.0f || numSamples <= 0)
        return lastDifference;

    if ((int) work.size() != numSamples)
        work.resize ((size_t) numSamples);

    const bool correcting = correctionMode != noCorrections;

    // A sine with no sync and no offset glide queues no corrections: the same steps without the
    // per-sample choices.
    if (waveType == sine && ! (hardSync && masterIncrement != increment) && ! phaseOffset.isSmoothing())
    {
        static const auto& table = getSineTable();
        const float f = phaseOffset.getTargetValue() - phaseOffset.getCurrentValue();
        const float r = increment;
        currentIncrement = r;
        auto p = phase;
        auto* out = work.data();

        for (int i = 0; i < numSamples; ++i)
        {
            p = fmodOnce (r + p + f, twoPi);
            out[i] = readSineTable (table, applySkew (p));
        }

        phase = p;
        readPhase = applySkew (p);
        previousReadPhase = readPhase;
        // In a block of one sample the value before it belongs to the previous block, so it has to
        // be read before lastValue is overwritten.
        const auto previous = numSamples > 1 ? out[numSamples - 2] : lastValue;
        lastValue = out[numSamples - 1];
        lastDifference = lastValue - previous;
        return lastDifference;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float previousOffset = phaseOffset.getCurrentValue();
        // The phase already contains the offset reached so far, so only this sample's change is
        // added.
        const float f = phaseOffset.getNextValue() - previousOffset;

        const float r = increment;
        currentIncrement = r;

        bool synced = false;
        if (hardSync && masterIncrement != increment)
        {
            const float u = masterIncrement;
            // The extra 2pi keeps the sum positive when the offset glides backwards, so the result
            // does not come out negative.
            const float v = fmodOnce (u + masterPhase + f + twoPi, twoPi);
            masterPhase = v;

            if (u > v) // the master wrapped during this sample
            {
                // The fraction of a sample that has passed since the wrap. A master phase of 6.2
                // with an increment of 0.2 lands on about 0.117, so the wrap was 0.58 samples ago.
                const float x = v / u;
                if (correcting && waveType != randomWalk)
                {
                    // The phase the tone had reached at the moment of the wrap. The values there
                    // and at phase 0 are the two sides of the jump.
                    const float theta = fmodOnce (r * (1.0f - x) + phase, twoPi);
                    const float before = getWaveValue (applySkew (theta));
                    const float after = getWaveValue (applySkew (0.0f));
                    // Times count back from the block's first sample: an edge 0.58 samples before
                    // sample 3 is queued as -2.42. Sizes are the value before the edge minus the
                    // value after it.
                    addCorrection ({ x - (float) i, 0.0f, before - after, 0.0f });
                }
                // Step 4 then runs the fraction x of the sample from phase 0.
                phase = twoPi - r * (1.0f - x);
                // The restart has already queued its own jump, and the distance from
                // previousReadPhase would no longer be a true advance, so the edge search is
                // skipped for this sample.
                synced = true;
            }
        }

        phase = fmodOnce (r + phase + f, twoPi);
        readPhase = applySkew (phase);

        if (correcting && ! synced)
        {
            // Measured on the skewed phase, because that is where the shapes have their edges. A
            // drop means the phase wrapped, so one period is added.
            float advance = readPhase - previousReadPhase;
            if (advance < 0.0f)
                advance += twoPi;

            if (waveType == square)
            {
                // The distance past the latest multiple of pi; an advance larger than that has
                // crossed it. From 3.1 to 3.2, c is about 0.058, so the edge lies 0.58 samples
                // back. An advance beyond readPhase means the edge was the wrap, from -1 up to 1,
                // hence -2.
                const float c = fmodOnce (readPhase, pi);
                if (advance > c)
                    addCorrection ({ c / advance - (float) i, 0.0f, advance > readPhase ? -2.0f : 2.0f, 0.0f });
            }
            else if (waveType == fallingSaw || waveType == risingSaw)
            {
                // An advance below readPhase rules out a wrap in this sample, where the saw runs
                // through 0 without a jump. That leaves the edge at pi.
                const float a = fmodOnce (readPhase, pi);
                if (advance < readPhase && advance > a)
                    addCorrection ({ a / advance - (float) i, 0.0f, waveType == fallingSaw ? -2.0f : 2.0f, 0.0f });
            }
            else if (waveType == triangle && f == 0.0f)
            {
                // b is the distance past the lower corner at 3pi/2 and c the distance past the
                // upper one at pi/2; each is 0 exactly on its corner.
                const float b = fmodOnce (readPhase + pi * 0.5f, twoPi);
                const float c = fmodOnce (readPhase + pi * 1.5f, twoPi);
                if (advance > b || advance > c)
                {
                    const bool firstCorner = advance > c;
                    const float corner = firstCorner ? pi * 0.5f : pi * 1.5f;
                    const float d = firstCorner ? c : b;
                    // Three closely spaced values measure how sharply the slope turns. The cosine
                    // in the skew is 0 at both corners, so skew leaves them in place and changes
                    // only the slopes. Without skew the second difference at the upper corner is
                    // about -0.000127.
                    const float e = getWaveValue (applySkew (corner - 0.0001f));
                    const float fv = getWaveValue (applySkew (corner));
                    const float g = getWaveValue (applySkew (corner + 0.0001f));
                    // The corner sits where the steps' edges do (d / advance of this sample ago), and the
                    // ramp residual is scaled by half the classic 64.7: measured, a corner one sample late or
                    // at the full scale adds more aliasing than it removes.
                    const float secondDifference = (g - fv) - (fv - e);
                    const auto amount =
                        (float) ((double) secondDifference * 5000.0 * 32.35 / (double) rateFactor * (double) currentIncrement);
                    addCorrection ({ d / advance - (float) i, 0.0f, 0.0f, amount });
                }
            }
        }

        const float value = getWaveValue (readPhase);
        work[(size_t) i] = value;
        previousReadPhase = readPhase;
        lastDifference = value - lastValue;
        lastValue = value;
    }

    return lastDifference;
}

// Removes the constant part of the wave with a cutoff at half the master frequency, so a 100 Hz
// note is filtered from 50 Hz down. The coefficients are worked out anew in each call to follow
// the pitch, while dcZ1 and dcZ2 carry over between blocks.
void WaveOscillator::runDcFilter (int numSamples) noexcept
{
    const double masterFrequency = (double) masterIncrement * sampleRate / (double) twoPi;
    // Below 20 Hz the block passes unfiltered and the filter state stays as it was.
    if (masterFrequency < 20.0)
        return;

    const double k = std::tan (juce::MathConstants<double>::pi * (masterFrequency * 0.5) / sampleRate);
    const double root2 = juce::MathConstants<double>::sqrt2;
    const double a0 = 1.0 + root2 * k + k * k;
    // The three feed-forward coefficients add up to 0, which is what makes a constant input settle
    // to silence.
    dcB0 = 1.0 / a0;
    dcB1 = -2.0 / a0;
    dcB2 = 1.0 / a0;
    dcA1 = 2.0 * (k * k - 1.0) / a0;
    dcA2 = (1.0 - root2 * k + k * k) / a0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = work[(size_t) i];
        const double y = dcB0 * x + dcZ1;
        dcZ1 = dcB1 * x - dcA1 * y + dcZ2;
        dcZ2 = dcB2 * x - dcA2 * y;
        work[(size_t) i] = (float) y;
    }

    // Keep the state out of the denormal range when the input falls silent.
    if (std::abs (dcZ1) < 1.0e-20)
        dcZ1 = 0.0;
    if (std::abs (dcZ2) < 1.0e-20)
        dcZ2 = 0.0;
}

bool WaveOscillator::rendersBlocks() const noexcept
{
    // Volume 0 alone is not enough to stop: one more block has to run so the gains can ramp down
    // to 0. A NaN increment fails the first test.
    return std::isfinite (increment) && currentIncrement <= pi && increment <= pi && increment != 0.0f
           && ! (volume == 0.0f && lastGain[0] == 0.0f && lastGain[1] == 0.0f);
}

void WaveOscillator::renderBlock (juce::AudioBuffer<float>& out, int numSamples)
{
    if (numSamples <= 0 || ! rendersBlocks())
        return;

    numSamples = juce::jmin (numSamples, out.getNumSamples());

    if (correctionMode == applyOwnCorrections)
    {
        const double f = sampleRate * (double) currentIncrement / (double) twoPi;
        // This has to come before renderPhases, which divides the triangle's corner size by the
        // rate factor. At 100 Hz, depth 128 and 44100 Hz the factor is about 0.58.
        setRateFactor ((float) (2.0 * f * (double) overtoneDepth / sampleRate));
    }

    renderPhases (numSamples);

    if (correctionMode == applyOwnCorrections)
    {
        // Corrections go in before the filter, so the high-pass sees the band-limited wave.
        finishBlock (work.data(), numSamples);
        runDcFilter (numSamples);
    }

    // Decimated copy for the scopes.
    const int c = displayCounter;
    {
        // Values of magnitude 10 or more, and NaN, fail the test below and do not reach the
        // scopes.
        DisplayBatch batch (display);
        for (int k = 0; k < (numSamples - c) / displayDecimation; ++k)
            if (const auto v = work[(size_t) (c + displayDecimation * k)]; std::abs (v) < 10.0f)
                batch.add (v);
    }
    displayCounter = (displayCounter + numSamples) % displayDecimation;

    // Keeps both divisions below finite. The limited value is written back to the field, so owners
    // and saveState see it too.
    pan = juce::jlimit (0.01f, 0.99f, pan);

    for (int channel = 1; channel >= 0; --channel)
    {
        // In the centre both sides get 3 - 6 = -3 dB. At 0.99 channel 1 is at about -0.03 dB and
        // channel 0 at -297 dB, practically silent.
        const float db = channel == 1 ? 3.0f - 3.0f / pan : 3.0f - 3.0f / (1.0f - pan);
        const float gain = decibelsToGain (db) * volume;
        const float sign = (channel == 1 && stereo) ? -1.0f : 1.0f;
        // The stored gain carries no sign, so switching stereo flips channel 1 at once instead of
        // ramping through 0.
        const float start = sign * lastGain[channel];
        const float end = sign * gain;
        // Stored even when the output lacks this channel; otherwise a mono output would keep
        // rendersBlocks true after the volume went to 0.
        lastGain[channel] = gain;

        if (channel >= out.getNumChannels())
            continue;

        if (nearlyEqual (start, end))
            out.addFrom (channel, 0, work.data(), numSamples, start);
        else
            out.addFromWithRamp (channel, 0, work.data(), numSamples, start, end);
    }
}

void WaveOscillator::advanceBlock (int numSamples)
{
    if (numSamples <= 0 || increment == 0.0f)
        return;

    const int c = displayCounter;
    {
        DisplayBatch batch (display);
        // The shown values are computed from the phase at the block's start, so this has to run
        // before the phase moves on. With the random walk, each of them takes a step.
        for (int k = 0; k < (numSamples - c) / displayDecimation; ++k)
            batch.add (getWaveValue (applySkew (fmodOnce (phase + increment * (float) (c + displayDecimation * k), twoPi))));
    }
    displayCounter = (displayCounter + numSamples) % displayDecimation;

    const float previousOffset = phaseOffset.getCurrentValue();
    // The ramp's whole change over the block, equal to the sum of the per-sample changes a render
    // would add. The master phase and readPhase are not touched here.
    const float f = phaseOffset.skip (numSamples) - previousOffset;

    phase = fmodOnce ((float) numSamples * increment + phase + f, twoPi);
}

void WaveOscillator::saveState (juce::ValueTree& tree) const
{
    tree.setProperty (waveTypeId, waveType, nullptr);
    tree.setProperty (masterPitchId, (double) masterPitch, nullptr);
    tree.setProperty (volumeId, (double) volume, nullptr);
    tree.setProperty (panId, (double) pan, nullptr);
    tree.setProperty (skewId, (double) skew, nullptr);
    tree.setProperty (overtoneDepthId, (double) overtoneDepth, nullptr);
    tree.setProperty (phaseAngleTargetId, (double) phaseOffset.getTargetValue(), nullptr);
    tree.setProperty (stereoId, stereo, nullptr);
    tree.setProperty (hardSyncId, hardSync, nullptr);
    // Stored in semitones relative to the master rather than as a ratio, which is why loading
    // needs the master pitch first.
    tree.setProperty (toneOffsetId, (double) getToneOffset(), nullptr);
}

void WaveOscillator::loadState (const juce::ValueTree& tree)
{
    setWaveType ((int) tree.getProperty (waveTypeId, 0));

    const auto loadedPitch = readFloat (tree, masterPitchId, 1.0f);
    masterPitch = loadedPitch > 0.0f ? loadedPitch : 1.0f; // a ratio of 0 or less has no pitch
    // Volume, pan, skew and the offset target keep their current values when absent from the tree,
    // whereas the overtone depth, pitch and stereo fields take fixed defaults.
    volume = readFloat (tree, volumeId, volume);
    pan = readFloat (tree, panId, pan);
    skew = readFloat (tree, skewId, skew);
    overtoneDepth = readFloat (tree, overtoneDepthId, 64.0f);
    phaseOffset.setTargetValue (readFloat (tree, phaseAngleTargetId, phaseOffset.getTargetValue()));
    stereo = (bool) tree.getProperty (stereoId, false);
    hardSync = true;
    // Comes after masterPitch is loaded, because the tone pitch is a multiple of it. The
    // increments follow at the next setIncrement.
    setToneOffset (readFloat (tree, toneOffsetId, 0.0f));
}
