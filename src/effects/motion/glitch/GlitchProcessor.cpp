/*
 * Records the input into a ring one bar long and, when a sixteenth step fires, repeats a slice of
 * it as the wet signal, possibly backwards or at another speed. process writes the block into the
 * ring first; then startGlitch sets up the first pass, and the sample loop moves the read position
 * and begins further passes until the repeats are used up. The last fired step doubles as the
 * running flag, with -1 for no glitch. The wet signal is then filtered, levelled, panned and added
 * to the dry one. Position and rate carry over between blocks.
 */
#include "effects/motion/glitch/GlitchProcessor.h"

#include "dsp/BarPhase.h"
#include "dsp/CircularBuffer.h"
#include "dsp/SampleGuards.h"
#include "dsp/GainMath.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
// Upper limit for the random draws: a chance of 100 % (normalised 1) lies above every draw, and 0
// % above none, as draws start at 0.
constexpr float highestDraw = 1.0f - 1.0f / 8388608.0f; // 1 - 2^-23


} // namespace

GlitchProcessor::GlitchProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    using EffectSkeleton::ParamRow;
    using EffectSkeleton::declareParam;

    filter.enabledParam.setValueInUnits (1.0f);
    filter.setFilterType (4);
    members.add (filter);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);
    mixParam.setNormalisedValue (1.0f, true, 0.0);

    EffectSkeleton::wrapParam (*this, enabledParam);

    for (const auto* name : { "Dry", "Wet" })
        declareParam (*this, ParamRow (name).units ("dB").range (-80.0f, 0.0f).skewFactor (3.0f).initial (0.0f).defaultNormalised (1.0f));

    auto* length = declareParam (*this, ParamRow ("Length"));
    length->setBeatQuantisation (3);
    length->setSkewForCentre (0.2f);
    // In bars, from 1/64 to a whole one. setRanges repeats these settings after a load, so a range
    // changed here must be changed there too.
    length->setRange (0.015625f, 1.0f);
    length->setValueInUnits (0.5f);
    length->setUnits ("meas");
    length->setDisplayFormat ("1/");
    length->setDefaultValue (0.5f, true);

    declareParam (*this, ParamRow ("Repeats").range (1.0f, 16.0f).initial (8.0f).defaultNormalised (0.5f).wholeNumbers());
    declareParam (*this, ParamRow ("Decay").units ("dB").range (0.0f, 3.0f).initial (0.2f).defaultNormalised (0.5f));

    // shown as "Pan", but stored apart from the frame's own node pan, which is saved under that name
    EffectSkeleton::wrapParamAs (*this, "Wet Pan", *wetNode.pan);

    for (const auto* name : { "Reverse Chance", "Pitch Chance" })
        declareParam (*this, ParamRow (name).units ("%").range (0.0f, 100.0f).initial (0.0f).defaultNormalised (0.5f));

    auto* shift = declareParam (*this, ParamRow ("Pitch Shift").range (-12.0f, 12.0f).initial (0.0f).defaultNormalised (0.5f));
    shift->setQuantisedRange (ParameterValueObject::Pitch, juce::NormalisableRange<float> (-12.0f, 12.0f), false);
    shift->setPitchQuantisation (4095);
    shift->setValueInUnits (0.0f);

    declareParam (*this, ParamRow ("Pitch Ramp").units ("%").range (0.0f, 100.0f).initial (50.0f).defaultNormalised (0.0f));

    for (int i = 0; i < filter.getNumParams(); ++i)
    {
        auto* source = filter.getParam (i);
        auto* wrapper = EffectSkeleton::wrapParam (*this, *source);
        const auto name = "Filter " + source->getName (100);
        // The prefix keeps the filter's parameters apart from this effect's own. The shorter LFO
        // name is for display only; its ID is built like the others.
        wrapper->setParamID (name);
        wrapper->setDisplayName (i == AutoFilterProcessor::lfoFreqIndex ? juce::String ("Filter LFO F") : name);
    }

    filterMidi.ensureSize (256);
    wet.clear();
    finishConstruction();
}

GlitchProcessor::~GlitchProcessor()
{
    stopThreads();
}

//==============================================================================
float GlitchProcessor::normalisedValueOf (int index) const
{
    auto* p = getParam (index);
    return p != nullptr && p->getValueObject() != nullptr ? p->getNormalisedValue() : 0.0f;
}

float GlitchProcessor::valueOf (int index) const
{
    auto* p = getParam (index);
    return p != nullptr && p->getValueObject() != nullptr ? p->getValueInUnits() : 0.0f;
}

double GlitchProcessor::getTailLengthSeconds() const
{
    const auto rate = getSampleRate();

    if (context->deviceSetup.getSampleRate() == 0.0 || ! (rate > 0.0))
        return 0.0;

    // passLength is in samples, so 22050 with 8 repeats at 44100 Hz gives 4 seconds.
    return passLength * std::trunc ((double) valueOf (repeatsIndex)) / rate;
}

float GlitchProcessor::getReadPhase() const
{
    if (! (context->playHead.getBpm() > 0.0) || context->deviceSetup.getSampleRate() == 0.0)
        return 0.0f;

    const auto length = bars.getPublishedBar().getNumSamples();
    return length > 0 ? (float) (readPos.load() / (double) length) : 0.0f;
}

void GlitchProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const auto block = juce::jmax (1, samplesPerBlock);
    wet.setSize (2, block, false, false, true);
    wet.clear();

    // the ring gets its bar now, so the audio thread needs no storage at a steady tempo
    if (! bars.prepare (juce::jmax (1, context->getSamplesPerBar())))
        clearResident (bars.current().bar);

    members.prepare (sampleRate, samplesPerBlock);
    // -1 stops a glitch that was running, and the zero gains below make dry and wet fade in over
    // the first block.
    chances.setLastFiredStep (-1);
    lastDryGain = lastWetGain = 0.0f;
}

std::unique_ptr<BarBufferExchange::Buffers> GlitchProcessor::makeBars (int barLength)
{
    auto made = std::make_unique<BarBufferExchange::Buffers>();
    made->bar.setSize (2, juce::jmax (1, barLength));
    // Cleared because a glitch may read parts of the bar that have not been recorded yet; those
    // must be silent.
    made->bar.clear();
    return made;
}

//==============================================================================
bool GlitchProcessor::startGlitch (int step)
{
    if (! chances.shouldTrigger (step))
        return false;

    const auto samplesPerBar = context->getSamplesPerBar();
    const auto barLength = bars.current().bar.getNumSamples();
    const auto lengthInBars = valueOf (lengthIndex);

    repeatCount = 0;
    passProgress = 0.0;
    // A step is a sixteenth of the bar: step 4 of 88200 samples starts at 22050. The result is
    // wrapped to the ring's own length, which can differ from the transport's bar until a new ring
    // is ready.
    const auto start = (int) std::trunc ((double) samplesPerBar * (double) step * 0.0625);
    const auto lengthSamples = (int) std::trunc (lengthInBars * (float) samplesPerBar);
    startPos = CircularBuffer::wrapPosition (start, barLength);
    passLength = (double) lengthSamples;

    const auto reverseDraw = juce::jmin (random.nextFloat(), highestDraw);
    targetRate = currentRate = normalisedValueOf (reverseChanceIndex) > reverseDraw ? -1.0f : 1.0f;

    const auto pitchDraw = juce::jmin (random.nextFloat(), highestDraw);

    if (normalisedValueOf (pitchChanceIndex) > pitchDraw)
    {
        // 12 semitones up give 2, 12 down 0.5; multiplying by targetRate keeps the direction drawn
        // above. passLength counts distance travelled in the ring, so at rate 2 a slice of 44100
        // becomes 88200, covered in 44100 output samples.
        const auto ratio = std::exp2 (valueOf (pitchShiftIndex) / 12.0f);
        targetRate = currentRate = ratio * targetRate;
        // the pass keeps the duration of "Length" at the new speed
        passLength = std::trunc ((double) std::abs (targetRate) * (double) lengthSamples);
    }

    // A reversed pass starts here and runs back towards startPos. The sum may pass the ring's end:
    // 66150 + 44100 in a ring of 88200 wraps to 22050.
    endPos = CircularBuffer::wrapPosition ((juce::int64) startPos.load() + (juce::int64) passLength, barLength);
    return true;
}

void GlitchProcessor::measureLevels (const juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate, std::atomic<float>* levels)
{
    // Share of the way a falling level moves in one block: 480 samples at 48000 Hz give 480 /
    // 12000 = 0.04. Blocks of a quarter second or more, or an unknown rate, give 1.
    const auto c = sampleRate > 0.0 ? juce::jlimit (0.0f, 1.0f, (float) numSamples / (float) (0.25 * sampleRate)) : 1.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto rms = ch < buffer.getNumChannels() && ! buffer.hasBeenCleared() ? buffer.getRMSLevel (ch, 0, numSamples) : 0.0f;
        // Taking the larger value first makes a rise show at once, while a fall is smoothed by c.
        const auto held = juce::jmax (rms, levels[ch].load());
        levels[ch] = (1.0f - c) * held + c * rms;
    }
}

void GlitchProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();

    if (n <= 0)
        return;

    // what is recorded comes back a bar later: a NaN or an infinity must not
    zeroNonFiniteSamples (buffer);

    const auto position = context->playHead.getPosition();
    const auto phase = getBarPhase (position);
    const auto samplesPerBar = juce::jmax (1, context->getSamplesPerBar());
    const auto phaseSamples = phase * (double) samplesPerBar;

    // A new bar length records into a new, silent bar once it has been made off this thread; until
    // then the current bar goes on.
    bool barIsNew = false;
    auto& bar = bars.acquire (samplesPerBar, barIsNew).bar;

    if (barIsNew)
    {
        // Start, end and read position refer to the old ring, so a running glitch ends with it.
        chances.setLastFiredStep (-1);
        readPos = 0.0;
    }

    if (wet.getNumSamples() != n)
        wet.setSize (2, n, false, false, true);

    // The loop skips samples while no glitch runs; they keep this silence.
    wet.clear();

    // Positions wrap by this length, not by samplesPerBar. The input is recorded before the loop,
    // so a glitch can already read from the current block.
    const auto barLength = bar.getNumSamples();
    // a block longer than the bar keeps its last bar's worth
    if (n <= barLength)
        CircularBuffer::writeWithGainRamp (bar, CircularBuffer::wrapPosition ((juce::int64) phaseSamples, barLength), buffer, 1.0f, 1.0f);

    const auto ppq = position.hasValue() ? position->getPpqPosition().orFallback (0.0) : 0.0;
    // negative during a count-in: such steps never fire
    const auto step = (int) ((juce::int64) std::trunc (ppq * 4.0) % 16);

    auto prev16 = (int) std::trunc (phase * 16.0);
    const auto ramp = normalisedValueOf (pitchRampIndex);
    const auto decay = valueOf (decayIndex);
    auto rate = currentRate;
    // the glide runs from the rate at the block's start, or from a new glitch or pass within it
    auto baseRate = currentRate;
    auto baseIndex = 0;
    auto gainCount = -1;
    auto gain = 1.0f;
    auto pos = readPos.load();
    auto* left = wet.getWritePointer (0);
    auto* right = wet.getWritePointer (1);
    const auto* barLeft = bar.getReadPointer (0);
    const auto* barRight = bar.getReadPointer (1);

    for (int i = 0; i < n; ++i)
    {
        // Looks one sample ahead, so a boundary that falls exactly on the next block's start is
        // caught by this block's last sample. With 96000 samples per bar and a block starting at
        // 5900, the change to 1 comes at i = 99.
        const auto cur16 = (int) std::trunc (((double) i + phaseSamples + 1.0) / (double) samplesPerBar * 16.0);

        if (cur16 != prev16 && startGlitch (step))
        {
            pos = targetRate > 0.0f ? (double) startPos.load() : (double) endPos.load();
            baseRate = currentRate;
            baseIndex = i;
        }

        prev16 = cur16;

        if (chances.getLastFiredStep() < 0)
            continue;

        const auto dir = targetRate < 0.0f ? -1.0f : 1.0f;

        // Glides towards normal speed in the pass's direction, by at most 2 % of the gap per
        // block: from rate 2 with a full ramp, one block ends near 1.98. With a ramp of 0 the rate
        // stays put.
        rate = juce::jlimit (-4.0f, 4.0f, baseRate + 0.02f * ramp * (dir - baseRate) * (float) (i - baseIndex) / (float) n);
        pos += (double) rate;
        // Progress adds the size of the rate, so forward and reversed passes end by the same test.
        passProgress += std::abs ((double) rate);

        if (passProgress >= passLength)
        {
            // the sample that ends the last pass is silent
            if (++repeatCount >= (int) std::trunc (valueOf (repeatsIndex)))
            {
                chances.setLastFiredStep (-1);
                continue;
            }

            // a new pass jumps back towards normal speed by "Pitch Ramp"
            rate = juce::jlimit (-4.0f, 4.0f, rate + (dir - rate) * normalisedValueOf (pitchRampIndex));
            // The glide continues from the rate just set; otherwise the next sample would return
            // to the old one.
            baseRate = rate;
            baseIndex = i;
            // "Length" is read again, so a change takes effect with the next pass. startPos stays,
            // so the passes repeat from the same place. At rate 1.5 a slice of 44100 needs a
            // distance of 66150.
            const auto lengthSamples = (int) std::trunc ((float) samplesPerBar * valueOf (lengthIndex));
            passLength = std::trunc ((double) std::abs (rate) * (double) lengthSamples);
            passProgress = 0.0;
            endPos = CircularBuffer::wrapPosition ((juce::int64) startPos.load() + (juce::int64) passLength, barLength);
            pos = targetRate > 0.0f ? (double) startPos.load() : (double) endPos.load();
        }

        // gainCount starts each block at -1, so the gain is worked out once for the first sounding
        // sample and then only when a pass ends. With a decay of 3 dB, the third pass plays at -6
        // dB.
        if (gainCount != repeatCount)
        {
            gainCount = repeatCount;
            const auto x = -decay * (float) repeatCount;
            gain = repeatCount <= 0 ? 1.0f : decibelsToGain (x);
        }

        if (pos >= (double) barLength)
            pos -= (double) barLength;
        else if (pos < 0.0)
            pos += (double) barLength;

        // A tiny negative position plus barLength can round to barLength itself; the limit keeps k
        // inside the ring.
        pos = juce::jlimit (0.0, (double) barLength - 1.0e-9, pos);

        const auto k = (int) pos;
        const auto f = (float) (pos - (double) k);
        // The last sample of the ring is blended with itself, not with the first one.
        const auto next = k + 1 < barLength ? k + 1 : k;

        left[i] = gain * (barLeft[k] * (1.0f - f) + barLeft[next] * f);
        right[i] = gain * (barRight[k] * (1.0f - f) + barRight[next] * f);
    }

    currentRate = rate;
    readPos = pos;

    // The filter gets a copy of the events, so its changes to them do not reach the caller's
    // buffer. It runs on silent blocks too.
    filterMidi.clear();
    filterMidi.addEvents (midi, 0, n, 0);
    filter.processBlock (wet, filterMidi);

    const auto sharedRate = context->deviceSetup.getSampleRate();

    {
        const auto g = decibelsToGain (valueOf (dryIndex));
        // Ramping from the previous block's gain avoids a step when the parameter moves.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, n, lastDryGain, g);
        lastDryGain = g;
    }

    // Measured before the wet signal is added, so this meter shows the dry part alone.
    measureLevels (buffer, n, sharedRate, dryLevel);

    {
        const auto g = decibelsToGain (valueOf (wetIndex));
        for (int c = 0; c < 2; ++c)
            wet.applyGainRamp (c, 0, n, lastWetGain, g);
        lastWetGain = g;
    }

    wetNode.updateGains();
    wetNode.applyGains (wet);

    measureLevels (wet, n, sharedRate, wetLevel);

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        buffer.addFrom (c, 0, wet, c, 0, n);
}

//==============================================================================
void GlitchProcessor::setRanges()
{
    auto* repeats = getParam (repeatsIndex);
    repeats->setRange (1.0f, 16.0f);
    repeats->getValueObject()->setIntegerValues (true);

    auto* shift = getParam (pitchShiftIndex);
    shift->setRange (-12.0f, 12.0f);
    shift->setUnits ("semis");
    shift->setQuantisedRange (ParameterValueObject::Pitch, juce::NormalisableRange<float> (-12.0f, 12.0f), false);
    shift->setPitchQuantisation (4095);

    auto* length = getParam (lengthIndex);
    length->setBeatQuantisation (3);
    length->setSkewForCentre (0.2f);
    length->setRange (0.015625f, 1.0f);
    length->setUnits ("meas");
    length->setDisplayFormat ("1/");
    length->setDefaultValue (0.5f, true);
}

void GlitchProcessor::saveExtraState (juce::ValueTree state)
{
    // written and read back in the same call, so a load has ended when the state is taken up
    state.appendChild (MemberEffects::createMemberState (filter), nullptr);
    chances.saveState (state);
}

void GlitchProcessor::loadExtraState (juce::ValueTree state)
{
    // A state without a filter entry leaves the filter's settings as they are.
    if (const auto filterState = state.getChildWithName (filter.getStateName()); filterState.isValid())
        MemberEffects::restoreMemberState (filter, filterState);

    chances.restoreState (state);
    // stored states with older ranges take the current ones
    setRanges();
}
