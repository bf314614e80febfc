// The compressor's gain computer, its detector and its block processing.

#include "effects/tone/compressor/CompressorProcessor.h"

#include "dsp/CircularBuffer.h"
#include "dsp/SoftClip.h"
#include "effects/tone/compressor/FastLevelMath.h"

#include <cmath>

namespace
{
constexpr float silentDb = -200.0f;

float levelDb (float level) noexcept
{
    return level > 0.0f ? juce::jmax (silentDb, 20.0f * std::log10 (level)) : silentDb;
}

// The change outside the knee: positive lowers, negative raises.
float baseChangeDb (float levelInDb, int mode, float t, float r) noexcept
{
    switch (mode)
    {
        case CompressorProcessor::compressDownwards: return levelInDb > t ? (levelInDb - t) * r : 0.0f;
        case CompressorProcessor::compressUpwards: return levelInDb < t ? -(t - levelInDb) * r : 0.0f;
        case CompressorProcessor::expandDownwards: return levelInDb < t ? (t - levelInDb) * r : 0.0f;
        case CompressorProcessor::expandUpwards: return levelInDb > t ? -(levelInDb - t) * r : 0.0f;
        default: return 0.0f;
    }
}

// The gain computer for one set of settings, on levels in dB.
struct GainCurve
{
    GainCurve (int modeToUse, float thresholdDb, float ratio, float kneeValue) noexcept
        : mode (modeToUse), t (thresholdDb), r (ratio), kneeOn (kneeValue != 0.0f)
    {
        // Outside the knee every mode is (l - t) times a slope on one side of the threshold and 0 on
        // the other: modes 0 and 3 act above it, 1 and 2 below; 0 and 1 with slope r, 2 and 3 with -r.
        actsBelow = mode == CompressorProcessor::compressUpwards || mode == CompressorProcessor::expandDownwards;
        slope = mode == CompressorProcessor::compressDownwards || mode == CompressorProcessor::compressUpwards ? r : -r;

        if (mode < CompressorProcessor::compressDownwards || mode > CompressorProcessor::expandUpwards)
            slope = 0.0f;

        if (! kneeOn)
            return;

        // a quadratic Bezier from the straight part below the knee (width 2 w) to the one above it
        const auto w = 24.0f * kneeValue;
        halfBand = w - 0.1f;
        kneeStart = t - w;
        inverseSpan = 1.0f / (2.0f * w);
        p0 = (t - w) + baseChangeDb (juce::jmax (silentDb, t - w), mode, t, r);
        p2 = (t + w) + baseChangeDb (t + w, mode, t, r);
    }

    float changeDb (float l) const noexcept
    {
        if (kneeOn && std::abs (l - t) < halfBand)
        {
            const auto u = juce::jlimit (0.0f, 1.0f, (l - kneeStart) * inverseSpan);
            return (1.0f - u) * (1.0f - u) * p0 + 2.0f * u * (1.0f - u) * t + u * u * p2 - l;
        }

        const auto d = l - t;
        return (actsBelow ? d < 0.0f : d > 0.0f) ? d * slope : 0.0f;
    }

    int mode;
    float t, r;
    bool kneeOn, actsBelow = false;
    float slope = 0.0f, halfBand = 0.0f, kneeStart = 0.0f, inverseSpan = 0.0f, p0 = 0.0f, p2 = 0.0f;
};

// The detector's level in dB, by the fast logarithm.
inline float fastLevelDb (float level) noexcept
{
    return level > 0.0f ? juce::jmax (silentDb, 6.02059991f * FastLevelMath::log2 (level)) : silentDb;
}

// The level the history shows: -100 dB for silence, at most 20 (+26 dB).
float historyDb (float level) noexcept
{
    return level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (juce::jmin (level, 20.0f))) : -100.0f;
}

// The meters' RMS. Eight running sums keep the loop free of a chain through one accumulator; a
// non-number anywhere in the channel makes the result one.
float channelRms (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (channel >= buffer.getNumChannels() || numSamples <= 0)
        return 0.0f;

    const auto* s = buffer.getReadPointer (channel);
    float sums[8] = {};
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
        for (int k = 0; k < 8; ++k)
            sums[k] += s[i + k] * s[i + k];

    for (; i < numSamples; ++i)
        sums[0] += s[i] * s[i];

    const auto total = (double) ((sums[0] + sums[1]) + (sums[2] + sums[3])) + (double) ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    return (float) std::sqrt (total / numSamples);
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

//==============================================================================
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

    for (auto* scratch : { &rmsScratch, &envelopeScratch, &releaseScratch })
        if (scratch->size() < (size_t) numSamples)
            scratch->resize ((size_t) numSamples);

    auto* rmsValues = rmsScratch.data();
    auto* envelopes = envelopeScratch.data();
    auto* releases = releaseScratch.data();

    for (int j = 0; j < 2; ++j)
    {
        auto& d = detectors[(size_t) j];
        d.gains.resize ((size_t) numSamples);

        const auto* input = detector.getReadPointer (juce::jmin (j, detector.getNumChannels() - 1));
        auto* window2 = d.rmsWindow.data();
        auto* gains = d.gains.data();
        auto peak = d.peak, envelope = d.envelope;
        auto sum = d.sumSquares;
        auto pos = d.rmsWindowPos;

        // The level, then the envelope, then the gains, each in a pass of its own: only the envelope is
        // a chain from sample to sample, unless feedback makes the level depend on it too.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = std::abs (input[i]);
            peak = x > peak ? x : peak * peakDecay;

            const auto y = feedback ? x * envelope : x;
            const auto square = y * y;
            sum = sum - (double) window2[pos] + (double) square;
            window2[pos] = square;
            pos = pos + 1 < windowSize ? pos + 1 : 0;
            sum = juce::jmax (0.0, sum);

            const auto rms = std::sqrt ((float) (sum * perWindowSample));
            rmsValues[i] = rms;

            // The automatic release, 20 peak / rms ms within 0.005..5000 ms, stays in force until it is
            // worked out again. Its coefficient takes the inverse, rms / peak, within 0.004..4000.
            if (autoRelease && rms > 0.0f)
            {
                inverseRelease = juce::jlimit (0.004f, 4000.0f, rms / peak);
                releaseCoef = FastLevelMath::exp2 (releaseExponent * inverseRelease);
            }

            releases[i] = releaseCoef;

            const auto v = usePeak ? peak : rms;

            if (feedback)
            {
                const bool attacking = raisingModes ? v < envelope : v > envelope;
                envelope = v + (attacking ? attackCoef : releaseCoef) * (envelope - v);
                envelopes[i] = envelope;
            }
            else
            {
                envelopes[i] = v;
            }
        }

        if (! feedback)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = envelopes[i];
                const bool attacking = raisingModes ? v < envelope : v > envelope;
                envelope = v + (attacking ? attackCoef : releases[i]) * (envelope - v);
                envelopes[i] = envelope;
            }
        }

        // the gain of each envelope; levels the curve leaves alone skip the logarithms
        auto gainPass = [&] (auto changes) {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto e = envelopes[i];
                float gain = 1.0f;

                if (changes (e))
                {
                    const auto change = -curve.changeDb (fastLevelDb (e));
                    gain = change > -100.0f ? FastLevelMath::exp2 (change * 0.166096405f) : 0.0f;
                }

                gains[i] = gain;
            }
        };

        if (neverChanges)
            std::fill (gains, gains + numSamples, 1.0f);
        else if (raisingModes)
            gainPass ([loudLevel] (float e) { return e < loudLevel; });
        else
            gainPass ([quietLevel] (float e) { return e > quietLevel; });

        for (int i = 0; i < numSamples; ++i)
        {
            if (++d.historyCounter >= historyPeriod)
            {
                d.historyCounter = 0;

                if (playing)
                    pushHistory (d, j, rmsValues[i], gains[i]);
            }
        }

        d.peak = peak;
        d.envelope = envelope;
        d.sumSquares = sum;
        d.rmsWindowPos = pos;
        meters.envelope[j] = envelope;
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

    for (int i = 0; i < numSamples; ++i)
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
            {
                auto* s = saturationBuffer.getWritePointer (c);
                for (int i = 0; i < numSamples; ++i)
                    s[i] = std::tanh (2.0f * s[i]);
            }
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
