/*
 * Splits the signal into four bands at three crossover frequencies, gives each its own ramped gain
 * and sums them again, then feeds an analyser. prepare loads one set of designs into the filter
 * tree, and process sets the ramp targets and works through the block in chunks. processChunk
 * peels off the lowest remaining band three times and leaves the top band in the buffer itself.
 * computeResponseCurve rebuilds the same designs from the stored rate and the published gains, so
 * it needs nothing from the running filters.
 */
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"

#include "dsp/FiniteCheck.h"
#include "dsp/GainMath.h"
#include "effects/tone/EffectSkeleton.h"
#include "framework/Ranges.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double firstCurveMel = 31.748415, curveMelSpan = 3785.165;

// The sections of each band path, as designed at a rate: what the audio runs and the curve evaluates.
struct BandDesigns
{
    explicit BandDesigns (double rate)
    {
        for (int k = 0; k < 3; ++k)
        {
            lp[k] = Dsp::butterworthLowPass (rate, MultiBandEQProcessor::crossoverHz[k]);
            hp[k] = Dsp::butterworthHighPass (rate, MultiBandEQProcessor::crossoverHz[k]);
            ap[k] = Dsp::butterworthAllPass (rate, MultiBandEQProcessor::crossoverHz[k]);
        }
    }

    // band 0 = LP300² AP1200 AP2200, band 1 = HP300² LP1200² AP2200, band 2 = HP300² HP1200² LP2200²,
    // band 3 = HP300² HP1200² HP2200²
    std::complex<double> bandResponse (int band, double normalised) const
    {
        const auto r = [normalised] (const Dsp::Biquad& s) { return s.response (normalised); };
        // A crossover slope is the same section run twice in series, hence the squared response.
        const auto sq = [&r] (const Dsp::Biquad& s) { return r (s) * r (s); };

        switch (band)
        {
            // Each lower band takes the all-passes of the splits it skips. That gives all four
            // bands the same phase, so at unit gain they add up to an all-pass and not to a dip at
            // each crossover.
            case 0: return sq (lp[0]) * r (ap[1]) * r (ap[2]);
            case 1: return sq (hp[0]) * sq (lp[1]) * r (ap[2]);
            case 2: return sq (hp[0]) * sq (hp[1]) * sq (lp[2]);
            default: return sq (hp[0]) * sq (hp[1]) * sq (hp[2]);
        }
    }

    Dsp::Biquad lp[3], hp[3], ap[3];
};
} // namespace

void MultiBandEQProcessor::Tree::reset() noexcept
{
    for (auto& s : low)
        s.reset();
    for (auto& s : mid)
        s.reset();
    for (auto* pair : { &highPass300, &highPass1200, &midHi, &highPass2200 })
        for (auto& s : *pair)
            s.reset();
}

MultiBandEQProcessor::MultiBandEQProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (analyser);
    analyserMidi.ensureSize (256);

    effectId = id;
    mixesInProcess = true;

    using EffectSkeleton::ParamRow;

    // The mix comes first and the band gains follow in order. targetGainOf reads band b at
    // lowIndex + b, so the names below must stay in the order from low to high.
    EffectSkeleton::wrapParam (*this, mixParam);

    // The default of 80 / 86 is the linear position of 0 dB between -80 and 6.
    for (const auto* name : { "Low", "Mid", "Mid Hi", "Hi" })
        EffectSkeleton::declareParam (*this, ParamRow (name).units ("dB").range (-80.0f, 6.0f).skewCentre (0.0f).initial (0.0f).defaultNormalised (80.0f / 86.0f));

    for (const auto& [name, hz] : { std::pair<const char*, float> { "Freq Lo", 200.0f }, { "Freq Hi", 8000.0f } })
    {
        auto* freq = addParam (new MidiParam (name, spectrumMelRange));
        freq->setUnits ("Hz");
        freq->setValueInUnits (hz);
    }

    // Unit gains make the response curve flat until prepare stores the real ones.
    for (auto& g : smoothedGains)
        g.store (1.0f);

    finishConstruction();
}

MultiBandEQProcessor::~MultiBandEQProcessor()
{
    stopThreads();
}

double MultiBandEQProcessor::curveFrequency (int point) noexcept
{
    const auto mel = firstCurveMel + curveMelSpan * (double) point / (double) curveSize;
    // Same mel conversion as in the graphic equaliser: point 0 is 20 Hz, and equal steps in mel
    // put more points into the low end than equal steps in Hz would.
    return 700.0 * (std::pow (10.0, mel / 2595.0) - 1.0);
}

void MultiBandEQProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const BandDesigns designs (sampleRate);
    // One row for each path in the tree, in the order of the sections table. A repeated pointer is
    // a squared slope. Unfilled places are null, and the lengths table keeps the loop from reading
    // them, so all three tables have to change together.
    const Dsp::Biquad* paths[][4] = {
        { &designs.lp[0], &designs.lp[0], &designs.ap[1], &designs.ap[2] },
        { &designs.hp[0], &designs.hp[0] },
        { &designs.lp[1], &designs.lp[1], &designs.ap[2] },
        { &designs.hp[1], &designs.hp[1] },
        { &designs.lp[2], &designs.lp[2] },
        { &designs.hp[2], &designs.hp[2] },
    };
    Dsp::StereoSection* sections[] = { tree.low, tree.highPass300, tree.mid, tree.highPass1200, tree.midHi, tree.highPass2200 };
    const int lengths[] = { 4, 2, 3, 2, 2, 2 };

    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < lengths[p]; ++k)
            sections[p][k].setCoefficients (*paths[p][k]);

    tree.reset();

    curveRate.store (sampleRate);
    for (int b = 0; b < numBands; ++b)
    {
        auto& ramp = ramps[(size_t) b];
        ramp.reset ((int) std::floor (sampleRate * 0.01));
        // Starts at the target, so only changes made after prepare take the 10 ms ramp.
        ramp.setCurrentAndTargetValue (targetGainOf (b));
        smoothedGains[(size_t) b].store (ramp.getCurrentValue());
    }

    lastMix = mixParam.getNormalisedValue();
    // Six channels hold three bands in stereo; the fourth band needs none, as it stays in the
    // caller's buffer. The length is at least one sample because process advances by it.
    bandBuffer.setSize (6, juce::jmax (1, samplesPerBlock));
    bandBuffer.clear();
    members.prepare (sampleRate, samplesPerBlock);
}

float MultiBandEQProcessor::targetGainOf (int band) const noexcept
{
    auto* param = getParam (lowIndex + band);

    if (param == nullptr || param->getValueObject() == nullptr)
        return 1.0f;

    // Read afresh at each block; a missing parameter leaves its band at unit gain.
    return decibelsToGain (param->getValueInUnits());
}

void MultiBandEQProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numSamples > 0 && numChannels > 0)
    {
        for (int b = 0; b < numBands; ++b)
            ramps[(size_t) b].setTargetValue (targetGainOf (b));

        const auto mixStart = lastMix, mixEnd = mixParam.getNormalisedValue();
        const auto chunkLength = bandBuffer.getNumSamples();

        for (int start = 0; start < numSamples; start += chunkLength)
        {
            const auto n = juce::jmin (chunkLength, numSamples - start);
            // The share of the block's mix ramp that falls to this chunk. With 300 samples in
            // chunks of 100, the second one runs from one third to two thirds of the way.
            const auto m0 = mixStart + (mixEnd - mixStart) * (float) start / (float) numSamples;
            const auto m1 = mixStart + (mixEnd - mixStart) * (float) (start + n) / (float) numSamples;
            processChunk (buffer, start, n, numChannels, m0, m1);
        }

        lastMix = mixEnd;

        // Published once per block for the response curve, which therefore follows the ramps and
        // not the bare parameter values.
        for (int b = 0; b < numBands; ++b)
            smoothedGains[(size_t) b].store (ramps[(size_t) b].getCurrentValue());

        // one NaN or infinity would stay in the sections for good
        if (! allSamplesFinite (buffer, numChannels, numSamples))
        {
            buffer.clear();
            tree.reset();
        }
    }

    analyserMidi.clear();
    // Outside the test above, so the analyser is also called for an empty block.
    analyser.processBlock (buffer, analyserMidi);
}

void MultiBandEQProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels,
                                         float mixStart, float mixEnd) noexcept
{
    auto* l = buffer.getWritePointer (0, start);
    auto* r = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    float* bands[3][2];

    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c)
            bands[b][c] = c < numChannels ? bandBuffer.getWritePointer (2 * b + c) : nullptr;

    // each band and the part above it come from the same block, so they run side by side
    Dsp::runSplit (tree.low, 4, tree.highPass300, 2, bands[0][0], bands[0][1], l, r, n);
    Dsp::runSplit (tree.mid, 3, tree.highPass1200, 2, bands[1][0], bands[1][1], l, r, n);
    Dsp::runSplit (tree.midHi, 2, tree.highPass2200, 2, bands[2][0], bands[2][1], l, r, n);

    // With no ramp in progress the four factors are constant, so they can be worked out once per
    // channel.
    bool steady = mixStart == mixEnd;
    for (const auto& ramp : ramps)
        steady = steady && ! ramp.isSmoothing();

    // Every channel has to start from the same ramp state. Advancing the member directly would
    // start the right channel where the left one ended, so each channel runs on a copy and the
    // final state is kept here.
    auto endRamps = ramps;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* low = bands[0][c];
        const auto* mid = bands[1][c];
        const auto* midHi = bands[2][c];

        // the mix scales every band against the all-pass the bands sum to at unit gain:
        // m g + (1 - m) per band
        if (steady)
        {
            const auto m = mixEnd;
            // At a mix of 0.5 and a band gain of 0.5 the factor is 0.25 + 0.5 = 0.75. A mix of 0
            // gives 1 for each band, which leaves the all-passed input, not the raw one.
            const auto e0 = m * ramps[0].getCurrentValue() + 1.0f - m, e1 = m * ramps[1].getCurrentValue() + 1.0f - m,
                       e2 = m * ramps[2].getCurrentValue() + 1.0f - m, e3 = m * ramps[3].getCurrentValue() + 1.0f - m;

            for (int i = 0; i < n; ++i)
                x[i] = e0 * low[i] + e1 * mid[i] + e2 * midHi[i] + e3 * x[i];

            continue;
        }

        auto running = ramps;
        const auto mixStep = (mixEnd - mixStart) / (float) n;

        for (int i = 0; i < n; ++i)
        {
            // Reaches mixEnd exactly on the chunk's last sample, which is where the next chunk
            // begins.
            const auto m = mixStart + mixStep * (float) (i + 1);
            float e[numBands];

            for (int b = 0; b < numBands; ++b)
                e[b] = m * running[(size_t) b].getNextValue() + 1.0f - m;

            // Reads x[i] as the top band before replacing it with the output.
            x[i] = e[0] * low[i] + e[1] * mid[i] + e[2] * midHi[i] + e[3] * x[i];
        }

        endRamps = running;
    }

    // In the steady case this is an unchanged copy. Otherwise it moves the ramps on by n samples,
    // once for the chunk whatever the number of channels.
    ramps = endRamps;
}

std::array<float, MultiBandEQProcessor::curveSize> MultiBandEQProcessor::computeResponseCurve() const
{
    const auto rate = curveRate.load();
    // Designed anew from the atomic rate, so the tree is not read while audio may be running
    // through it.
    const BandDesigns designs (rate);
    std::array<float, curveSize> curve {};

    for (int p = 0; p < curveSize; ++p)
    {
        const auto normalised = curveFrequency (p) / rate;
        std::complex<double> sum;

        // The bands overlap around the crossovers, so they are added as complex numbers and the
        // magnitude is taken last. Adding magnitudes would ignore their phase. The mix does not
        // enter: the curve shows the fully equalised signal.
        for (int b = 0; b < numBands; ++b)
            sum += (double) getSmoothedGain (b) * designs.bandResponse (b, normalised);

        curve[(size_t) p] = (float) std::abs (sum);
    }

    return curve;
}
