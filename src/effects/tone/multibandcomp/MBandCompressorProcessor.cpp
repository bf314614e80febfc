/*
 * Splits a block into three bands, compresses each one in place and blends their sum with the same
 * sum taken before compression. prepare designs the split sections and sizes the work buffers,
 * process cuts the block into chunks that fit those buffers, and processChunk does the splitting,
 * compressing and mixing. The mix ramps from lastMix to the current value over the whole block, so
 * both the filter state and lastMix carry over from call to call.
 */
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/tone/EffectSkeleton.h"
#include "framework/Ranges.h"

void MBandCompressorProcessor::Split::reset() noexcept
{
    for (auto& s : low)
        s.reset();
    for (auto* pair : { &highPass300, &mid, &high })
        for (auto& s : *pair)
            s.reset();
}

MBandCompressorProcessor::MBandCompressorProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (highBand);
    members.add (midBand);
    members.add (lowBand);
    members.add (crossover);
    bandMidi.ensureSize (256);

    effectId = id;

    // one value, the crossover's mix, under three names
    auto& crossoverMix = *crossover.getParam (MultiBandEQProcessor::mixIndex);
    // All three entries wrap the same parameter, so moving one moves the others; there is no
    // separate mix for each band.
    for (const auto* name : { "Lo Mix", "Mid Mix", "Hi Mix" })
        EffectSkeleton::wrapParam (*this, crossoverMix, name);

    using Stage = CompressorProcessor;
    // The order of both tables must match ParamIndex and BandEntry, because getBandParam computes
    // 3 + 8 * band + entry: "Mid Ratio" is 3 + 8 + 1 = 12.
    const std::pair<const char*, CompressorProcessor*> bands[] = { { "Lo", &lowBand }, { "Mid", &midBand }, { "Hi", &highBand } };
    const std::pair<const char*, int> entries[] = { { " Threshold", Stage::thresholdIndex }, { " Ratio", Stage::ratioIndex }, { " Attack", Stage::attackIndex }, { " Release", Stage::releaseIndex }, { " Lookahead", Stage::lookaheadIndex }, { " Window", Stage::windowIndex }, { " Gain", Stage::postGainIndex }, { " Knee", Stage::kneeIndex } };

    // Each band entry is saved under its own prefixed identifier: the three bands' parameters share
    // identifiers, and one record for all three would give every band the last band's settings.
    for (const auto& [prefix, band] : bands)
        for (const auto& [suffix, index] : entries)
        {
            const auto name = juce::String (prefix) + suffix;
            auto* entry = EffectSkeleton::wrapParam (*this, *band->getParam (index), name);
            entry->setIdentifier (makeIdentifierText (name));
        }

    finishConstruction();
}

MBandCompressorProcessor::~MBandCompressorProcessor()
{
    stopThreads();
}

void MBandCompressorProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    // At least one sample, so process has a chunk length it can step by.
    const auto block = juce::jmax (1, samplesPerBlock);
    // Channels 2b and 2b + 1 hold the left and right of band b.
    workBufferA.setSize (2 * numBands, block);
    workBufferB.setSize (2, block);
    workBufferA.clear();
    workBufferB.clear();

    const auto lp300 = Dsp::butterworthLowPass (sampleRate, lowSplitHz), hp300 = Dsp::butterworthHighPass (sampleRate, lowSplitHz);
    const auto lp2200 = Dsp::butterworthLowPass (sampleRate, highSplitHz), hp2200 = Dsp::butterworthHighPass (sampleRate, highSplitHz);

    split.low[0].setCoefficients (lp300);
    split.low[1].setCoefficients (lp300);
    // The mid and high bands pick up the phase shift of the 2200 Hz split. The low band does not
    // pass through that split, so it gets the same shift from an all-pass; without it the bands
    // would partly cancel when summed.
    split.low[2].setCoefficients (Dsp::butterworthAllPass (sampleRate, highSplitHz));

    // Two identical second-order Butterworth sections in series make one fourth-order
    // Linkwitz-Riley slope.
    for (int k = 0; k < 2; ++k)
    {
        split.highPass300[k].setCoefficients (hp300);
        split.mid[k].setCoefficients (lp2200);
        split.high[k].setCoefficients (hp2200);
    }

    split.reset();
    // Starts at the present mix, so the first block after prepare does not fade from an older one.
    lastMix = crossover.mixParam.getNormalisedValue();
    members.prepare (sampleRate, samplesPerBlock);
}

void MBandCompressorProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    // Before prepare the work buffer has no samples, and a chunk length of 0 would keep the loop
    // below from ever advancing.
    if (numSamples == 0 || numChannels == 0 || workBufferA.getNumSamples() == 0)
        return;

    const auto mixStart = lastMix, mixEnd = crossover.mixParam.getNormalisedValue();
    const auto chunkLength = workBufferA.getNumSamples();

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = juce::jmin (chunkLength, numSamples - start);
        // Each chunk gets its share of the block's mix ramp. For a block of 512 in chunks of 256
        // with the mix going from 0 to 1, the first covers 0 to 0.5 and the second 0.5 to 1, so
        // the chunk borders cause no jump.
        processChunk (buffer, start, n, numChannels, mixStart + (mixEnd - mixStart) * (float) start / (float) numSamples,
                      mixStart + (mixEnd - mixStart) * (float) (start + n) / (float) numSamples);
    }

    lastMix = mixEnd;

    // one NaN or infinity would stay in the split's sections for good
    if (! allSamplesFinite (buffer, numChannels, numSamples))
    {
        buffer.clear();
        split.reset();
    }
}

void MBandCompressorProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels,
                                             float mixStart, float mixEnd)
{
    float* band[numBands][2];

    for (int b = 0; b < numBands; ++b)
        for (int c = 0; c < 2; ++c)
            band[b][c] = workBufferA.getWritePointer (2 * b + c);

    const auto right = [numChannels] (float* const* pair) { return numChannels > 1 ? pair[1] : nullptr; };

    // low = LP300² AP2200, mid = HP300² LP2200², high = HP300² HP2200²
    for (int c = 0; c < 2; ++c)
    {
        const auto* in = buffer.getReadPointer (c < numChannels ? c : 0, start);
        juce::FloatVectorOperations::copy (band[0][c], in, n);
        juce::FloatVectorOperations::copy (band[1][c], in, n);
    }

    Dsp::runCascade (split.low, 3, band[0][0], right (band[0]), n);
    Dsp::runCascade (split.highPass300, 2, band[1][0], right (band[1]), n);

    // The high band branches off here, after the shared 300 Hz high-pass and before the mid band's
    // low-pass overwrites the signal.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::copy (band[2][c], band[1][c], n);

    Dsp::runCascade (split.mid, 2, band[1][0], right (band[1]), n);
    Dsp::runCascade (split.high, 2, band[2][0], right (band[2]), n);

    // the uncompressed sum: the all-passed input
    for (int c = 0; c < 2; ++c)
    {
        // Has to be summed before the compressors run, as they overwrite the bands. The sum is
        // used as the dry signal in place of the input because it has the same phase as the
        // compressed bands, so a partial mix does not cancel around the split frequencies.
        auto* sum = workBufferB.getWritePointer (c);
        juce::FloatVectorOperations::add (sum, band[0][c], band[1][c], n);
        juce::FloatVectorOperations::add (sum, band[2][c], n);
    }

    CompressorProcessor* compressors[] = { &lowBand, &midBand, &highBand };

    for (int b = 0; b < numBands; ++b)
    {
        // Refers to the band's existing memory, so the compressor works directly on workBufferA
        // with nothing copied back.
        juce::AudioBuffer<float> view (band[b], 2, n);
        bandMidi.clear();
        compressors[b]->processBlock (view, bandMidi);
    }

    const auto mixStep = (mixEnd - mixStart) / (float) n;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c, start);
        const auto* dry = workBufferB.getReadPointer (c);

        for (int i = 0; i < n; ++i)
        {
            // Counting from i + 1 makes the last sample land on mixEnd: from 0 to 1 over 4 samples
            // the mix is 0.25, 0.5, 0.75, 1.
            const auto m = mixStart + mixStep * (float) (i + 1);
            out[i] = m * (band[0][c][i] + band[1][c][i] + band[2][c][i]) + (1.0f - m) * dry[i];
        }
    }
}

juce::Component* MBandCompressorProcessor::createUI()
{
    auto* ui = InternalPlugin::createUI();

    // Sets a fixed size on the editor of the base class, which may return none.
    if (ui != nullptr)
        ui->setSize (400, 200);

    return ui;
}
