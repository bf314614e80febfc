// The compressor's gain computer, its detector and its block processing.

#include "effects/tone/compressor/CompressorProcessor.h"

#include "dsp/BlockLevels.h"
#include "dsp/CircularBuffer.h"
#include "dsp/SoftClip.h"
#include "dsp/FastLevelMath.h"
#include "effects/tone/compressor/GainCurve.h"

#include <cmath>

namespace
{
constexpr float silentDb = GainCurve::silentDb;

float levelDb (float level) noexcept
{
    return level > 0.0f ? juce::jmax (silentDb, 20.0f * std::log10 (level)) : silentDb;
}

// The level the history shows: -100 dB for silence, at most 20 (+26 dB).
float historyDb (float level) noexcept
{
    return level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (juce::jmin (level, 20.0f))) : -100.0f;
}

// The meters' RMS; a non-number anywhere in the channel makes the result one.
float channelRms (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (channel >= buffer.getNumChannels() || numSamples <= 0)
        return 0.0f;

    return blockRms (buffer.getReadPointer (channel), numSamples);
}

float meanRms (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    return 0.5f * channelRms (buffer, 1, numSamples) + 0.5f * channelRms (buffer, 0, numSamples);
}

double sumOfSquares (const float* samples, int numSamples) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * (double) samples[i];

    return sum;
}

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
    const auto quietLevel = std::pow (10.0f, quietEdge / 20.0f);
    const auto loudLevel = std::pow (10.0f, loudEdge / 20.0f);
    const bool neverChanges = r == 0.0f || mode < compressDownwards || mode > expandUpwards;
    const GainCurve curve (mode, t, r, k);

    const auto historyPeriod = juce::jmax (1, (int) (rate / (double) juce::jmax (1.0f, historyRate.load())));
    const auto position = context->playHead.getPosition();
    const bool playing = position.hasValue() && position->getIsPlaying();

    meters.inputLevel = 0.5f * (meters.inputRms[0].load() + meters.inputRms[1].load());

    // A new window length starts both windows and both sums afresh before either channel runs: a sum
    // cleared after its channel had filled the window would stay too low for good.
    if (detectors[0].windowSize != windowSize || detectors[1].windowSize != windowSize)
    {
        for (auto& d : detectors)
        {
            d.windowSize = windowSize;
            std::fill (d.rmsWindow.begin(), d.rmsWindow.begin() + windowSize, 0.0f);
            d.rmsWindowPos = 0;
            d.sumSquares = 0.0;
        }
    }

    // two channels of each
    for (auto* scratch : { &rmsScratch, &envelopeScratch, &releaseScratch, &peakScratch })
        if (scratch->size() < 2 * (size_t) numSamples)
            scratch->resize (2 * (size_t) numSamples);

    float* rmsValues[2] = { rmsScratch.data(), rmsScratch.data() + numSamples };
    float* envelopes[2] = { envelopeScratch.data(), envelopeScratch.data() + numSamples };
    float* releases[2] = { releaseScratch.data(), releaseScratch.data() + numSamples };
    float* peaks[2] = { peakScratch.data(), peakScratch.data() + numSamples };
    const float* inputs[2] = { detector.getReadPointer (0), detector.getReadPointer (juce::jmin (1, detector.getNumChannels() - 1)) };

    if (feedback)
    {
        // The level depends on the envelope, so level and envelope are one chain, sample by sample.
        for (int j = 0; j < 2; ++j)
        {
            auto& d = detectors[(size_t) j];
            const auto* input = inputs[j];
            auto* window2 = d.rmsWindow.data();
            auto peak = d.peak, envelope = d.envelope;
            auto sum = d.sumSquares;
            auto pos = d.rmsWindowPos;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = std::abs (input[i]);
                peak = x > peak ? x : peak * peakDecay;

                const auto y = x * envelope;
                const auto square = y * y;
                sum = sum - (double) window2[pos] + (double) square;
                window2[pos] = square;
                pos = pos + 1 < windowSize ? pos + 1 : 0;
                sum = juce::jmax (0.0, sum);

                const auto rms = std::sqrt ((float) (sum * perWindowSample));
                rmsValues[j][i] = rms;

                // The automatic release, 20 peak / rms ms within 0.005..5000 ms, stays in force until it
                // is worked out again. Its coefficient takes the inverse, rms / peak, within 0.004..4000.
                if (autoRelease && rms > 0.0f)
                {
                    inverseRelease = juce::jlimit (0.004f, 4000.0f, rms / peak);
                    releaseCoef = FastLevelMath::exp2 (releaseExponent * inverseRelease);
                }

                const auto v = usePeak ? peak : rms;
                const bool attacking = raisingModes ? v < envelope : v > envelope;
                envelope = v + (attacking ? attackCoef : releaseCoef) * (envelope - v);
                envelopes[j][i] = envelope;
            }

            d.peak = peak;
            d.envelope = envelope;
            d.sumSquares = sum;
            d.rmsWindowPos = pos;
        }
    }
    else
    {
        // Both channels go through each pass together: their chains from sample to sample are
        // independent and overlap.
        auto& d0 = detectors[0];
        auto& d1 = detectors[1];
        auto* w0 = d0.rmsWindow.data();
        auto* w1 = d1.rmsWindow.data();
        auto peak0 = d0.peak, peak1 = d1.peak;
        auto sum0 = d0.sumSquares, sum1 = d1.sumSquares;
        auto pos0 = d0.rmsWindowPos, pos1 = d1.rmsWindowPos;

        auto envelope0 = d0.envelope, envelope1 = d1.envelope;

        const auto follow = [attackCoef, raisingModes] (float v, float envelope, float release) {
            const bool attacking = raisingModes ? v < envelope : v > envelope;
            return v + (attacking ? attackCoef : release) * (envelope - v);
        };

        // the level of each sample, then afterLevel (sample, mean squares, peaks)
        const auto levelPass = [&] (auto afterLevel) {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x0 = std::abs (inputs[0][i]), x1 = std::abs (inputs[1][i]);
                peak0 = x0 > peak0 ? x0 : peak0 * peakDecay;
                peak1 = x1 > peak1 ? x1 : peak1 * peakDecay;
                peaks[0][i] = peak0;
                peaks[1][i] = peak1;

                const auto square0 = x0 * x0, square1 = x1 * x1;
                sum0 = sum0 - (double) w0[pos0] + (double) square0;
                sum1 = sum1 - (double) w1[pos1] + (double) square1;
                w0[pos0] = square0;
                w1[pos1] = square1;
                pos0 = pos0 + 1 < windowSize ? pos0 + 1 : 0;
                pos1 = pos1 + 1 < windowSize ? pos1 + 1 : 0;
                sum0 = juce::jmax (0.0, sum0);
                sum1 = juce::jmax (0.0, sum1);

                afterLevel (i, (float) (sum0 * perWindowSample), (float) (sum1 * perWindowSample), peak0, peak1);
            }

            d0.peak = peak0;
            d1.peak = peak1;
            d0.sumSquares = sum0;
            d1.sumSquares = sum1;
            d0.rmsWindowPos = pos0;
            d1.rmsWindowPos = pos1;
        };

        if (! autoRelease)
        {
            // With a steady release the envelope follows in the level's own pass, the two chains side by side.
            levelPass ([&] (int i, float meanSquare0, float meanSquare1, float p0, float p1) {
                const auto rms0 = std::sqrt (meanSquare0), rms1 = std::sqrt (meanSquare1);
                rmsValues[0][i] = rms0;
                rmsValues[1][i] = rms1;
                envelope0 = follow (usePeak ? p0 : rms0, envelope0, releaseCoef);
                envelope1 = follow (usePeak ? p1 : rms1, envelope1, releaseCoef);
                envelopes[0][i] = envelope0;
                envelopes[1][i] = envelope1;
            });
        }
        else
        {
            // The level, then the release from it, then the envelope, each in a pass of its own.
            levelPass ([&] (int i, float meanSquare0, float meanSquare1, float, float) {
                // squared here, rooted below
                rmsValues[0][i] = meanSquare0;
                rmsValues[1][i] = meanSquare1;
            });

            for (int j = 0; j < 2; ++j)
            {
                auto* rms = rmsValues[j];
                int i = 0;
#if FAST_LEVEL_MATH_VECTORS
                for (; i + 4 <= numSamples; i += 4)
                    _mm_storeu_ps (rms + i, _mm_sqrt_ps (_mm_loadu_ps (rms + i)));
#endif
                for (; i < numSamples; ++i)
                    rms[i] = std::sqrt (rms[i]);
            }

            {
                // The automatic release, 20 peak / rms ms within 0.005..5000 ms, stays in force until it is
                // worked out again (channel 1 carries on from channel 0). Its coefficient takes the inverse,
                // rms / peak, within 0.004..4000.
                auto inverseOf = [] (float rms, float peak) { return juce::jlimit (0.004f, 4000.0f, rms / peak); };

                for (int j = 0; j < 2; ++j)
                {
                    const auto* rms = rmsValues[j];
                    const auto* peak = peaks[j];
                    auto* coefficients = releases[j];
                    DetectorBlocks::releaseCoefficients (rms, peak, coefficients, numSamples, releaseExponent);

                    // a silent window keeps the coefficient before it
                    int last = -1;

                    for (int i = 0; i < numSamples; ++i)
                    {
                        if (rms[i] > 0.0f)
                        {
                            releaseCoef = coefficients[i];
                            last = i;
                        }

                        coefficients[i] = releaseCoef;
                    }

                    if (last >= 0)
                        inverseRelease = inverseOf (rms[last], peak[last]);
                }
            }

            for (int i = 0; i < numSamples; ++i)
            {
                envelope0 = follow (usePeak ? peaks[0][i] : rmsValues[0][i], envelope0, releases[0][i]);
                envelope1 = follow (usePeak ? peaks[1][i] : rmsValues[1][i], envelope1, releases[1][i]);
                envelopes[0][i] = envelope0;
                envelopes[1][i] = envelope1;
            }
        }

        d0.envelope = envelope0;
        d1.envelope = envelope1;
    }

    for (int j = 0; j < 2; ++j)
    {
        auto& d = detectors[(size_t) j];
        d.gains.resize ((size_t) numSamples);
        auto* gains = d.gains.data();

        if (neverChanges)
            std::fill (gains, gains + numSamples, 1.0f);
        else
            DetectorBlocks::gainsOfEnvelopes (curve, envelopes[j], gains, numSamples, raisingModes ? loudLevel : quietLevel);

        // one point of history every historyPeriod samples
        const auto firstPoint = juce::jmax (0, historyPeriod - 1 - d.historyCounter);

        if (firstPoint >= numSamples)
        {
            d.historyCounter += numSamples;
        }
        else
        {
            int i = firstPoint;

            for (; i < numSamples; i += historyPeriod)
                if (playing)
                    pushHistory (d, j, rmsValues[j][i], gains[i]);

            d.historyCounter = numSamples - 1 - (i - historyPeriod);
        }
        meters.envelope[j] = d.envelope;
    }

    if (inverseRelease > 0.0f)
        autoReleaseMs = 20.0f / inverseRelease;
}

void CompressorProcessor::pushHistory (DetectorChannel&, int index, float rms, float gain)
{
    const auto in = historyDb (rms), out = historyDb (rms * gain), change = historyDb (gain);
    historyFifos[(size_t) index].push (&in, 1);
    historyFifos[(size_t) (2 + index)].push (&out, 1);
    historyFifos[(size_t) (4 + index)].push (&change, 1);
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
    const auto readPos = (10 * length + lookaheadWritePos - delay) % length;
    CircularBuffer::readReplacingWithGainRamp (block, lookaheadRing, readPos, 1.0f, 1.0f);
    lookaheadWritePos = (lookaheadWritePos + numSamples) % length;
}

void CompressorProcessor::applyGains (juce::AudioBuffer<float>& block, int numSamples)
{
    if (! useMidSideMode.load() || block.getNumChannels() < 2)
    {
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
        const auto target = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;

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
    for (auto& d : detectors)
    {
        d.windowSize = 0;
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

    const float inputRms[2] = { channelRms (buffer, source, n), channelRms (buffer, source + 1, n) };
    meters.inputRms[0] = inputRms[0];
    meters.inputRms[1] = inputRms[1];

    auto* pre = getParam (preGainIndex);
    const auto preGain = pre != nullptr && pre->getValueObject() != nullptr ? std::pow (10.0f, pre->getValueInUnits() / 20.0f) : 1.0f;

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

    const auto outLeft = channelRms (buffer, source, n), outRight = channelRms (buffer, source + 1, n);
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
