/*
 * Resamples at most two channels along three paths. resampleInto converts a whole buffer and
 * clears all running state first; resampleAtRate streams, carrying filter states and history from
 * call to call, so a resampleInto or reset in between breaks its continuity; readVariableRate
 * works from its arguments alone. The ratio decides where the low-pass sits: above speedThreshold
 * it runs on source samples before interpolation, otherwise on the interpolated output. Until
 * setSampleRate has had a positive rate, the low-pass passes samples unchanged and the shelf bank
 * is skipped.
 */
#include "dsp/BufferResampler.h"

#include <cmath>

namespace
{
constexpr float shelfStageGain = 1.4125375f; // +3 dB after each stage
// The small margin over 1 keeps a ratio that is 1 apart from rounding on the slow-speed path.
constexpr float speedThreshold = 1.0001f;

inline float lerp (float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}

inline float filterSample (juce::dsp::IIR::Filter<float>& filter, float x) noexcept
{
    // A NaN or infinity would stay in the filter's state and silence everything after it.
    const auto y = filter.processSample (std::isfinite (x) ? x : 0.0f);
    // Flushes a decaying tail out of the state before it turns into denormals, which are slow to
    // compute; resampleInto and applyOutputFilter have no other guard against them.
    filter.snapToZero();
    return y;
}

// Mutes rather than clips: 100 passes, 150 becomes 0. The comparisons catch the infinities, but a
// NaN fails both and needs its own test.
inline float limitOutput (float y) noexcept
{
    return (y < -100.0f || y > 100.0f || std::isnan (y)) ? 0.0f : y;
}
} // namespace

BufferResampler::BufferResampler()
    : antiAliasCoefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f))
{
    // One first-order set shared by both channels, redesigned in place so the audio thread never allocates.
    for (auto& filter : antiAliasFilters)
    {
        filter.coefficients = antiAliasCoefficients;
        // Resetting after the assignment sizes the filter's state for these coefficients. Later
        // designs keep the same order, so later resets need no memory.
        filter.reset();
    }
}

BufferResampler::~BufferResampler() = default;

void BufferResampler::setSampleRate (int newSampleRate)
{
    fraction = 0.0f;

    // The previous rate, filter designs and ratio stay in force.
    if (newSampleRate <= 0)
        return;

    if ((float) newSampleRate != sampleRate)
    {
        sampleRate = (float) newSampleRate;

        constexpr float stageFrequencies[] = { 50.0f, 500.0f, 2122.0f };
        for (int stage = 0; stage < 3; ++stage)
        {
            // Each call allocates a new set, which is why this happens only when the rate really
            // changes. A gain of 0.5 takes about 6 dB off the lows and leaves the highs alone;
            // both channels share the stage's set.
            const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowShelf (
                (double) sampleRate, juce::jmax (2.0f, stageFrequencies[stage]), 0.70710677f, 0.5f);

            for (int channel = 0; channel < 2; ++channel)
            {
                auto& filter = shelfBank[(size_t) (2 * stage + channel)];
                filter.coefficients = coefficients;
                filter.reset();
            }
        }

        // The ratio may be unchanged while its low-pass was designed for the old rate.
        designAntiAlias();
    }

    // Runs for an unchanged rate too, so setting the same rate again still restarts the stream.
    setRatio (1.0f);
    reset();
}

void BufferResampler::setRatio (float newRatio)
{
    // Skips the tangent in the design when nothing changed. Filter states are left alone, so the
    // ratio can move in the middle of a stream.
    if (newRatio == ratio)
        return;

    ratio = newRatio;
    designAntiAlias();
}

void BufferResampler::designAntiAlias() noexcept
{
    // The negated comparison also rejects a NaN. The ratio stays stored as given while the
    // low-pass keeps its last design.
    if (sampleRate <= 0.0f || ! (ratio > 0.0f) || ! std::isfinite (ratio))
        return;

    // The limit is the lower of the two Nyquist frequencies: at 48000 Hz, ratios 2 and 0.5 both
    // give 12000 Hz.
    auto cutoff = ratio > 1.0f ? sampleRate * 0.5f / ratio : sampleRate * ratio * 0.5f;
    // At ratio 1 the rule lands on Nyquist, where the first-order design degenerates.
    cutoff = juce::jlimit (1.0f, sampleRate * 0.49f, cutoff);

    // A first-order low-pass with gain 1 at DC. At ratio 2 the cutoff is a quarter of the rate, so
    // n is 1 and the coefficients are 0.5, 0.5 and 0: the mean of two adjacent samples.
    const auto n = std::tan (juce::MathConstants<float>::pi * cutoff / sampleRate);
    // The array holds b0, b1 and a1, already divided by a0. Both filters point to it, so they must
    // not be given separate sets without writing to each.
    auto* c = antiAliasCoefficients->getRawCoefficients();
    c[0] = n / (n + 1.0f);
    c[1] = n / (n + 1.0f);
    c[2] = (n - 1.0f) / (n + 1.0f);
}

void BufferResampler::reset()
{
    // The ratio and the filter designs survive a reset.
    fraction = 0.0f;
    history = {};

    for (auto& filter : antiAliasFilters)
        filter.reset();
    for (auto& filter : shelfBank)
        filter.reset();
}

void BufferResampler::applyOutputFilter (juce::AudioBuffer<float>& target)
{
    if (! outputFilterEnabled || sampleRate <= 0.0f)
        return;

    const int channels = juce::jmin (2, target.getNumChannels());
    const int n = target.getNumSamples();

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* data = target.getWritePointer (channel);
        for (int i = 0; i < n; ++i)
        {
            auto x = data[i];
            // The stages run in series. With the make-up gain each one leaves lows about 3 dB down
            // and highs 3 dB up, so three give roughly -9 dB to +9 dB.
            for (int stage = 0; stage < 3; ++stage)
                x = filterSample (shelfBank[(size_t) (2 * stage + channel)], x) * shelfStageGain;
            data[i] = x;
        }
    }
}

void BufferResampler::resampleInto (juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    const int sourceLength = source.getNumSamples();
    const int destinationLength = destination.getNumSamples();
    const int channels = juce::jmin (2, source.getNumChannels(), destination.getNumChannels());

    if (destinationLength <= 0)
        return;

    if (sourceLength <= 0 || channels <= 0)
    {
        destination.clear();
        return;
    }

    // 100 source samples into 50 give a ratio of 2. setRatio must come before the filtering below,
    // which relies on its design.
    const auto newRatio = (float) ((double) sourceLength / (double) destinationLength);
    setRatio (newRatio);
    reset();

    if (antiAlias && ratio > speedThreshold)
    {
        for (int channel = channels - 1; channel >= 0; --channel)
        {
            auto* data = source.getWritePointer (channel);
            for (int i = 0; i < sourceLength; ++i)
                data[i] = filterSample (antiAliasFilters[(size_t) channel], data[i]);
        }
    }

    for (int channel = 0; channel < channels; ++channel)
    {
        // A new interpolator for each channel starts with no history from the other. It takes the
        // double ratio, not the rounded float member, and with a wrap of 0 it reads zeros past the
        // source's end.
        juce::LagrangeInterpolator interpolator;
        interpolator.process ((double) sourceLength / (double) destinationLength,
                              source.getReadPointer (channel),
                              destination.getWritePointer (channel),
                              destinationLength,
                              sourceLength,
                              0);
    }

    // When slowing down, the low-pass removes the images that interpolation leaves above the
    // source's own band, so it has to follow the interpolation.
    if (antiAlias && ratio <= speedThreshold)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* data = destination.getWritePointer (channel);
            for (int i = 0; i < destinationLength; ++i)
                data[i] = filterSample (antiAliasFilters[(size_t) channel], data[i]);
        }
    }
}

float BufferResampler::readSource (const juce::AudioBuffer<float>& source, int channel, int index) const noexcept
{
    // Outside the source there is silence.
    return juce::isPositiveAndBelow (index, source.getNumSamples()) ? source.getSample (channel, index) : 0.0f;
}

float BufferResampler::resampleAtRate (const juce::AudioBuffer<float>& source,
                                       juce::AudioBuffer<float>& destination,
                                       const juce::Array<float>& rates,
                                       float startPosition)
{
    const juce::ScopedNoDenormals noDenormals;

    const int channels = juce::jmin (2, source.getNumChannels(), destination.getNumChannels());
    const int sourceLength = source.getNumSamples();
    const int count = juce::jmin (rates.size(), destination.getNumSamples());

    // Rates are summed in double so that many small steps do not pile up rounding errors.
    double p = startPosition;
    if (! std::isfinite (p) || channels <= 0)
        return startPosition;

    // The first source sample the streaming branch has yet to consume: reading forwards from 3.4
    // it is 4, since the previous call ended by consuming up to 3.
    int next = (rates.isEmpty() || rates.getUnchecked (0) >= 0.0f) ? (int) std::ceil (p) : (int) std::floor (p);

    // Pushes one source sample through the low-pass into the history. The index must lie inside
    // the source, which both calling loops check first.
    auto consume = [&] (int channel, int index) {
        auto x = source.getSample (channel, index);
        if (antiAlias)
            x = filterSample (antiAliasFilters[(size_t) channel], x);
        auto& h = history[(size_t) channel];
        h.previous = h.current;
        h.current = x;
    };

    for (int k = 0; k < count; ++k)
    {
        const float r = rates.getUnchecked (k);
        if (! std::isfinite (r))
            break;

        const bool forward = r >= 0.0f;

        // Small forward changes do not trigger a redesign: at ratio 1, a rate of 1.004 keeps 1.
        // Rates below 0.01 in size keep the old ratio, as one near 0 would push the cutoff down to
        // its floor.
        if (std::abs (ratio - r) >= 0.005f && std::abs (r) >= 0.01f)
            setRatio (std::abs (r));

        // The distance travelled from one neighbour to the other in the reading direction: at 3.25
        // it is 0.25 from sample 3 forwards, or 0.75 from sample 4 backwards.
        fraction = (float) (p - std::floor (p));
        if (! forward)
            fraction = 1.0f - fraction;

        const int from = forward ? (int) std::floor (p) : (int) std::ceil (p);
        const int to = forward ? (int) std::ceil (p) : (int) std::floor (p);
        const int step = forward ? 1 : -1;
        // Both channels must start from the same index, so next moves only after the channel loop.
        // The direct branch leaves it in place, and a later switch to streaming catches up from
        // there.
        int stoppedAt = next;

        for (int channel = 0; channel < channels; ++channel)
        {
            auto& h = history[(size_t) channel];

            if (ratio <= speedThreshold)
            {
                h = { readSource (source, channel, from), readSource (source, channel, to) };
            }
            else
            {
                // Consume every source sample up to the one the position now needs, filtered as a stream.
                int index = next;
                // At rate 1.5 from 5.0, the first output consumes sample 5; the next, at 6.5,
                // consumes 6 and 7 and lies half way between their filtered values.
                while ((forward ? index <= to : index >= to) && index >= 0 && index < sourceLength)
                {
                    consume (channel, index);
                    index += step;
                }
                stoppedAt = index;
            }

            // The history holds the samples either side of the edge just consumed; at a whole forward
            // position that edge is the position itself, so the current sample is the one to read.
            const bool onWholeSample = forward && ratio > speedThreshold && p == std::floor (p);
            auto y = limitOutput (lerp (h.previous, h.current, onWholeSample ? 1.0f : fraction));

            if (antiAlias && ratio <= speedThreshold)
                y = filterSample (antiAliasFilters[(size_t) channel], y);

            // Limited a second time because the filter has run since. The first limit keeps an
            // outsized value from entering the filter's state.
            destination.getWritePointer (channel)[k] += limitOutput (y);
        }

        next = stoppedAt;
        p += r;
    }

    // Keep the filters and the history continuous with where the next call starts reading.
    const float lastRate = count > 0 ? rates.getUnchecked (count - 1) : 0.0f;
    if (ratio > speedThreshold && lastRate != 0.0f && std::isfinite (lastRate))
    {
        // At 2.5 going forwards this consumes up to 2, and the next call begins at 3. At exactly 4
        // it stops at 3, because the next call consumes 4 itself.
        int target = lastRate > 0.0f ? (int) std::floor (p) : (int) std::ceil (p);
        if (p == std::floor (p))
            target = (int) p - 1;

        const int step = lastRate > 0.0f ? 1 : -1;
        for (int channel = 0; channel < channels; ++channel)
        {
            int index = next;
            while ((step > 0 ? index <= target : index >= target) && index >= 0 && index < sourceLength)
            {
                consume (channel, index);
                index += step;
            }
        }
    }

    return (float) p;
}

bool BufferResampler::readsUnitRateUnfiltered() const noexcept
{
    // A ratio within the hysteresis above the threshold keeps the streaming branch, which rounds.
    return ! antiAlias && (ratio <= speedThreshold || std::abs (ratio - 1.0f) >= 0.005f);
}

void BufferResampler::skipUnitRateRead (const float* previous, const float* current, int numChannels, float lastFraction) noexcept
{
    // The same test resampleAtRate applies for a rate of 1, so the ratio ends up identical. Meant
    // for reads where readsUnitRateUnfiltered was true, since no filter state is updated here.
    if (std::abs (ratio - 1.0f) >= 0.005f)
        setRatio (1.0f);

    fraction = lastFraction;

    for (int channel = 0; channel < juce::jmin (2, numChannels); ++channel)
        history[(size_t) channel] = { previous[channel], current[channel] };
}

void BufferResampler::readVariableRate (const juce::AudioBuffer<float>& ring,
                                        juce::AudioBuffer<float>& destination,
                                        const juce::Array<float>* ratesPerChannel,
                                        const double* startPositions,
                                        int numSamples)
{
    const int length = ring.getNumSamples();
    if (length <= 0 || ratesPerChannel == nullptr || startPositions == nullptr)
        return;

    const int channels = juce::jmin (2, ring.getNumChannels(), destination.getNumChannels());
    const auto ringLength = (double) length;

    for (int i = 0; i < channels; ++i)
    {
        const auto& rates = ratesPerChannel[i];
        const int count = juce::jmin (numSamples, destination.getNumSamples(), rates.size());
        const float* in = ring.getReadPointer (i);
        float* out = destination.getWritePointer (i);

        double c = startPositions[i];
        // The returns in this loop end the whole call, so a channel after this one is not written
        // either.
        if (! std::isfinite (c))
            return;
        double frac = c - std::floor (c);

        for (int d = 0; d < count; ++d)
        {
            const float rate = rates.getUnchecked (d);

            // One wrap is allowed per sample: in a ring of 100, position 150 becomes 50, but 250
            // is still outside after one and stops the read.
            if (c >= ringLength)
            {
                c -= ringLength;
                if (c >= ringLength)
                    return;
            }
            else if (c < 0.0)
            {
                c += ringLength;
                if (c < 0.0)
                    return;
            }

            // The clamp matters when adding the length rounds up: a tiny negative position in a
            // ring of 100 becomes 100.0, read as index 99. Going forwards, its fraction of 1 then
            // picks sample 0, the right one.
            const int n = juce::jlimit (0, length - 1, (int) c);
            const float h = in[n];

            if (frac == 0.0)
            {
                out[d] = h;
            }
            else
            {
                int m = rate > 0.0f ? n + 1 : n - 1;
                if (m >= length)
                    m -= length;
                else if (m < 0)
                    m += length;

                const auto o = (float) (rate > 0.0f ? frac : 1.0 - frac);
                out[d] = (1.0f - o) * h + o * in[m];
            }

            // An infinite or NaN rate stops the read only here, after its own output has been
            // written.
            c += rate;
            if (! std::isfinite (c))
                return;
            frac = c - std::floor (c);
        }
    }
}
