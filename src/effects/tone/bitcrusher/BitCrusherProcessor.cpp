/*
 * Reduces bit depth and sample rate, adds filtered noise and widens the result. A block is cut
 * into pieces that fit the work buffers; each piece is crushed in a copy, given noise from a
 * prepared table that only the member filter processes, spread in mid/side form and written back.
 * Until prepare has filled the table, blocks pass unchanged. The parameters are read once per
 * piece by their index, so the order in which the constructor adds them must match those indices.
 */
#include "effects/tone/bitcrusher/BitCrusherProcessor.h"

#include "dsp/GainMath.h"
#include "dsp/GaussianNoise.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
const juce::Identifier filterStateId { "filter" };

// Used both when the parameters are declared and when applyRanges puts the ranges back, so the two
// cannot drift apart.
constexpr float bitsMin = 2.0f, bitsMax = 24.0f;
constexpr float holdMin = 1.0f, holdMax = 200.0f;
} // namespace

BitCrusherProcessor::BitCrusherProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (filter);
    memberMidi.ensureSize (256);

    effectId = id;

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, enabledParam);
    EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (0.5f, true);
    EffectSkeleton::declareParam (*this, ParamRow ("Noise").outerRange (-100.0f, 0.0f).units ("dB").skewCentre (-30.0f).initial (-60.0f).defaultNormalised (0.5f));
    EffectSkeleton::declareParam (*this, ParamRow ("Bits").outerRange (bitsMin, bitsMax).skewCentre (8.0f).wholeNumbers().defaultNormalised (0.5f));
    EffectSkeleton::declareParam (*this, ParamRow ("Rate Reduction").shownName ("Rate Redux").outerRange (holdMin, holdMax).skewCentre (10.0f).initial (1.0f).wholeNumbers());
    EffectSkeleton::declareParam (*this, ParamRow ("Noise Mode").initial (1.0f).defaultNormalised (1.0f).wholeNumbers().learnButtonMode (1));

    // The prefix gives the wrapped parameters identifiers of their own where a name, such as
    // "Mix", exists in this effect too. Six entries stand before them, so "Spread" lands at 6 plus
    // the filter's parameter count, and spreadIndex has to agree.
    for (int i = 0; i < filter.getNumParams(); ++i)
    {
        auto& source = *filter.getParam (i);
        const auto name = "Filter " + source.getName (100);
        EffectSkeleton::wrapParamAs (*this, name, source)->setDisplayName (name);
    }

    auto* spread = EffectSkeleton::declareParam (*this, ParamRow ("Spread").outerRange (0.0f, 200.0f).units ("%"));
    // A fresh value is 0, so this sets 0.75 of 0..200, which is 150 %.
    if (spread->getValueInUnits() != 150.0f)
        spread->setNormalisedValue (0.75f, true, 0.0);

    noise.setSize (2, 512);
    noise.clear();
    work.setSize (2, 512);
    work.clear();

    members.clearDefaultPresetFlags();

    for (auto& scope : scopes)
        scope.setSize (scopeSize);

    finishConstruction();
}

BitCrusherProcessor::~BitCrusherProcessor()
{
    // The filter and the buffers are still alive here; they are destroyed after this body ends.
    stopThreads();
}

void BitCrusherProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    members.prepare (sampleRate, samplesPerBlock);

    // At least one sample, because process steps through a block by this size. Both buffers get
    // the same length, as the pieces are measured by work alone.
    const auto block = juce::jmax (1, samplesPerBlock);
    for (auto* b : { &noise, &work })
    {
        b->setSize (2, block, false, true, false);
        b->clear();
    }

    // the block's noise is read from here, never drawn on the audio thread
    if ((int) noiseTable.size() != noiseTableSize)
    {
        const auto values = makeGaussianNoise (noiseTableSize);
        noiseTable.assign (values.begin(), values.end());
    }

    scopePhase = 0;
}

void BitCrusherProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // before an audio device has a rate, the block passes unchanged
    if (context->deviceSetup.getSampleRate() == 0.0)
        return;

    const auto numSamples = buffer.getNumSamples();
    // Prepared for 512, a block of 1200 samples runs as pieces of 512, 512 and 176.
    const auto capacity = work.getNumSamples();

    if (numSamples == 0 || capacity == 0 || buffer.getNumChannels() == 0 || noiseTable.empty())
        return;

    // a block longer than prepared goes through in prepared-size pieces
    for (int start = 0; start < numSamples; start += capacity)
        processChunk (buffer, start, juce::jmin (capacity, numSamples - start));
}

void BitCrusherProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // Both are views of the prepared memory cut to this piece's length, so calls that cover a
    // whole buffer, like the filter's, see n samples only.
    juce::AudioBuffer<float> w (work.getArrayOfWritePointers(), channels, n);
    juce::AudioBuffer<float> noiseBlock (noise.getArrayOfWritePointers(), 2, n);

    for (int c = 0; c < channels; ++c)
        w.copyFrom (c, 0, buffer, c, start, n);

    auto* noiseParam = getParam (noiseIndex);
    // The clamp keeps the gain at 1 or below, so the noise is never raised above the table's own
    // level.
    const auto noiseGain = juce::jlimit (0.0f, 1.0f, noiseParam->getValueObject() != nullptr ? decibelsToGain (noiseParam->getValueInUnits()) : 1.0f);

    // truncation towards zero to a multiple of the step, then the hold groups, which start afresh every block
    // both are whole numbers, which the skewed scale gives back only to within a rounding
    const auto bits = std::round (getParam (bitsIndex)->getValueInUnits());
    // Rounded, not cast: a value that comes back as 9.9999 must hold for 10 samples and not 9.
    const auto hold = juce::roundToInt (getParam (rateReductionIndex)->getValueInUnits());
    // 2 bits give a step of 0.25 and 8 bits one of 1/256.
    const auto step = 1.0f / std::pow (2.0f, bits);

    for (int c = 0; c < channels; ++c)
    {
        auto* x = w.getWritePointer (c);

        for (int j = 0; j < n; ++j)
        {
            // fmod keeps the sign of its first argument, so with a step of 0.25 a sample of 0.7
            // becomes 0.5 and -0.7 becomes -0.5.
            x[j] = x[j] - std::fmod (x[j], step);

            // With a hold of 4, samples 1 to 3 repeat sample 0 and sample 5 repeats sample 4. This
            // works in place because a group's first sample is already truncated and is not
            // overwritten. The groups also restart with each piece of a long block.
            if (hold > 1 && j % hold != 0)
                x[j] = x[j - j % hold];
        }
    }

    // the same noise on both channels, read from a new place in the table
    const auto tableSize = (int) noiseTable.size();
    auto at = noiseStart.nextInt (tableSize);
    auto* left = noiseBlock.getWritePointer (0);

    for (int done = 0; done < n;)
    {
        // Copies up to the table's end and goes on from its start: at place 8 of a 10-entry table,
        // 5 samples come as 2 and then 3. The start lies below the table size, so each pass makes
        // progress.
        const auto run = juce::jmin (n - done, tableSize - at);
        juce::FloatVectorOperations::copyWithMultiply (left + done, noiseTable.data() + at, noiseGain, run);
        done += run;
        at = 0;
    }

    // Done before the noise mode below, which can make the two channels differ by multiplying each
    // with its own signal.
    noiseBlock.copyFrom (1, 0, noiseBlock, 0, 0, n);

    // the noise follows the crushed signal's amplitude and sign; a mono block's second channel is not read
    if (auto* mode = getParam (noiseModeIndex); mode->getValueObject() != nullptr && mode->getValueInUnits() != 0.0f)
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (noiseBlock.getWritePointer (c), w.getReadPointer (juce::jmin (c, channels - 1)), n);

    memberMidi.clear();
    // Only the noise goes through the filter; the crushed signal in w does not.
    filter.processBlock (noiseBlock, memberMidi);

    for (int c = 0; c < channels; ++c)
        w.addFrom (c, 0, noiseBlock, c, 0, n);

    if (channels == 2)
    {
        // The normalised 0..1 becomes a side gain of 0..2: 0 % gives mono, 100 % changes nothing
        // and 150 % gives 1.5. With that, 0.6 and 0.2 have mid 0.4 and side 0.2 and come out as
        // 0.7 and 0.1.
        const auto s = 2.0 * (double) getParam (spreadIndex)->getNormalisedValue();
        auto* l = w.getWritePointer (0);
        auto* r = w.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            // Both values are taken before either channel is written, since each output needs both
            // inputs.
            const auto mid = ((double) l[i] + (double) r[i]) / 2.0;
            const auto side = ((double) l[i] - (double) r[i]) / 2.0;
            l[i] = (float) (mid + s * side);
            r[i] = (float) (mid - s * side);
        }
    }

    const auto* outLeft = w.getReadPointer (0);
    const auto* outRight = w.getReadPointer (channels - 1);
    const auto count = (n - scopePhase) / scopeDecimation;

    for (int j = 0; j < count; ++j)
    {
        const auto sample = scopePhase + scopeDecimation * j;
        scopes[0].push (outLeft + sample, 1);
        scopes[1].push (outRight + sample, 1);
    }
    scopePhase = (scopePhase + n) % scopeDecimation;

    // Written back at the piece's own offset; channels beyond the second keep their input.
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, start, w, c, 0, n);
}

void BitCrusherProcessor::saveExtraState (juce::ValueTree state)
{
    // The child shares its data with state, so the members' states written into it become part of
    // what is saved.
    auto child = state.getOrCreateChildWithName (filterStateId, nullptr);
    members.saveStates (child);
}

void BitCrusherProcessor::loadExtraState (juce::ValueTree state)
{
    // A state without this child gets an empty one, in which no member finds a match, so the
    // filter stays as it is.
    members.loadStates (state.getOrCreateChildWithName (filterStateId, nullptr));
    applyRanges();
    sendChangeMessage();
}

void BitCrusherProcessor::applyRanges()
{
    // whatever a saved state held, the bits and the hold keep their full ranges; the values are clamped in
    const std::pair<int, juce::Range<float>> ranges[] = { { bitsIndex, { bitsMin, bitsMax } }, { rateReductionIndex, { holdMin, holdMax } } };

    for (const auto& [index, range] : ranges)
    {
        auto* p = getParam (index);
        // The value object's range goes first and the parameter's second, the same order
        // declareParam uses.
        p->getValueObject()->setRange (range.getStart(), range.getEnd());
        p->setRange (range.getStart(), range.getEnd());
    }
}
