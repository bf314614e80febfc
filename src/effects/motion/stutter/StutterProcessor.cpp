/*
 * Records the input into a buffer one bar long, at the place given by the playhead, and loops a
 * short grain copied from it over or instead of the input. Setters and parameter callbacks only
 * leave requests in shared flags; process takes them up at the start of a block, before it loads
 * grains, records and plays. loadGrain copies and fades a grain, fillGrainRead unrolls its loop,
 * and the resampler turns that into pitched output. When a grain is cut short, its remainder goes
 * to tails, which are mixed in after the grain. prepare must have run first, as it makes the bar
 * and sizes the scratch buffers.
 */
#include "effects/motion/stutter/StutterProcessor.h"

#include "dsp/BarPhase.h"
#include "dsp/CircularBuffer.h"
#include "dsp/SampleGuards.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
constexpr float silenceRms = 1.0e-5f; // -100 dB
// Two octaves either way, matching the pitch range of -24 to 24 semitones: 2^(-24/12) = 0.25 and
// 2^(24/12) = 4. The buffer sizes below rely on the upper limit.
constexpr float lowestRatio = 0.25f, highestRatio = 4.0f;

// A channel the buffer lacks, an empty block and a cleared buffer all read as silence.
float rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
{
    if (channel >= buffer.getNumChannels() || numSamples <= 0 || buffer.hasBeenCleared())
        return 0.0f;

    return buffer.getRMSLevel (channel, 0, numSamples);
}

// The average of the two channels' levels, not the level of their sum, so channels of opposite
// sign do not cancel.
float meanRms (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() >= 2)
        return 0.5f * rmsOf (buffer, 0, numSamples) + 0.5f * rmsOf (buffer, 1, numSamples);

    return rmsOf (buffer, 0, numSamples);
}

// The ramp a smoothed gain makes across one block, applied to its first numSamples samples.
void applyRamp (juce::AudioBuffer<float>& buffer, int numSamples, float start, float end)
{
    if (start == 1.0f && end == 1.0f)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.applyGainRamp (c, 0, numSamples, start, end);
}


} // namespace

StutterProcessor::StutterProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    using EffectSkeleton::ParamRow;
    using EffectSkeleton::declareParam;

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    auto* enabled = EffectSkeleton::wrapParam (*this, enabledParam);
    enabled->getValueObject()->setIntegerValues (true);
    enabled->setLearnButtonMode (1);

    EffectSkeleton::wrapParam (*this, mixParam);

    // Centre at 1/16 bar.
    const juce::NormalisableRange<float> grainBeats (0.00390625f, 0.5f, 0.0f, std::log (0.5f) / std::log (0.11811024f));

    for (const auto& [name, shown, quantisation] : { std::make_tuple ("Grain Length", "Size", 5), std::make_tuple ("Grain Window", "Window", 3) })
    {
        auto* p = declareParam (*this, ParamRow (name).shownName (shown).units ("ms").range (0.01f, 500.0f).skewCentre (50.0f));
        p->setQuantisedRange (ParameterValueObject::Beat, grainBeats, false);
        p->setBeatQuantisation (quantisation);
        p->setValueInUnits (0.125f);
    }

    auto* freq = declareParam (*this, ParamRow ("Grain Freq").shownName ("Freq").outerRange (50.0f, 200.0f).units ("%").range (50.0f, 200.0f));
    freq->setQuantisedRange (ParameterValueObject::Pitch, juce::NormalisableRange<float> (-24.0f, 24.0f), false);
    freq->setPitchQuantisation (4095);
    freq->setValueInUnits (0.0f);

    auto* move = declareParam (*this, ParamRow ("Grain Move").shownName ("Move").outerRange (-4.0f, 4.0f).units ("%").range (-4.0f, 4.0f).initial (0.0f));
    move->setQuantisedRange (ParameterValueObject::Beat, juce::NormalisableRange<float> (-4.0f, 4.0f, 0.0f, 0.25f, true), false);
    move->setBeatQuantisation (5);

    declareParam (*this, ParamRow ("Grain Position").shownName ("Position").units ("%").range (0.0f, 100.0f));
    declareParam (*this, ParamRow ("Fade Length").shownName ("Fade").units ("%").range (0.0f, 100.0f));

    tails.prepare (2000);
    finishConstruction();
}

StutterProcessor::~StutterProcessor()
{
    stopThreads();
}

//==============================================================================
float StutterProcessor::lengthInSamples (int index) const
{
    // The parameter's current unit decides the conversion: 0.125 "meas" of a 96000-sample bar is
    // 12000 samples, and 50 "ms" at 48 kHz is 2400. Any other unit is taken as samples already.
    auto* p = getParam (index);

    if (p == nullptr || p->getValueObject() == nullptr)
        return 0.0f;

    const auto units = p->getUnits();
    const auto v = p->getValueInUnits();

    if (units == "meas")
        return v * (float) bar().getNumSamples();
    if (units == "ms")
        return v * (float) getSampleRate() / 1000.0f;

    return v;
}

float StutterProcessor::getGrainLengthSamples() const { return lengthInSamples (grainLengthIndex); }

// Never below one sample, because setGrainPosition divides by it.
float StutterProcessor::getWindowLengthSamples() const
{
    const auto w = lengthInSamples (grainWindowIndex);
    return std::isfinite (w) ? juce::jmax (1.0f, w) : 1.0f;
}

// In pitch mode 12 semitones give 2.0; in "%" a value of 150 gives 1.5. A result that is not
// finite falls back to normal speed.
float StutterProcessor::pitchRatioFromParam() const
{
    auto* p = getParam (grainFreqIndex);

    if (p == nullptr || p->getValueObject() == nullptr)
        return 1.0f;

    // semitones in pitch mode; the plain range reads as a percentage of the speed
    const auto v = p->getValueInUnits();
    const auto ratio = p->getUnits() == "%" ? v / 100.0f : std::exp2 (v / 12.0f);

    return std::isfinite (ratio) ? juce::jlimit (lowestRatio, highestRatio, ratio) : 1.0f;
}

// The number of bar samples a grain needs so that it lasts as long at any pitch: 12000 samples at
// ratio 2 take 24001, at ratio 1 take 12001. The upper limit is the capacity of the work buffer,
// so loadGrain can resize without allocating.
int StutterProcessor::grainLengthFor (float ratio) const
{
    const auto span = std::ceil ((double) getGrainLengthSamples() * (double) ratio);

    if (! std::isfinite (span))
        return 1;

    return (int) juce::jlimit (1.0, (double) juce::jmax (1, maxGrainLength), span + 1.0);
}

bool StutterProcessor::isEngaged() const
{
    auto* p = getParam (enabledIndex);
    return p != nullptr && p->getValueObject() != nullptr && p->getValueInUnits() != 0.0f;
}

// Every negative position becomes -1, which setGrainPosition reads as "where recording is now".
void StutterProcessor::requestGrainPosition (int position) noexcept
{
    pendingPosition = position < 0 ? -1 : position;
}

// Switching the gate on first opens the dry signal; setGrainPosition closes it again when it
// captures a grain.
void StutterProcessor::setGateMode (bool shouldGate) noexcept
{
    gateMode = shouldGate;

    if (shouldGate)
        pendingGateOpen = true;
}

//==============================================================================
std::unique_ptr<BarBufferExchange::Buffers> StutterProcessor::makeBars (int barLength) const
{
    const auto length = juce::jmax (0, barLength);
    auto made = std::make_unique<BarBufferExchange::Buffers>();
    made->bar.setSize (2, length);
    made->bar.clear();

    // Room for the longest grain at the highest pitch, so grain changes need no allocation.
    const auto longest = juce::jmax (0.5 * (double) length, 0.5 * getSampleRate());
    // For a 96000-sample bar at 48 kHz the longest grain is 48000 samples, which makes room for
    // 192001.
    made->workCapacity = (int) std::ceil (longest * (double) highestRatio) + 1;
    made->work.setSize (2, made->workCapacity);
    made->work.clear();
    // Shortens the buffer to half a bar but keeps the memory allocated just above.
    made->work.setSize (2, juce::jmax (1, length / 2), false, true, true);
    return made;
}

// Must run after each change of bar buffers: positions from the old bar could lie beyond the end
// of a shorter one, so they are wrapped, and reading restarts at the beginning of the grain.
void StutterProcessor::takeUpBar()
{
    const auto length = bar().getNumSamples();
    maxGrainLength = bars.current().workCapacity;
    grainReadPos = 0.0;
    grainStart = CircularBuffer::wrapPosition (grainStart.load(), length);
    barWritePos = CircularBuffer::wrapPosition (barWritePos.load(), length);
    lastBarLength = length;
    shownGrainReadPos = 0.0;
}

void StutterProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    const auto block = juce::jmax (1, samplesPerBlock);

    resampler.setSampleRate ((int) sampleRate);
    tails.prepare ((int) (sampleRate / 20.0));
    bars.prepare (juce::jmax (1, context->getSamplesPerBar()), true);
    takeUpBar();

    // The most one block can read: at ratio 4 that is 4 * block samples, one more for the
    // fractional start and one for the rounding in process.
    grainRead.setSize (2, 4 * block + 2, false, true, false);
    grainRead.clear();
    resampled.setSize (2, block, false, true, false);
    resampled.clear();
    rates.ensureStorageAllocated (juce::jmax ((int) sampleRate, block));

    pitchRatio.reset (sampleRate, 0.01);
    dryGate.reset (sampleRate, 0.01);
    level.reset (sampleRate, 0.001);
    // Pitch starts at its parameter's value without a glide, while the gate and the level jump to
    // the targets they already had.
    pitchRatio.setCurrentAndTargetValue (pitchRatioFromParam());
    shownPitchRatio = pitchRatio.getTargetValue();
    dryGate.setCurrentAndTargetValue (dryGate.getTargetValue());
    level.setCurrentAndTargetValue (level.getTargetValue());

    auto* fade = getParam (fadeLengthIndex);
    auto* position = getParam (grainPositionIndex);
    // Remembered so that the first block does not take the present settings for changes.
    lastFade = fade->getNormalisedValue();
    lastPositionValue = position->getNormalisedValue();
}

void StutterProcessor::loadExtraState (juce::ValueTree)
{
    if (auto* move = getParam (grainMoveIndex))
    {
        const auto outer = move->getOuterRange();
        move->setRange (outer.start, outer.end);
    }
}

// Only leaves requests; the grain and the gate are touched by takeRequests in the next block.
void StutterProcessor::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    // With "Live" on, engaging captures the grain that starts where recording is now.
    if (index == enabledIndex && liveParam.getValueInUnits() != 0.0f)
    {
        pendingRewind = true;

        if (newValue == 1.0f)
            pendingPosition = -1;
        else
            pendingRelease = true;
    }
}

//==============================================================================
void StutterProcessor::takeRequests()
{
    // Each exchange takes a request and clears it in one step, so one that arrives meanwhile waits
    // for the next block. The position comes last because a capture in gate mode must close the
    // dry gate after any request to open it.
    if (pendingRewind.exchange (false))
        grainReadPos = 0.0;

    if (pendingRelease.exchange (false) || pendingGateOpen.exchange (false))
        dryGate.setTargetValue (1.0f);

    if (const auto position = pendingPosition.exchange (noRequest); position != noRequest)
        setGrainPosition (position);
}

void StutterProcessor::setGrainPosition (int position)
{
    const auto barLength = bar().getNumSamples();

    // Grains of no more than 1/256 bar are not captured. The comparison is negated so that a NaN
    // length is turned away too.
    if (barLength <= 0 || ! (getGrainLengthSamples() > (float) (barLength / 256)))
        return;

    const auto window = getWindowLengthSamples();

    if (position < 0)
        position = barWritePos.load();

    position = CircularBuffer::wrapPosition (position, barLength);

    const auto start = grainStart.load();
    const auto span = (double) getGrainLengthSamples() * (double) pitchRatio.getTargetValue();

    // A position inside the present grain changes nothing, so asking again for the same place does
    // not restart it.
    if (start <= position && (double) position <= (double) start + std::trunc (span))
        return;

    const auto step = juce::jmax (1, (int) window);
    const auto r = position % step;

    // Snaps down to the window grid, except in the last fifth of a window, where it snaps up. With
    // a window of 12000, position 20000 goes to 12000 (8000 / 12000 = 0.67) and 22000 goes to
    // 24000 (0.83).
    if ((float) r / window > 0.8f)
        position = CircularBuffer::wrapPosition ((juce::int64) ((float) (position - r) + window), barLength);
    else
        position -= r;

    grainStart = position;

    if (auto* p = getParam (grainPositionIndex))
    {
        // The parameter follows the capture, and its value is read back so that process does not
        // mistake this write for a move by the user.
        p->setNormalisedValue ((float) position / (float) barLength, false, 0.0);
        lastPositionValue = p->getNormalisedValue();
    }

    loadGrain (true);

    if (gateMode.load())
        dryGate.setTargetValue (0.0f);
}

// Copies the grain at grainStart out of the bar and fades both ends. With flushTail the grain
// being played ends in a fade and reading restarts; without it the read position stays, as when
// only the fade length changed.
void StutterProcessor::loadGrain (bool flushTail)
{
    if (! isEngaged())
        return;

    // Has to happen before the copy below overwrites the old grain. A read position of zero means
    // there is no half-played grain to fade out.
    if (flushTail && grainReadPos != 0.0)
    {
        const auto step = rates.isEmpty() ? pitchRatio.getTargetValue() : rates.getLast();
        CircularBuffer::writeFadingResampledCopy (tails, grainReadPos, grain(), 1.0f, step, 0);
        grainReadPos = 0.0;
    }

    const auto barLength = bar().getNumSamples();
    const auto length = grainLengthFor (pitchRatio.getTargetValue());

    if (barLength <= 0 || length <= 0)
        return;

    grain().setSize (2, length, false, false, true);

    // the grain may be longer than the bar: it then wraps over it more than once
    for (int done = 0, from = CircularBuffer::wrapPosition (grainStart.load(), barLength); done < length;)
    {
        // Copies up to the end of the bar at most, then goes on from its beginning.
        const auto run = juce::jmin (length - done, barLength - from);

        for (int c = 0; c < 2; ++c)
            grain().copyFrom (c, done, bar(), c, from, run);

        done += run;
        from = 0;
    }

    auto* fadeParam = getParam (fadeLengthIndex);
    const auto fade = fadeParam != nullptr ? fadeParam->getNormalisedValue() : 0.0f;
    lastFade = fade;

    // at least a millisecond, at most half the grain
    auto g = juce::jmax ((int) (fade * (float) length * 0.5f), (int) (getSampleRate() / 1000.0));
    // At most half, so the two ramps cannot overlap. For 12001 samples and a fade of 0.1, g is
    // 600; a one-sample grain gets 0 and the loop below is skipped.
    g = juce::jmin (g, length / 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* samples = grain().getWritePointer (c);

        for (int i = 0; i < g; ++i)
        {
            const auto gain = (float) i / (float) g;
            // Both ends reach zero, so the jump from the last sample back to the first makes no
            // click.
            samples[i] *= gain;
            samples[length - 1 - i] *= gain;
        }
    }
}

// Writes count samples of the endlessly looped grain into grainRead, starting at any position; an
// empty grain leaves the destination as it was.
void StutterProcessor::fillGrainRead (int from, int destinationStart, int count)
{
    const auto length = grain().getNumSamples();

    if (length <= 0)
        return;

    from = CircularBuffer::wrapPosition (from, length);

    // the grain loops, however short it is
    for (int done = 0; done < count;)
    {
        const auto run = juce::jmin (count - done, length - from);

        for (int c = 0; c < 2; ++c)
            grainRead.copyFrom (c, destinationStart + done, grain(), c, from, run);

        done += run;
        from = 0;
    }
}

void StutterProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    // what is recorded comes back a bar later: a NaN or an infinity must not
    zeroNonFiniteSamples (buffer);

    // A new bar length records into new, silent buffers once they have been made off this thread;
    // until then the current bar goes on.
    bool barIsNew = false;
    bars.acquire (juce::jmax (1, context->getSamplesPerBar()), barIsNew);

    // Comes before the requests, which work with positions in the new bar.
    if (barIsNew)
        takeUpBar();

    takeRequests();

    pitchRatio.setTargetValue (pitchRatioFromParam());
    shownPitchRatio = pitchRatio.getTargetValue();

    // Catches a new grain length and a new pitch, since both change the number of samples needed,
    // as well as a fresh work buffer of another size.
    if (grainLengthFor (pitchRatio.getTargetValue()) != grain().getNumSamples())
        loadGrain (true);

    if (auto* fade = getParam (fadeLengthIndex); fade->getNormalisedValue() != lastFade)
        loadGrain (false);

    if (auto* position = getParam (grainPositionIndex); position->getNormalisedValue() != lastPositionValue)
    {
        lastPositionValue = position->getNormalisedValue();
        // The remainder brings a position of 100 % back to the start of the bar instead of one
        // past its end.
        setGrainPosition ((int) ((float) bar().getNumSamples() * lastPositionValue) % bar().getNumSamples());
    }

    // Measured before the gate and the grain alter the buffer, as the level that dynamics mode
    // restores.
    const auto inRms = meanRms (buffer, n);

    // record
    const auto barLength = bar().getNumSamples();
    // Following the playhead keeps each place in the buffer tied to the same place in the bar.
    // Grains loaded above were copied before this write, so they hold the bar as it was before
    // this block.
    const auto writePos = CircularBuffer::wrapPosition ((juce::int64) ((double) barLength * getBarPhase (context->playHead.getPosition())), barLength);
    CircularBuffer::writeWithGainRamp (bar(), writePos, buffer, 1.0f, 1.0f);
    barWritePos = CircularBuffer::wrapPosition ((juce::int64) writePos + n, barLength);

    {
        // The gate acts after recording, so the bar receives the full input even while the dry
        // signal is closed.
        const auto a = dryGate.getCurrentValue();
        dryGate.skip (n);
        applyRamp (buffer, n, a, dryGate.getCurrentValue());
    }

    if (isEngaged() && grain().getNumSamples() > 0)
    {
        const auto frac = grainReadPos - std::floor (grainReadPos);

        rates.clearQuick();
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto r = pitchRatio.getNextValue();
            rates.add (r);
            sum += (double) r;
        }

        // Covers the distance travelled plus the fractional start: 512 samples at ratio 1.5 from a
        // fraction of 0.25 give ceil(768.25) + 1 = 770.
        const auto readLength = (int) std::ceil (sum + frac) + 1;
        grainRead.setSize (2, readLength, false, false, true);
        grainRead.clear();

        const auto length = grain().getNumSamples();
        auto* move = getParam (grainMoveIndex);
        const auto moveBy = move->getValueInUnits();
        double endPos = grainReadPos + sum;

        // Only a grain that moves is reloaded at its end; with "Grain Move" at zero the other
        // branch simply loops it.
        if (moveBy != 0.0f && grainReadPos + sum >= (double) length)
        {
            // the rest of this grain, then the next one from its start
            const auto first = (int) std::floor (grainReadPos);
            const auto k = juce::jlimit (0, readLength, length - first);
            fillGrainRead (first, 0, k);

            if (move->getUnits() == "meas")
            {
                auto* grainLength = getParam (grainLengthIndex);
                // One step is the grain length times the move: 0.125 of a 96000-sample bar with a
                // move of 1 advances the start by 12000 samples. In "%" the start stays where it
                // is.
                const auto stepped = (double) grainLength->getValueInUnits() * (double) barLength * (double) moveBy
                                     + (double) grainStart.load() + (double) barLength;
                grainStart = CircularBuffer::wrapPosition ((juce::int64) std::trunc (stepped), barLength);
            }

            // Set to zero first so that loadGrain sends nothing to tails: the rest of the old
            // grain is already in grainRead.
            grainReadPos = 0.0;
            loadGrain (true);
            fillGrainRead (0, k, readLength - k);
            // The end position counted from the start of the new grain. With a length of 12001, a
            // read position of 11900.5 and a sum of 512, k is 101 and this gives 411.5.
            endPos = frac + sum - (double) k;
        }
        else
        {
            fillGrainRead ((int) std::floor (grainReadPos), 0, readLength);
        }

        resampled.setSize (2, n, false, false, true);
        resampled.clear();
        resampler.resampleAtRate (grainRead, resampled, rates, (float) frac);

        const auto newLength = juce::jmax (1, grain().getNumSamples());
        grainReadPos = std::fmod (endPos, (double) newLength);

        // Negated so that a NaN also restarts the grain.
        if (! (grainReadPos >= 0.0))
            grainReadPos = 0.0;

        for (int c = 0; c < channels; ++c)
        {
            // In gate mode the grain replaces the input; otherwise it is laid over it.
            if (gateMode.load())
                buffer.copyFrom (c, 0, resampled, c, 0, n);
            else
                buffer.addFrom (c, 0, resampled, c, 0, n);
        }
    }

    shownGrainReadPos = grainReadPos;
    // After the grain, because the copy in gate mode would overwrite the tails. It also runs while
    // disengaged, so a tail already started can finish.
    tails.readBlock (buffer);

    if (dynamicsMode.load())
    {
        const auto outRms = meanRms (buffer, n);
        // silence has no level to match
        const auto ratio = outRms > silenceRms ? inRms / outRms : 1.0f;
        // An input level of 0.1 against an output of 0.2 gives a gain of 0.5.
        level.setTargetValue (std::isfinite (ratio) ? ratio : 1.0f);
    }

    // Ramps from the old gain to the new one across the block, so a change of level does not step.
    const auto a = level.getCurrentValue();
    level.skip (n);
    applyRamp (buffer, n, a, level.getCurrentValue());
}
