/*
 * Builds two residual tables once per process and uses them to smooth edges in a signal.
 * Corrections enter the queue through addCorrection or appendCorrections, measureJumps can size
 * them from the real signal, and finishBlock notes the block's end before applyCorrections mixes
 * them in. Positions move on by the block length in applyCorrections, so it has to run once for
 * each block, after any measuring. One lock guards the queue between threads.
 */
#include "dsp/BlepCorrector.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using Table = std::array<float, BlepCorrector::tableSize>;
using Spectrum = std::vector<std::complex<double>>;

// Plain transform with a cost of n squared, used only while the tables are built. The inverse
// divides by n, so a forward and an inverse pass give the input back.
Spectrum dft (const Spectrum& in, bool inverse)
{
    const auto n = in.size();
    Spectrum out (n);
    const double sign = inverse ? 1.0 : -1.0;

    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < n; ++i)
        {
            // Reduce k * i first so the angle stays small and exact.
            const auto angle = sign * 2.0 * juce::MathConstants<double>::pi * (double) ((k * i) % n) / (double) n;
            sum += in[i] * std::complex<double> (std::cos (angle), std::sin (angle));
        }
        out[k] = inverse ? sum / (double) n : sum;
    }

    return out;
}

struct ResidualTables
{
    Table step {};
    Table ramp {};

    ResidualTables()
    {
        constexpr int n = BlepCorrector::tableSize;
        constexpr double zc = BlepCorrector::zeroCrossings;
        const double pi = juce::MathConstants<double>::pi;

        // Blackman-windowed sinc over -0.9 zc .. +0.9 zc.
        Spectrum s (n);
        for (int i = 0; i < n; ++i)
        {
            // Maps entries 0..160 to x from -9 to 9; the middle entry, 80, lies at or next to x =
            // 0, where sin (x) / x needs its limit of 1.
            const double x = -0.9 * zc + 1.8 * zc * ((double) i / (double) (n - 1));
            const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double w = 0.42 - 0.5 * std::cos (2.0 * pi * i / (n - 1)) + 0.08 * std::cos (4.0 * pi * i / (n - 1));
            s[(size_t) i] = sinc * w;
        }

        // Real cepstrum.
        auto spectrum = dft (s, false);
        // Keeps only the log of the magnitude, dropping the phase. The floor keeps the log finite
        // for an empty bin.
        for (auto& bin : spectrum)
            bin = { std::log (std::max (std::abs (bin), 1.0e-30)), 0.0 };
        auto cepstrum = dft (spectrum, true);

        // Fold into a minimum-phase cepstrum.
        Spectrum folded (n);
        folded[0] = { cepstrum[0].real(), 0.0 };
        for (int i = 1; i < n / 2; ++i)
            folded[(size_t) i] = { 2.0 * cepstrum[(size_t) i].real(), 0.0 };
        if (n % 2 == 0)
            folded[(size_t) (n / 2)] = { cepstrum[(size_t) (n / 2)].real(), 0.0 };

        auto minPhaseSpectrum = dft (folded, false);
        // Complex exponential, which undoes the log: the real part becomes the magnitude and the
        // imaginary part the phase.
        for (auto& bin : minPhaseSpectrum)
            bin = std::exp (bin.real()) * std::complex<double> (std::cos (bin.imag()), std::sin (bin.imag()));
        const auto minPhase = dft (minPhaseSpectrum, true);

        std::array<double, n> stepSum {}, rampSum {};
        double runningStep = 0.0, runningRamp = 0.0;
        for (int i = 0; i < n; ++i)
        {
            runningStep += minPhase[(size_t) i].real();
            runningRamp = std::trunc (runningRamp + runningStep);
            stepSum[(size_t) i] = runningStep;
            rampSum[(size_t) i] = runningRamp;
        }

        const double stepTotal = stepSum[(size_t) (n - 1)];
        const double rampMax = *std::max_element (rampSum.begin(), rampSum.end());

        for (int i = 0; i < n; ++i)
        {
            // The running sum, scaled to end at 1, is the smoothed step; the entry is what it
            // still lacks. For a jump from 0 to 1 stepAmount is -1, so an entry of 1 holds the
            // output at 0 and an entry of 0 lets it reach 1.
            step[(size_t) i] = (float) (1.0 - stepSum[(size_t) i] / stepTotal);
            ramp[(size_t) i] = (float) (rampSum[(size_t) i] / rampMax - (double) i / (double) (n - 1));
        }

        step[(size_t) (n - 1)] = 0.0f;
    }
};

const ResidualTables& getTables()
{
    static const ResidualTables tables; // thread-safe one-time construction
    return tables;
}

inline float lookup (const Table& table, float index)
{
    // The index must lie in 0 up to, but not including, tableSize; applyCorrections checks this.
    // Index 2.25 mixes three quarters of entry 2 with a quarter of entry 3, and past the last
    // entry that entry is held.
    const auto i = (int) index;
    const auto frac = index - (float) i;
    const auto a = table[(size_t) i];
    const auto b = i + 1 < BlepCorrector::tableSize ? table[(size_t) (i + 1)] : a;
    return a + (b - a) * frac;
}
} // namespace

// Objects share the process-wide tables by reference. The first one pays for building them unless
// buildTables has run before.
BlepCorrector::BlepCorrector()
    : stepTable (getTables().step), rampTable (getTables().ramp)
{
    // Room for the edges of many blocks, so the audio thread rarely needs to grow the queue.
    queue.reserve (256);
}

BlepCorrector::~BlepCorrector() = default;

void BlepCorrector::buildTables()
{
    getTables();
}

const std::array<float, BlepCorrector::tableSize>& BlepCorrector::getStepResidual()
{
    return getTables().step;
}

const std::array<float, BlepCorrector::tableSize>& BlepCorrector::getRampResidual()
{
    return getTables().ramp;
}

void BlepCorrector::setRateFactor (float newFactor) noexcept
{
    rateFactor = juce::jlimit (0.001f, 1.0f, newFactor);
}

void BlepCorrector::addCorrection (BlepEvent event)
{
    // Fixes the bandwidth at queueing time. At a factor of 0.5 a sample spans 4 entries, so the
    // 161 entries last about 40 samples; at 1 they last about 20.
    event.tableRate = rateFactor * oversampling;
    const juce::ScopedLock sl (lock);
    queue.push_back (event);
}

juce::Array<BlepEvent> BlepCorrector::takeCorrections()
{
    juce::Array<BlepEvent> result;
    takeCorrections (result);
    return result;
}

int BlepCorrector::takeCorrections (juce::Array<BlepEvent>& destination)
{
    const juce::ScopedLock sl (lock);
    // clearQuick keeps the array's storage, and clearing the vector keeps its capacity, so
    // repeated calls allocate only when a larger count than before arrives.
    destination.clearQuick();
    destination.addArray (queue.data(), (int) queue.size());
    queue.clear();
    return destination.size();
}

void BlepCorrector::appendCorrections (juce::Array<BlepEvent>& events)
{
    {
        const juce::ScopedLock sl (lock);
        // Unlike addCorrection, this keeps the tableRate each event came with.
        queue.insert (queue.end(), events.begin(), events.end());
    }
    events.clearQuick();
}

void BlepCorrector::clearCorrections()
{
    {
        const juce::ScopedLock sl (lock);
        queue.clear();
    }
    // The next block is then measured as if silence came before it.
    lastSample = 0.0f;
    lastSlope = 0.0f;
}

int BlepCorrector::getNumCorrections() const
{
    const juce::ScopedLock sl (lock);
    return (int) queue.size();
}

juce::Array<BlepEvent> BlepCorrector::getCorrections() const
{
    const juce::ScopedLock sl (lock);
    return juce::Array<BlepEvent> (queue.data(), (int) queue.size());
}

void BlepCorrector::measureJumps (const float* signal, int numSamples, float delay)
{
    if (signal == nullptr || numSamples <= 0)
        return;

    const juce::ScopedLock sl (lock);

    // the samples before this block, whatever the corrections below write into lastSample and lastSlope
    const auto previousSample = lastSample.load(), previousSlope = lastSlope.load();

    // Runs backwards so that erasing an event does not shift the ones still to be visited.
    for (int e = (int) queue.size() - 1; e >= 0; --e)
    {
        auto& event = queue[(size_t) e];

        if (event.measured)
            continue;

        // The edge's time in samples from the block's start: position -3.4 with delay 0 gives 3.4,
        // so below b is 3 and phi 0.4.
        const float f = delay - event.position;

        // The edge lies between sample b and b + 1, a fraction phi of the way from b. Measuring it needs sample
        // b + 1, so an edge at the block's end waits for the next block (which sees it at b = -1).
        if (f <= -1.0f)
            continue;

        if (f > (float) (numSamples - 1))
        {
            event.waiting = true;
            continue;
        }

        // An edge exactly on a sample counts as lying just before it: f = 3 gives b = 2 and phi =
        // 1.
        const int b = (int) std::ceil (f) - 1;
        const float phi = f - (float) b;

        float y0, slope;
        if (b >= 1)
        {
            y0 = signal[b];
            slope = signal[b] - signal[b - 1];
        }
        else if (b == 0)
        {
            y0 = signal[0];
            slope = signal[0] - previousSample;
        }
        else
        {
            y0 = previousSample;
            slope = previousSlope;
        }

        lastSample = y0;
        lastSlope = slope;

        // Extends the line before the edge forward by phi and the line after it back by 1 - phi,
        // and takes the difference at the edge itself. Without a second sample after the edge, the
        // later line is taken as flat.
        const float after = b + 2 < numSamples ? signal[b + 2] - signal[b + 1] : 0.0f;
        const float jump = slope * phi + y0 - (signal[b + 1] - (1.0f - phi) * after);

        // Too small a jump needs no correction. Otherwise the event restarts at the delayed edge
        // with the current bandwidth, as a plain step, and is not measured again.
        if (std::abs (jump) < 0.0001f)
            queue.erase (queue.begin() + e);
        else
            event = { -f, oversampling * rateFactor, jump, 0.0f, true, false };
    }
}

void BlepCorrector::finishBlock (float* signal, int numSamples)
{
    if (signal == nullptr || numSamples <= 0)
        return;

    const auto previousSample = lastSample.load();
    const auto previousSlope = lastSlope.load();

    // Samples before this block come from the previous one: sample -1 is its last sample, and its slope gives
    // sample -2.
    auto sampleAt = [&] (int index) {
        if (index >= 0)
            return signal[index];
        if (index == -1)
            return previousSample;
        return previousSample - previousSlope;
    };

    bool edgeInLastSample = false;
    {
        const juce::ScopedLock sl (lock);
        // The cast truncates toward zero, so in a block of 64 a position above -64 and up to -63
        // matches. The slope is then taken one sample earlier.
        if (! queue.empty())
            edgeInLastSample = (int) queue.back().position == 1 - numSamples;
    }

    const int n = numSamples;
    // Stored before the corrections are added, so these hold the signal as it came in.
    lastSample = signal[n - 1];
    lastSlope = edgeInLastSample ? sampleAt (n - 2) - sampleAt (n - 3) : sampleAt (n - 1) - sampleAt (n - 2);

    applyCorrections (signal, numSamples);
}

void BlepCorrector::applyCorrections (float* signal, int numSamples)
{
    if (signal == nullptr || numSamples <= 0)
        return;

    const juce::ScopedLock sl (lock);
    const auto limit = (float) tableSize;
    const float rampRate = rateFactor * oversampling;

    for (int e = (int) queue.size() - 1; e >= 0; --e)
    {
        auto& event = queue[(size_t) e];

        // its edge is beyond the block: only its time moves on
        if (event.waiting)
        {
            event.position += (float) numSamples;
            continue;
        }

        for (int s = 0; s < numSamples; ++s)
        {
            const float t = (float) s + event.position;
            // With position -2.5 and rate 4, samples 0 to 2 lie before the edge and sample 3 reads
            // entry 2. After a block of 64 the position is 61.5, which is entry 246, past the
            // table, so the event is removed.
            const float g = t * event.tableRate;
            const float h = event.rampAmount != 0.0f ? rampRate * t : 0.0f;

            // The index only grows with s, so no later sample can need the table.
            if (g > limit && (event.rampAmount == 0.0f || h > limit))
                break;

            if (g < 0.0f)
                continue; // the edge has not happened yet

            if (event.stepAmount != 0.0f && g < limit)
                signal[s] += lookup (stepTable, g) * event.stepAmount;

            if (event.rampAmount != 0.0f && h >= 0.0f && h < limit)
                signal[s] += lookup (rampTable, h) * event.rampAmount;
        }

        event.position += (float) numSamples;

        if (event.position * event.tableRate > limit)
            queue.erase (queue.begin() + e);
    }
}
