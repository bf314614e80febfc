/*
 * A multi-tap delay in which every tap has its own ten-second line, filter, pan and feedback. A
 * block is first written to all the lines and then scaled in place as the dry signal. Each audible
 * tap then reads its echo into a scratch buffer, adds it back to its line as feedback, filters it
 * and mixes it into the block. Gains and delay times from the last block are kept per tap so that
 * changes are ramped or crossfaded. The lines get their length in prepare, and process does
 * nothing until then.
 */
#include "effects/motion/delay/DelayProcessor.h"

#include "dsp/CircularBuffer.h"
#include "dsp/SampleGuards.h"
#include "dsp/GainMath.h"
#include "effects/tone/EffectSkeleton.h"
#include "platform/Clock.h"

#include <cmath>

namespace
{
// Compared with a tap's gain times the wet gain: gains of 0.001 on both give 0.000001, which
// counts as silent.
constexpr float silentLevel = 0.00001f;
constexpr float inaudible = 1.0e-15f; // -300 dB
// A longer gap than this between two process calls empties the lines, so old echoes do not sound
// when audio resumes.
constexpr juce::int64 pauseMilliseconds = 500;


float panGainFor (float decibels) noexcept
{
    return decibelsToGain (decibels);
}

} // namespace

// A tap is itself the filter its echo runs through. Room for MIDI is reserved here because process
// copies events into it on the audio thread.
DelayTap::DelayTap()
{
    enabledParam.setValueInUnits (1.0f);
    setFilterType (4);
    line.clear();
    scratch.clear();
    midi.ensureSize (256);
}

//==============================================================================
DelayProcessor::DelayProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    using EffectSkeleton::ParamRow;
    using EffectSkeleton::declareParam;

    effectId = id;
    enabledParam.setValueInUnits (1.0f);
    // Wet and Dry do the mixing here, so the general mix stays fully wet; loadExtraState sets it
    // again.
    mixParam.setNormalisedValue (1.0f, true, 0.0);

    EffectSkeleton::wrapParam (*this, enabledParam);

    for (const auto& [name, fallback] : { std::make_pair ("Wet", 0.7f), std::make_pair ("Dry", 1.0f) })
        declareParam (*this, ParamRow (name).outerRange (-80.0f, 0.0f).units ("dB").range (-80.0f, 0.0f).skewFactor (3.0f).initial (0.0f).defaultNormalised (fallback));

    // Parameters are fetched later by index, so every tap must declare the same nine in the same
    // order as indexOf counts them.
    for (int t = 0; t < numTaps; ++t)
    {
        taps[(size_t) t] = std::make_unique<DelayTap>();
        auto& tap = *taps[(size_t) t];
        members.add (tap);

        const auto n = juce::String (t + 1);

        auto* gain = declareParam (*this, ParamRow ("Gain " + n).units ("dB").range (-80.0f, 0.0f).skewCentre (-12.0f).initial (-10.0f));
        gain->setDefaultValue (-6.0f, false);

        declareParam (*this, ParamRow ("Feedback " + n).units ("%").range (0.0f, 100.0f).initial (0.5f).defaultNormalised (0.0f));

        auto* time = declareParam (*this, ParamRow ("Time " + n).range (0.015625f, 1.0f).skewFactor (0.4f));
        // The shortest time is 1/64. A skew below 1 gives the short times more of the control's
        // travel.
        time->setQuantisedRange (ParameterValueObject::Beat, juce::NormalisableRange<float> (0.015625f, 1.0f, 0.0f, 0.4f), false);
        time->setBeatQuantisation (5);
        time->setNormalisedValue (0.25f, true, 0.0);
        time->setDefaultValue (0.25f, true);

        auto* offset = declareParam (*this, ParamRow ("Offset " + n).outerRange (0.0f, 1.0f).range (0.0f, 1.0f));
        offset->setQuantisedRange (ParameterValueObject::Beat, juce::NormalisableRange<float> (0.0f, 1.0f), false);
        offset->setBeatQuantisation (5);
        offset->setNormalisedValue (0.0f, true, 0.0);
        offset->setDefaultValue (0.0f, true);

        declareParam (*this, ParamRow ("Pan " + n).units ("%").range (-100.0f, 100.0f).initial (0.0f).defaultNormalised (0.5f));

        EffectSkeleton::wrapParamAs (*this, "Sweep " + n, *tap.getParam (AutoFilterProcessor::freqIndex))->setDisplayName ("Freq " + n);

        auto* res = EffectSkeleton::wrapParamAs (*this, "Res " + n, *tap.getParam (AutoFilterProcessor::resIndex));
        res->setDisplayName ("Res " + n);
        res->setNormalisedValue (0.5f, true, 0.0);

        // the filter's sweep in bars at the shared tempo
        auto* lfoRate = EffectSkeleton::wrapParamAs (*this, "LFO F " + n, *tap.getParam (AutoFilterProcessor::lfoFreqIndex));
        lfoRate->setDisplayName ("LFO F " + n);
        lfoRate->setBeatQuantisation (1);
        lfoRate->getValueObject()->setRange (0.015625f, 2.0f);

        EffectSkeleton::wrapParamAs (*this, "LFO Amt " + n, *tap.getParam (AutoFilterProcessor::lfoAmpIndex))->setDisplayName ("LFO Amt " + n);
    }

    // These replace the shared values set in the loop, so the first two taps start with different
    // times and filters.
    getParam (indexOf (0, timeParam))->setValueInUnits (0.5f);
    getParam (indexOf (1, timeParam))->setValueInUnits (0.25f);
    getParam (indexOf (0, sweepParam))->setValueInUnits (3000.0f);
    getParam (indexOf (1, sweepParam))->setValueInUnits (18000.0f);
    getParam (indexOf (1, resParam))->setNormalisedValue (0.2f, true, 0.0);

    finishConstruction();
}

DelayProcessor::~DelayProcessor()
{
    // Threads must end while the taps and their lines still exist.
    stopThreads();
}

//==============================================================================
void DelayProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    // At 48000 Hz this is 480000 samples per channel for each tap.
    const auto lineLength = juce::jmax (1, (int) (10.0 * sampleRate));
    const auto block = juce::jmax (1, samplesPerBlock);

    for (auto& tap : taps)
    {
        tap->line.setSize (2, lineLength, false, false, true);
        // The resize above neither keeps nor clears the contents, so without this the first echoes
        // could be leftover memory.
        clearResident (tap->line);
        tap->scratch.setSize (2, block, false, false, true);
        tap->scratch.clear();
        tap->writePos = 0.0;
        // Gains of 0 make the first block ramp up from silence.
        tap->lastFeedbackGain = 0.0f;
        tap->prevPanGain[0] = tap->prevPanGain[1] = 0.0;
    }

    members.prepare (sampleRate, samplesPerBlock, true);

    // a new delay echoes at its set times from its first block
    updateDelayTimes();

    for (auto& tap : taps)
    {
        // With old and new times equal, the first block plays without a crossfade unless the tempo
        // or a setting changes before it.
        tap->prevDelaySamples = tap->delaySamples;
        tap->prevOffsetSamples = tap->offsetSamples;
    }

    lastBpm = context->playHead.getBpm();
    lastBlockTime = Clock::getUptimeMilliseconds();
}

// A time of 0.25 "meas" at 120 bpm with 4 beats gives 0.25 * 4 * 60 / 120 * 1000 = 500 ms. A value
// in a unit not tested for is taken as milliseconds already.
double DelayProcessor::toMilliseconds (MidiParam& param, double bpm, int beatsPerBar) const
{
    const auto units = param.getUnits();
    const auto v = (double) param.getValueInUnits();

    double ms = v;

    if (units == "meas")
        ms = v * (double) beatsPerBar * 60.0 / bpm * 1000.0;
    else if (units == "Hz")
        ms = 1000.0 / v;
    else if (units == "sec")
        ms = v * 1000.0;

    // A rate of 0 Hz divides to infinity and ends as 0; process later raises such a delay to one
    // block.
    return std::isfinite (ms) && ms > 0.0 ? ms : 0.0;
}

void DelayProcessor::updateDelayTimes()
{
    auto bpm = context->playHead.getBpm();
    // Written as a negated test so that NaN takes the fallback too.
    if (! (bpm > 0.0))
        bpm = 120.0;

    auto beatsPerBar = context->playHead.getTimeSigNumerator();
    if (beatsPerBar <= 0)
        beatsPerBar = 4;

    auto rate = context->deviceSetup.getSampleRate();
    if (! (rate > 0.0))
        rate = getSampleRate();

    // Rounded to float before the sums in double. At 48000 Hz it is exactly 48, so 500 ms is 24000
    // samples.
    const auto perMs = (double) (float) (rate / 1000.0);

    for (int t = 0; t < numTaps; ++t)
    {
        auto& tap = *taps[(size_t) t];
        tap.delaySamples = perMs * toMilliseconds (*getParam (indexOf (t, timeParam)), bpm, beatsPerBar);
        tap.offsetSamples = perMs * toMilliseconds (*getParam (indexOf (t, offsetParam)), bpm, beatsPerBar);
    }
}

// The order of the tests matters: a new processor has no play head, so a report that comes before
// the first tap is made stops short of taps[0].
void DelayProcessor::parameterValueChanged (int index, float newValue)
{
    juce::ignoreUnused (index, newValue);

    // the times themselves are taken at every block start; the editor hears of the change
    if (context->deviceSetup.getSampleRate() == 0.0 || getPlayHead() == nullptr || taps[0]->line.getNumSamples() == 0)
        return;

    sendChangeMessage();
}

// Empties the audio only. Write positions, times and gains stay, so the taps carry on from where
// they were.
void DelayProcessor::clearLines()
{
    for (auto& tap : taps)
    {
        tap->line.clear();
        tap->scratch.clear();
    }
}

//==============================================================================
void DelayProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    // prepare gives all the lines one length, so the first stands for the rest.
    const auto lineLength = taps[0]->line.getNumSamples();

    if (n == 0 || lineLength == 0)
        return;

    // what goes into the lines comes back later: a NaN or an infinity must not
    zeroNonFiniteSamples (buffer);

    for (auto& tap : taps)
        if (tap->scratch.getNumSamples() != n)
            tap->scratch.setSize (2, n, true, true, true);

    lastBpm = context->playHead.getBpm();
    // Taken again each block, so a change of tempo, time signature or setting moves the echoes
    // without a call to prepare.
    updateDelayTimes();

    const auto now = Clock::getUptimeMilliseconds();
    if (now - lastBlockTime > pauseMilliseconds)
        clearLines();
    lastBlockTime = now;

    // Must come before the dry gain and the mixing below, which change the buffer in place.
    // Otherwise Dry would also scale the echoes, and a tap's output would be recorded by the
    // others.
    for (auto& tap : taps)
        CircularBuffer::writeWithGainRamp (tap->line, CircularBuffer::wrapFractionalPosition (tap->writePos, lineLength), buffer, 1.0f, 1.0f);

    {
        const auto g = decibelsToGain (getParam (dryIndex)->getValueInUnits());
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, n, lastDryGain, g);
        lastDryGain = g;
    }

    const auto wet = decibelsToGain (getParam (wetIndex)->getValueInUnits());
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // the longest echo the line holds with a block to spare
    const auto longest = (double) (lineLength - n);

    for (int t = 0; t < numTaps; ++t)
    {
        auto& tap = *taps[(size_t) t];
        const auto wp = tap.writePos;
        // Moved on before the silence test, so a silent tap's next block still follows directly
        // after this one. The old position in wp is where this block's input begins.
        tap.writePos = (double) CircularBuffer::wrapFractionalPosition ((double) n + wp, lineLength);

        const auto level = decibelsToGain (getParam (indexOf (t, gainParam))->getValueInUnits()) * wet;

        // A delay below one block is raised to it: 240 samples with a block of 512 becomes 512.
        // The read then ends no later than the point where this block's feedback is added.
        const auto delay = juce::jlimit ((double) n, juce::jmax ((double) n, longest), tap.delaySamples);
        // The offset gets what the delay leaves: with 479488 usable samples and a delay of 479000,
        // at most 488.
        const auto offset = juce::jlimit (0.0, juce::jmax (0.0, longest - delay), tap.offsetSamples);

        // a silent tap still moves on, so it holds no stale echoes when it comes back
        if (level < silentLevel)
        {
            tap.prevDelaySamples = delay;
            tap.prevOffsetSamples = offset;
            // With these gains at 0, the tap ramps up from silence when it returns.
            tap.lastFeedbackGain = 0.0f;
            tap.prevPanGain[0] = tap.prevPanGain[1] = 0.0;
            continue;
        }

        const auto p = getParam (indexOf (t, panParam))->getNormalisedValue();
        // In the centre p is 0.5 and both sides get -3 dB. At p = 0 the left gets 0 dB and the
        // right -3 * 8 = -24 dB; p = 1 is the mirror image.
        const float panGain[2] = { panGainFor (-3.0f * std::pow (2.0f * p, 3.0f)), panGainFor (-3.0f * std::pow (2.0f - 2.0f * p, 3.0f)) };

        // the old read may not reach into the block being written either
        const auto prevDelay = juce::jlimit ((double) n, juce::jmax ((double) n, longest), tap.prevDelaySamples);
        const auto prevOffset = juce::jlimit (0.0, juce::jmax (0.0, longest - prevDelay), tap.prevOffsetSamples);
        // Compares the limited values, so a change that the limits swallow causes no crossfade.
        const auto moved = delay != prevDelay || offset != prevOffset;

        // This read replaces the scratch contents, so it must come before the one that adds. The
        // start may be negative and is wrapped: position 100 less 512 in a line of 480000 is
        // 479588.
        CircularBuffer::readReplacingWithGainRamp (tap.scratch, tap.line, CircularBuffer::wrapFractionalPosition (wp - delay - offset, lineLength), moved ? 0.0f : 1.0f, 1.0f);

        // the echo at the old time fades out while the one at the new time fades in
        if (moved)
            CircularBuffer::readWithGainRamp (tap.scratch, tap.line, CircularBuffer::wrapFractionalPosition (wp - prevDelay - prevOffset, lineLength), 1.0f, 0.0f);

        tap.prevDelaySamples = delay;
        tap.prevOffsetSamples = offset;

        // repeats far below hearing end here instead of circling for good
        if (tap.scratch.getMagnitude (0, n) < inaudible)
            tap.scratch.clear();

        // fed back before the filter, so repeats are not filtered again; landing offset samples before
        // this block's input, the echoes come at delay + offset, 2 delay + offset, ...
        const auto fb = juce::jlimit (0.0f, 1.0f, getParam (indexOf (t, feedbackParam))->getValueInUnits() / 100.0f);
        // Added, since the line already holds input there. With a delay of 24000 and an offset of
        // 6000, the first echo comes at 30000 samples and the repeat at 54000.
        CircularBuffer::addWithGainRamp (tap.line, CircularBuffer::wrapFractionalPosition (wp - offset, lineLength), tap.scratch, tap.lastFeedbackGain, fb);
        tap.lastFeedbackGain = fb;

        tap.midi.clear();
        // Each tap gets a fresh copy, so whatever its filter does to the events does not reach the
        // other taps.
        tap.midi.addEvents (midi, 0, n, 0);
        tap.processBlock (tap.scratch, tap.midi);

        for (int c = 0; c < channels; ++c)
        {
            const auto target = (double) panGain[c] * (double) level;
            // Both scratch channels go into each output, so the echo is summed to mono and the pan
            // alone places it.
            buffer.addFromWithRamp (c, 0, tap.scratch.getReadPointer (0), n, (float) tap.prevPanGain[c], (float) target);
            buffer.addFromWithRamp (c, 0, tap.scratch.getReadPointer (1), n, (float) tap.prevPanGain[c], (float) target);
            tap.prevPanGain[c] = target;
        }
    }

    // a runaway (or not a number) empties everything
    if (const auto rms = buffer.getRMSLevel (0, 0, n); ! (rms <= 50.0f))
    {
        // The negated test also catches NaN, which fails every comparison. The lines are emptied
        // with the block, or feedback would bring the same samples back.
        clearLines();
        buffer.clear();
    }
}

//==============================================================================
void DelayProcessor::saveExtraState (juce::ValueTree state)
{
    for (int t = 0; t < numTaps; ++t)
    {
        // written and read back in the same call, so a load has ended when the state is taken up
        auto child = state.getOrCreateChildWithName ("filter" + juce::String (t), nullptr);
        // The first tap's filter goes under "filter0", and so on; loadExtraState looks for the
        // same names.
        child.appendChild (MemberEffects::createMemberState (*taps[(size_t) t]), nullptr);
    }
}

void DelayProcessor::loadExtraState (juce::ValueTree state)
{
    for (int t = 0; t < numTaps; ++t)
    {
        auto& tap = *taps[(size_t) t];
        // The next block fades each tap in from silence instead of jumping to the loaded sound.
        tap.prevPanGain[0] = tap.prevPanGain[1] = 0.0;

        // states from before the per-tap children hold the filter in the tree itself
        const auto child = state.getChildWithName ("filter" + juce::String (t));
        const auto filterState = (child.isValid() ? child : state).getChildWithName (tap.getStateName());

        if (filterState.isValid())
            MemberEffects::restoreMemberState (tap, filterState);
    }

    auto* wet = getParam (wetIndex);
    auto* dry = getParam (dryIndex);

    // the former single "Mix" control
    if (const auto mix = state.getChildWithName ("Mix"); mix.isValid())
    {
        // A "Mix" without a value counts as 100, fully wet; 35 becomes a normalised 0.35.
        const auto m = (double) mix.getProperty ("value", 100.0);

        if (std::isfinite (m))
        {
            wet->setNormalisedValue ((float) juce::jlimit (0.0, 1.0, m / 100.0), true, 0.0);
            // A ValueTree refers to shared data, so this also changes the caller's tree: a later
            // read of Wet from it finds the converted value.
            state.getOrCreateChildWithName (wet->getRecordId(), nullptr).setProperty ("value", wet->getValueInUnits(), nullptr);
        }
    }

    // a state from before the dB ranges
    if (wet->getCurrentRange().start == 0.0f)
    {
        // Only Wet's range is tested, but both controls are converted together.
        for (auto* p : { wet, dry })
        {
            p->getValueObject()->setRange (-80.0f, 0.0f);
            p->setUnits ("dB");
            p->setRange (-80.0f, 0.0f);
            p->setSkew (3.0f);
            p->setDefaultValue (0.7f, true);
        }
    }

    // Undoes whatever mix the loaded state carried.
    mixParam.setNormalisedValue (1.0f, true, 0.0);

    // Switched on again after the filters are restored, whatever their states held.
    for (auto& tap : taps)
        tap->analyser.enabledParam.setValueInUnits (1.0f);
}
