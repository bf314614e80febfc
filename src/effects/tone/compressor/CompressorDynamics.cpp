// The compressor's gain computer, its detector and its block processing.

#include "effects/tone/compressor/CompressorProcessor.h"

#include "dsp/BlockLevels.h"
#include "dsp/CircularBuffer.h"
#include "dsp/SoftClip.h"
#include "dsp/FastLevelMath.h"
#include "effects/tone/compressor/DetectorBlocks.h"

#if FAST_LEVEL_MATH_VECTORS
#include <immintrin.h>
#endif

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr float silentDb = GainCurve::silentDb;
// for levels that keep their gain however low they are
constexpr float noFloorDb = -std::numeric_limits<float>::infinity();

float levelDb (float level) noexcept
{
    return juce::Decibels::gainToDecibels (level, silentDb);
}

// The level the history shows: -100 dB for silence, at most 20 (+26 dB).
float historyDb (float level) noexcept
{
    return juce::Decibels::gainToDecibels (juce::jmin (level, 20.0f), -100.0f);
}

// The meters' RMS; a non-number anywhere in the channel makes the result one.
float channelRms (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (channel >= buffer.getNumChannels() || numSamples <= 0)
        return 0.0f;

    return blockRms (buffer.getReadPointer (channel), numSamples);
}

// Both channels' RMS from one pass over the two (0 for a channel the buffer lacks).
std::array<float, 2> pairRms (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (channel + 1 >= buffer.getNumChannels() || numSamples <= 0)
        return { channelRms (buffer, channel, numSamples), channelRms (buffer, channel + 1, numSamples) };

    BlockLevels levels[2];
    measureBlockLevels (buffer.getReadPointer (channel), buffer.getReadPointer (channel + 1), numSamples, levels[0], levels[1]);
    return { (float) std::sqrt (levels[0].sumOfSquares / numSamples), (float) std::sqrt (levels[1].sumOfSquares / numSamples) };
}

float meanRms (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto rms = pairRms (buffer, 0, numSamples);
    return 0.5f * rms[1] + 0.5f * rms[0];
}

double sumOfSquares (const float* samples, int numSamples) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * (double) samples[i];

    return sum;
}

#if FAST_LEVEL_MATH_VECTORS && defined(__x86_64__) && ! defined(__clang__)
#define DETECTOR_SIGNAL_WIDE 1

// The stereo-linked detector signal's double-precision steps four samples at a time, where the processor
// has AVX; answers how many samples it did.
__attribute__ ((target ("avx"))) int linkedDetectorSignalWide (const float* l, const float* r, float* d0, float* d1, int numSamples,
                                                               double unlinked) noexcept
{
    const auto half = _mm256_set1_pd (0.5), u = _mm256_set1_pd (unlinked);
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto a = _mm256_cvtps_pd (_mm_loadu_ps (l + i)), b = _mm256_cvtps_pd (_mm_loadu_ps (r + i));
        const auto mid = _mm256_mul_pd (_mm256_add_pd (a, b), half);
        const auto side = _mm256_mul_pd (_mm256_mul_pd (_mm256_sub_pd (b, a), half), u);
        _mm_storeu_ps (d0 + i, _mm256_cvtpd_ps (_mm256_sub_pd (mid, side)));
        _mm_storeu_ps (d1 + i, _mm256_cvtpd_ps (_mm256_add_pd (mid, side)));
    }

    return i;
}
#else
#define DETECTOR_SIGNAL_WIDE 0
#endif

// Linear ramp over the block of one channel.
void rampChannel (juce::AudioBuffer<float>& buffer, int channel, int numSamples, float from, float to) noexcept
{
    if (from == to)
    {
        if (from != 1.0f)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), from, numSamples);
    }
    else
    {
        buffer.applyGainRamp (channel, 0, numSamples, from, to);
    }
}
} // namespace

//==============================================================================
float CompressorProcessor::gainChangeDb (float level, int mode, float t, float r, float kneeValue) noexcept
{
    return GainCurve (mode, t, r, kneeValue).changeDb (levelDb (level));
}

float CompressorProcessor::getGainChangeDb (float level) const noexcept
{
    return gainChangeDb (level, compressorMode.load(), threshold.load(), ratio.load(), knee.load());
}

void CompressorProcessor::computeGains (const juce::AudioBuffer<float>& detector, int numSamples)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto rate = getSampleRate();
    const auto mode = compressorMode.load();
    const auto t = threshold.load(), r = ratio.load(), k = knee.load();
    const auto window = windowLength.load();
    const auto windowSize = juce::jlimit (1, maxWindowLength, (int) window);
    const auto peakDecay = 1.0f - 1.0f / window;
    const auto perWindowSample = 1.0 / (double) windowSize;
    const auto feedback = feedbackMode.load();

    auto* usePeakParam = getParam (usePeakIndex);
    auto* autoReleaseParam = getParam (autoReleaseIndex);
    const auto usePeak = usePeakParam != nullptr && usePeakParam->getValueInUnits() != 0.0f;
    const auto autoRelease = autoReleaseParam != nullptr && autoReleaseParam->getValueInUnits() != 0.0f;

    const auto attackCoef = (float) std::exp (-1000.0 / ((double) attackMs.load() * rate));
    auto releaseCoef = (float) std::exp (-1000.0 / ((double) releaseMs.load() * rate));
    // exp (-1000 / (time r)) as a power of two, time = 20 / inverseRelease ms
    const auto releaseExponent = (float) (-50.0 / rate * 1.4426950408889634);
    auto inverseRelease = 0.0f;
    const bool raisingModes = mode == compressUpwards || mode == expandDownwards;

    // Levels at which the computer asks for no change at all, so most samples skip the logarithms:
    // the downward and upward-expansion modes act only above quiet, the other two only below loud.
    const auto kneeReach = juce::jmax (0.0f, 24.0f * k - 0.1f);
    const auto quietEdge = t - kneeReach;
    const auto loudEdge = t + kneeReach;
    const auto quietLevel = juce::Decibels::decibelsToGain (quietEdge, noFloorDb);
    const auto loudLevel = juce::Decibels::decibelsToGain (loudEdge, noFloorDb);
    const bool neverChanges = r == 0.0f || mode < compressDownwards || mode > expandUpwards;
    const GainCurve curve (mode, t, r, k);

    const auto historyPeriod = juce::jmax (1, (int) (rate / (double) juce::jmax (1.0f, historyRate.load())));
    const auto position = context->playHead.getPosition();
    const bool playing = position.hasValue() && position->getIsPlaying();

    meters.inputLevel = 0.5f * (meters.inputRms[0].load() + meters.inputRms[1].load());

    // A new window length starts both windows and both sums afresh before either channel runs: a sum
    // cleared after its channel had filled the window would stay too low for good.
    if (rmsWindowSize != windowSize)
    {
        rmsWindowSize = windowSize;
        std::fill (rmsWindows.begin(), rmsWindows.begin() + 2 * windowSize, 0.0f);
        rmsWindowPos = 0;

        for (auto& d : detectors)
            d.sumSquares = 0.0;
    }

    // two channels of each, interleaved
    for (auto* scratch : { &inputScratch, &rmsScratch, &envelopeScratch, &releaseScratch, &peakScratch })
        if (scratch->size() < 2 * (size_t) numSamples)
            scratch->resize (2 * (size_t) numSamples);

    auto* rms = rmsScratch.data();
    auto* envelopes = envelopeScratch.data();
    const float* inputs[2] = { detector.getReadPointer (0), detector.getReadPointer (juce::jmin (1, detector.getNumChannels() - 1)) };

    DetectorBlocks::Window ring { rmsWindows.data(), windowSize, rmsWindowPos };
    DetectorBlocks::ChannelPair state;

    for (int j = 0; j < 2; ++j)
    {
        state.peak[j] = detectors[(size_t) j].peak;
        state.sumSquares[j] = detectors[(size_t) j].sumSquares;
        state.envelope[j] = detectors[(size_t) j].envelope;
    }

    if (feedback)
    {
        // The level depends on the envelope, so level and envelope are one chain, sample by sample.
        for (int j = 0; j < 2; ++j)
        {
            const auto* input = inputs[j];
            auto peak = state.peak[j], envelope = state.envelope[j];
            auto sum = state.sumSquares[j];
            auto pos = ring.pos;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = std::abs (input[i]);
                peak = x > peak ? x : peak * peakDecay;

                const auto y = x * envelope;
                const auto square = y * y;
                auto& slot = ring.squares[2 * pos + j];
                sum = sum - (double) slot + (double) square;
                slot = square;
                pos = pos + 1 < windowSize ? pos + 1 : 0;
                sum = juce::jmax (0.0, sum);

                const auto level = std::sqrt ((float) (sum * perWindowSample));
                rms[2 * i + j] = level;

                // The automatic release, 20 peak / rms ms within 0.005..5000 ms, stays in force until it
                // is worked out again. Its coefficient takes the inverse, rms / peak, within 0.004..4000.
                if (autoRelease && level > 0.0f)
                {
                    inverseRelease = juce::jlimit (0.004f, 4000.0f, level / peak);
                    releaseCoef = FastLevelMath::exp2 (releaseExponent * inverseRelease);
                }

                const auto v = usePeak ? peak : level;
                const bool attacking = raisingModes ? v < envelope : v > envelope;
                envelope = v + (attacking ? attackCoef : releaseCoef) * (envelope - v);
                envelopes[2 * i + j] = envelope;
            }

            state.peak[j] = peak;
            state.envelope[j] = envelope;
            state.sumSquares[j] = sum;

            if (j == 1)
                ring.pos = pos;
        }
    }
    else
    {
        // Both channels go through each pass together: their chains from sample to sample are
        // independent and share each step.
        auto* pairs = inputScratch.data();
        DetectorBlocks::interleave (inputs[0], inputs[1], pairs, numSamples);

        const DetectorBlocks::LevelSettings level { peakDecay, perWindowSample };
        const DetectorBlocks::FollowSettings follow { attackCoef, raisingModes, usePeak };

        if (! autoRelease)
        {
            // With a steady release the envelope follows in the level's own pass.
            DetectorBlocks::levelsAndEnvelopes (pairs, numSamples, ring, state, level, follow, releaseCoef, rms, envelopes);
        }
        else
        {
            // The level, then the release from it, then the envelope, each in a pass of its own.
            auto* peaks = peakScratch.data();
            auto* coefficients = releaseScratch.data();
            DetectorBlocks::levels (pairs, numSamples, ring, state, level, peaks, rms);
            DetectorBlocks::squareRoots (rms, 2 * numSamples);
            DetectorBlocks::releaseCoefficients (rms, peaks, coefficients, 2 * numSamples, releaseExponent);

            // The automatic release, 20 peak / rms ms within 0.005..5000 ms, stays in force until it is
            // worked out again, channel 1 carrying on from where channel 0 ended; a silent window keeps
            // the coefficient before it. Its coefficient takes the inverse, rms / peak, within 0.004..4000.
            auto lastAudible = [&] (int j) {
                for (int i = numSamples - 1; i >= 0; --i)
                    if (rms[2 * i + j] > 0.0f)
                        return i;
                return -1;
            };

            const int last[2] = { lastAudible (0), lastAudible (1) };
            float carry[2] = { releaseCoef, last[0] >= 0 ? coefficients[2 * last[0]] : releaseCoef };
            DetectorBlocks::envelopesWithReleases (rms, peaks, coefficients, numSamples, state, follow, carry, envelopes);

            for (int j = 0; j < 2; ++j)
                if (last[j] >= 0)
                    inverseRelease = juce::jlimit (0.004f, 4000.0f, rms[2 * last[j] + j] / peaks[2 * last[j] + j]);
        }
    }

    rmsWindowPos = ring.pos;

    for (int j = 0; j < 2; ++j)
    {
        auto& d = detectors[(size_t) j];
        d.peak = state.peak[j];
        d.sumSquares = state.sumSquares[j];
        d.envelope = state.envelope[j];
        d.gains.resize ((size_t) numSamples);
    }

    // the gains of both channels at once, then each channel's own
    auto* pairGains = releaseScratch.data();
    gainsAreUnity = neverChanges
                    || DetectorBlocks::gainsOfEnvelopes (curve, envelopes, pairGains, 2 * numSamples, raisingModes ? loudLevel : quietLevel);

    if (gainsAreUnity)
    {
        for (auto& d : detectors)
            std::fill (d.gains.begin(), d.gains.end(), 1.0f);
    }
    else
    {
        DetectorBlocks::deinterleave (pairGains, detectors[0].gains.data(), detectors[1].gains.data(), numSamples);
    }

    for (int j = 0; j < 2; ++j)
    {
        auto& d = detectors[(size_t) j];
        const auto* gains = d.gains.data();

        // one point of history every historyPeriod samples
        const auto firstPoint = juce::jmax (0, historyPeriod - 1 - d.historyCounter);

        if (firstPoint >= numSamples)
        {
            d.historyCounter += numSamples;
        }
        else
        {
            const auto points = (numSamples - 1 - firstPoint) / historyPeriod + 1;

            if (playing)
                pushHistory (j, rms + j, gains, firstPoint, points, historyPeriod);

            d.historyCounter = numSamples - 1 - (firstPoint + (points - 1) * historyPeriod);
        }

        meters.envelope[j] = d.envelope;
    }

    if (inverseRelease > 0.0f)
        autoReleaseMs = 20.0f / inverseRelease;
}

void CompressorProcessor::pushHistory (int index, const float* rmsPairs, const float* gains, int first, int points, int period)
{
    // a few points at a time into each FIFO, which drops what finds no room as single points would
    constexpr int batch = 16;
    float in[batch], out[batch], change[batch];

    for (int done = 0; done < points; done += batch)
    {
        const auto count = juce::jmin (batch, points - done);

        for (int k = 0; k < count; ++k)
        {
            const auto i = first + (done + k) * period;
            const auto rms = rmsPairs[2 * i], gain = gains[i];
            in[k] = historyDb (rms);
            out[k] = historyDb (rms * gain);
            change[k] = historyDb (gain);
        }

        historyFifos[(size_t) index].push (in, count);
        historyFifos[(size_t) (2 + index)].push (out, count);
        historyFifos[(size_t) (4 + index)].push (change, count);
    }
}

//==============================================================================
void CompressorProcessor::ensureWorkSize (int numSamples)
{
    if (detectorBuffer.getNumSamples() == numSamples)
        return;

    // keeps its memory when the block shrinks; only a block longer than any before allocates
    for (auto* buffer : { &detectorBuffer, &midSideBuffer, &saturationBuffer })
        buffer->setSize (2, numSamples, true, true, true);
}

void CompressorProcessor::makeDetectorSignal (const juce::AudioBuffer<float>& block, int source, int numSamples)
{
    const auto last = block.getNumChannels() - 1;
    const auto* l = block.getReadPointer (juce::jmin (source, last));
    const auto* r = block.getReadPointer (juce::jmin (source + 1, last));
    auto* d0 = detectorBuffer.getWritePointer (0);
    auto* d1 = detectorBuffer.getWritePointer (1);

    if (useMidSideMode.load())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            d0[i] = (float) (((double) l[i] + (double) r[i]) * 0.5);
            d1[i] = (float) (((double) r[i] - (double) l[i]) * 0.5);
        }
        return;
    }

    auto* link = getParam (stereoLinkIndex);
    const auto unlinked = 1.0 - (link != nullptr && link->getValueObject() != nullptr ? (double) link->getNormalisedValue() : 0.0);

    int i = 0;

#if DETECTOR_SIGNAL_WIDE
    if (DetectorBlocks::widestLanes() >= 8)
        i = linkedDetectorSignalWide (l, r, d0, d1, numSamples, unlinked);
#endif

#if FAST_LEVEL_MATH_VECTORS
    // the same double-precision steps, two samples at a time
    const auto half = _mm_set1_pd (0.5), u = _mm_set1_pd (unlinked);

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto left = _mm_loadu_ps (l + i), right = _mm_loadu_ps (r + i);
        __m128 out[2];

        for (int h = 0; h < 2; ++h)
        {
            const auto a = _mm_cvtps_pd (h == 0 ? left : _mm_movehl_ps (left, left));
            const auto b = _mm_cvtps_pd (h == 0 ? right : _mm_movehl_ps (right, right));
            const auto mid = _mm_mul_pd (_mm_add_pd (a, b), half);
            const auto side = _mm_mul_pd (_mm_mul_pd (_mm_sub_pd (b, a), half), u);
            out[h] = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (mid, side)), _mm_cvtpd_ps (_mm_add_pd (mid, side)));
        }

        // out[h] holds (mid - side) of two samples, then (mid + side) of the same two
        _mm_storeu_ps (d0 + i, _mm_movelh_ps (out[0], out[1]));
        _mm_storeu_ps (d1 + i, _mm_movehl_ps (out[1], out[0]));
    }
#endif

    for (; i < numSamples; ++i)
    {
        const auto mid = ((double) l[i] + (double) r[i]) * 0.5;
        const auto side = ((double) r[i] - (double) l[i]) * 0.5 * unlinked;
        d0[i] = (float) (mid - side);
        d1[i] = (float) (mid + side);
    }
}

void CompressorProcessor::applyLookahead (juce::AudioBuffer<float>& block, int numSamples)
{
    const auto length = lookaheadRing.getNumSamples();
    const auto delay = juce::jmin (length - 1, lookaheadSamplesAt (getSampleRate()));

    CircularBuffer::writeWithGainRamp (lookaheadRing, lookaheadWritePos, block, 1.0f, 1.0f);

    // without a delay the block would read back just what it wrote
    if (delay > 0)
    {
        const auto readPos = (10 * length + lookaheadWritePos - delay) % length;
        CircularBuffer::readReplacingWithGainRamp (block, lookaheadRing, readPos, 1.0f, 1.0f);
    }

    lookaheadWritePos = (lookaheadWritePos + numSamples) % length;
}

void CompressorProcessor::applyGains (juce::AudioBuffer<float>& block, int numSamples)
{
    if (! useMidSideMode.load() || block.getNumChannels() < 2)
    {
        // a gain of 1 leaves every (finite) sample as it is
        if (gainsAreUnity)
            return;

        for (int c = 0; c < block.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (block.getWritePointer (c), getGains (c % 2), numSamples);
        return;
    }

    // The mid and side signals of the (delayed) main input take their gains, then become left and right
    // again. The main input is always what is heard, even while the detector reads the side-chain.
    auto* mid = midSideBuffer.getWritePointer (0);
    auto* side = midSideBuffer.getWritePointer (1);
    auto* l = block.getWritePointer (0);
    auto* r = block.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        mid[i] = (float) (((double) l[i] + (double) r[i]) * 0.5);
        side[i] = (float) (((double) r[i] - (double) l[i]) * 0.5);
    }

    const auto midBy = midCompBy.load(), sideBy = sideCompBy.load();

    if (midBy == 0 || midBy == 1)
        juce::FloatVectorOperations::multiply (mid, getGains (midBy), numSamples);

    if (sideBy == 0 || sideBy == 1)
        juce::FloatVectorOperations::multiply (side, getGains (sideBy), numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = mid[i] - side[i];
        r[i] = mid[i] + side[i];
    }
}

void CompressorProcessor::applyOutputGain (juce::AudioBuffer<float>& block, int source, int numSamples, const float* inputRms)
{
    auto* makeup = getParam (autoMakeupIndex);
    const auto automatic = makeup != nullptr && makeup->getValueObject() != nullptr && makeup->getNormalisedValue() > 0.0f;

    if (automatic)
    {
        for (int j = 0; j < 2; ++j)
        {
            if (numSamples <= 0 || source + j >= block.getNumChannels() || block.hasBeenCleared())
                continue;

            const auto out = std::sqrt (sumOfSquares (block.getReadPointer (source + j), numSamples) / numSamples);
            const auto target = (double) inputRms[j] / out;

            // a bad block must not leave the smoother on a non-number for good
            if (out != 0.0 && std::isfinite (target))
                outputGains[(size_t) j].setTargetValue ((float) target);
        }
    }
    else
    {
        auto* post = getParam (postGainIndex);
        const auto db = post != nullptr && post->getValueObject() != nullptr ? post->getValueInUnits() : 0.0f;
        const auto target = juce::Decibels::decibelsToGain (db, -100.0f);

        for (auto& gain : outputGains)
            gain.setTargetValue (target);
    }

    for (int j = 0; j < 2; ++j)
    {
        auto& gain = outputGains[(size_t) j];
        const auto from = gain.getCurrentValue();
        gain.skip (numSamples);
        const auto to = gain.getCurrentValue();

        if (j < block.getNumChannels())
            rampChannel (block, j, numSamples, from, to);
    }
}

void CompressorProcessor::applySaturation (juce::AudioBuffer<float>& block, int numSamples)
{
    const auto channels = juce::jmin (2, block.getNumChannels());
    float before = 0.0f;
    bool any = false;

    for (int index : { softClipIndex, saturationIndex, tanhSaturationIndex })
    {
        auto* param = getParam (index);

        if (param == nullptr || param->getValueObject() == nullptr || ! param->isHeldOrInGesture())
            continue;

        const auto amount = param->getNormalisedValue();

        if (! (amount > 0.0f))
            continue;

        if (! any)
            before = meanRms (block, numSamples);

        any = true;

        for (int c = 0; c < 2; ++c)
        {
            if (c < channels)
                saturationBuffer.copyFrom (c, 0, block, c, 0, numSamples);
            else
                saturationBuffer.clear (c, 0, numSamples);
        }

        if (index == softClipIndex)
        {
            softClipStereo (saturationBuffer);
        }
        else if (index == saturationIndex)
        {
            tanhDriveBuffer (saturationBuffer, 0.0f);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
                tanhInPlace (saturationBuffer.getWritePointer (c), numSamples, 2.0f);
        }

        for (int c = 0; c < block.getNumChannels(); ++c)
            block.applyGain (c, 0, numSamples, 1.0f - amount);

        for (int c = 0; c < channels; ++c)
            block.addFrom (c, 0, saturationBuffer, c, 0, numSamples, amount);
    }

    meters.saturationChange = any ? before - meanRms (block, numSamples) : 0.0f;
}

void CompressorProcessor::startAgain()
{
    lookaheadRing.clear();

    // a non-number in the envelope or the peak would stay there and stop the compression for good
    rmsWindowSize = 0;

    for (auto& d : detectors)
    {
        d.sumSquares = 0.0;
        d.peak = 0.0f;
        d.envelope = 0.0f;
    }

    for (auto& gain : outputGains)
        if (! std::isfinite (gain.getCurrentValue()) || ! std::isfinite (gain.getTargetValue()))
            gain.setCurrentAndTargetValue (0.0f);

    if (! std::isfinite (lastPreGain))
        lastPreGain = 0.0f;

    sidechainFilter.reset();
}

//==============================================================================
void CompressorProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getNormalisedValue() == 0.0f)
        return;

    const auto n = buffer.getNumSamples();
    const auto c = buffer.getNumChannels();

    if (n <= 0 || c <= 0)
        return;

    ensureWorkSize (n);

    auto* sidechain = getParam (sidechainIndex);
    const auto source = c >= 4 && sidechain != nullptr && sidechain->getValueInUnits() != 0.0f ? 2 : 0;

    const auto inputLevels = pairRms (buffer, source, n);
    const float inputRms[2] = { inputLevels[0], inputLevels[1] };
    meters.inputRms[0] = inputRms[0];
    meters.inputRms[1] = inputRms[1];

    auto* pre = getParam (preGainIndex);
    const auto preGain = pre != nullptr && pre->getValueObject() != nullptr ? juce::Decibels::decibelsToGain (pre->getValueInUnits(), noFloorDb) : 1.0f;

    for (int ch = 0; ch < c; ++ch)
        rampChannel (buffer, ch, n, lastPreGain, preGain);

    lastPreGain = preGain;

    makeDetectorSignal (buffer, source, n);

    if (sidechainFilter.enabledParam.getValueInUnits() != 0.0f)
    {
        filterMidi.clear();
        sidechainFilter.processBlock (detectorBuffer, filterMidi);
    }

    computeGains (detectorBuffer, n);
    applyLookahead (buffer, n);
    applyGains (buffer, n);

    meters.compressedLevel = meanRms (buffer, n);

    applyOutputGain (buffer, source, n, inputRms);
    applySaturation (buffer, n);

    if (listenToDetector.load())
        for (int ch = 0; ch < juce::jmin (2, c); ++ch)
            buffer.copyFrom (ch, 0, detectorBuffer, ch, 0, n);

    const auto outputLevels = pairRms (buffer, source, n);
    const auto outLeft = outputLevels[0], outRight = outputLevels[1];
    meters.outputRms[0] = outLeft;
    meters.outputRms[1] = outRight;

    // One bad sample silences this block and the state starts from nothing, instead of poisoning every
    // block after it. Any channel counts: a non-number in either stays in the detector.
    bool finite = std::isfinite (outLeft) && std::isfinite (outRight);

    if (source != 0)
        for (int ch = 0; ch < juce::jmin (2, c) && finite; ++ch)
            finite = std::isfinite (channelRms (buffer, ch, n));

    if (! finite || ! std::isfinite (detectors[0].envelope) || ! std::isfinite (detectors[1].envelope))
    {
        buffer.clear();
        startAgain();
    }
}
