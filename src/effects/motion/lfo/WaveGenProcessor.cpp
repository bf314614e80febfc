/*
 * Runs one oscillator from a set of parameters and leaves each rendered block, scaled by the
 * amplitude, in a work buffer. Parameter changes are pushed into the oscillator as they arrive,
 * but the frequency is also recomputed at every render, because a tempo change comes without a
 * parameter change. The phase runs freely and is pulled towards the bar when the transport starts.
 * getNextValue moves the same phase on without filling the buffer, so it shares the oscillator and
 * the cached tempo with renderBlock. Both need the context to be set.
 */
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "dsp/GainMath.h"

#include "framework/EngineContext.h"
#include "framework/ViewLink.h"
#include "dsp/BarPhase.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double shortestMeasure = 1.0 / 256.0;
const juce::Identifier stateChildId ("WaveGenProcessor");

} // namespace

WaveGenProcessor::WaveGenProcessor()
    : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = waveGenEffectId;
    enabledParam.setValueInUnits (1.0f);

    declareParameters();

    oscillator.correctionMode = WaveOscillator::applyOwnCorrections;
    BlepCorrector::buildTables();
    oscillator.setWaveType (WaveOscillator::sine);

    finishConstruction();
}

WaveGenProcessor::~WaveGenProcessor()
{
    // Called here while the oscillator and the work buffer still exist; they are already destroyed
    // when the base destructor runs.
    stopThreads();
}

void WaveGenProcessor::declareParameters()
{
    using EffectSkeleton::ParamRow;
    using EffectSkeleton::declareParam;

    auto* freq = declareParam (*this, ParamRow ("Freq").units ("Hz").range (0.1f, 10.0f).skewFactor (0.5f).initial (1.0f).defaultNormalised (0.5f));
    // Tempo sync reads the same parameter in measures.
    juce::NormalisableRange<float> beatRange (0.015625f, 2.0f);
    // Half a bar sits at the middle of the control, so the short measures get as much travel as
    // those from 0.5 to 2.
    beatRange.setSkewForCentre (0.5f);
    freq->setQuantisedRange (ParameterValueObject::Beat, beatRange, false);

    declareParam (*this, ParamRow ("Amp").outerRange (0.0f, 100.0f).units ("%").range (0.0f, 100.0f).initial (100.0f).defaultNormalised (1.0f));
    declareParam (*this, ParamRow ("Warp").shownName ("Skew").outerRange (-100.0f, 100.0f).units ("%").range (-100.0f, 100.0f).initial (0.0f).defaultNormalised (0.5f));
    declareParam (*this, ParamRow ("Phase").units (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"))).range (-180.0f, 180.0f).initial (0.0f).defaultNormalised (0.5f).wholeNumbers());
    declareParam (*this, ParamRow ("Tone").range (0.0f, 24.0f).initial (0.0f).defaultNormalised (0.0f).wholeNumbers());
    declareParam (*this, ParamRow ("Tone Depth").range (4.0f, 128.0f).skewFactor (0.5f).defaultNormalised (0.5f).wholeNumbers());
    declareParam (*this, ParamRow ("Pitch Offset").units ("semis").range (-24.0f, 24.0f).initial (0.0f).defaultNormalised (0.5f).wholeNumbers());
}

double WaveGenProcessor::getSharedSampleRate() const
{
    // 0 stands for an unknown rate; updateFrequency then leaves the increment alone.
    return context != nullptr ? context->deviceSetup.getSampleRate() : 0.0;
}

// One cycle lasts the given number of bars. At 120 bpm in 4/4 a bar takes 2 seconds, so 1 measure
// gives 0.5 Hz and 0.25 measures give 2 Hz.
double WaveGenProcessor::measuresToHz (double measures) const
{
    auto& head = context->playHead;
    auto bpm = head.getBpm();
    // The negated comparison also catches NaN, which a test for bpm <= 0 would let through.
    if (! (bpm > 0.0))
        bpm = 120.0;
    auto beatsPerBar = head.getTimeSigNumerator();
    if (beatsPerBar <= 0)
        beatsPerBar = 4;

    // Below 1/256 bar (only a missing value gives that) counts as 1/256 bar.
    return bpm / (beatsPerBar * 60.0) / juce::jmax (shortestMeasure, measures);
}

void WaveGenProcessor::updateFrequency()
{
    const auto sampleRate = getSharedSampleRate();
    if (! (sampleRate > 0.0) || getPlayHead() == nullptr)
        return;

    auto* freq = getParam (freqIndex);
    // The unit string alone decides how the value is read, so a change of units changes the
    // conversion from the next update on.
    const auto units = freq->getUnits();
    const auto v = (double) freq->getValueInUnits();
    double f;

    if (units == "meas")
    {
        f = measuresToHz (v);
    }
    else if (units == "Hz")
    {
        f = v;
    }
    else if (units == "semis")
    {
        // A range ending at or below 24 holds offsets from middle C; a wider one holds MIDI notes.
        const auto range = freq->getCurrentRange();
        const auto note = (range.start <= 0.0f && range.end <= 24.0f) ? std::trunc (v + 60.0) : std::trunc (v);
        // Note 69 is 440 Hz and 12 notes double the frequency: an offset of 9 becomes note 69 and
        // gives 440 Hz, an offset of -3 becomes note 57 and gives 220 Hz.
        f = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
    }
    else if (units == "sec" || units == "s")
    {
        // A time of 0 gives infinity here, which the limit below turns into 20000 Hz.
        f = 1.0 / v;
    }
    else if (units == "ms")
    {
        f = 1000.0 / v;
    }
    else
    {
        // An unknown unit is replaced by measures, and this update runs at half a bar per cycle: 1
        // Hz at 120 bpm in 4/4.
        freq->setUnits ("meas");
        freq->setNormalisedValue (0.5f, true, 0.0);
        f = measuresToHz (0.5);
    }

    // jlimit would pass NaN on, so the oscillator keeps its previous increment instead.
    if (std::isnan (f))
        return;

    f = juce::jlimit (0.001, 20000.0, f);
    // The increment is in radians per sample: 1 Hz at a rate of 48000 is about 0.000131.
    oscillator.setIncrement ((float) (twoPi * f / sampleRate));
}

void WaveGenProcessor::parameterValueChanged (int index, float)
{
    if (getPlayHead() == nullptr)
        return;

    auto* param = getParam (index);
    if (param == nullptr)
        return;

    const auto value = param->getValueInUnits();

    switch (index)
    {
        case freqIndex:
            updateFrequency();
            break;
        case warpIndex:
            oscillator.skew = value / 100.0f;
            break;
        case phaseIndex:
            // Degrees become radians, so 90 gives half of pi. Only the target is set here; the
            // oscillator's smoothed value moves to it.
            oscillator.phaseOffset.setTargetValue (value / 180.0f * juce::MathConstants<float>::pi);
            break;
        case toneIndex:
            oscillator.hardSync = true;
            oscillator.setToneOffset (value);
            updateFrequency();
            break;
        case toneDepthIndex:
            oscillator.overtoneDepth = value;
            break;
        case pitchOffsetIndex:
        {
            const auto toneOffset = oscillator.getToneOffset();
            oscillator.masterPitch = std::pow (2.0f, value / 12.0f);
            // The tone keeps its interval to the master when the pitch offset moves: an offset of
            // 12 with a tone of 12 gives factors of 2 and 4.
            oscillator.tonePitch = oscillator.masterPitch * std::pow (2.0f, toneOffset / 12.0f);
            break;
        }
        default:
            break; // "Amp" is read at every render
    }

    sendChangeMessage();
}

void WaveGenProcessor::renderBlock (int numSamples)
{
    if (numSamples <= 0)
        return;

    updateFrequency();

    const auto position = context->playHead.getPosition();
    const auto tempo = position.hasValue() ? position->getBpm().orFallback (120.0) : 120.0;
    if (tempo != cachedTempo)
    {
        updateFrequency();
        cachedTempo = tempo;
    }

    const bool playing = position.hasValue() && position->getIsPlaying();
    // Only the change from stopped to playing aligns the phase here; a jump while playing does
    // not. A missing position counts as stopped.
    if (playing != lastPlaying)
    {
        if (playing)
            syncPhaseToPosition (*position);
        lastPlaying = playing;
    }

    // The buffer takes exactly the block's length, so its sample count tells readers how much is
    // valid. Memory is reused when it is large enough.
    work.setSize (2, numSamples, true, false, true);
    work.clear();
    oscillator.renderBlock (work, numSamples);

    auto* amp = getParam (ampIndex);
    float gain;
    if (amp->getUnits() == "dB")
    {
        const auto db = amp->getValueInUnits();
        gain = decibelsToGain (db);
    }
    else
    {
        // In percent the normalised value is the gain itself: 50 % gives 0.5.
        gain = amp->getNormalisedValue();
    }
    // A gain that is not finite mutes the block, and values above 1 are cut, so the amplitude can
    // only reduce the wave.
    gain = juce::jlimit (0.0f, 1.0f, std::isfinite (gain) ? gain : 0.0f);

    // Ramping from the previous block's gain avoids a step at the block border. lastGain starts at
    // 0, so the first block fades in.
    work.applyGainRamp (0, numSamples, lastGain, gain);
    lastGain = gain;
}

void WaveGenProcessor::syncPhaseToPosition (const juce::AudioPlayHead::PositionInfo& position)
{
    if (! position.getIsPlaying() || getParam (freqIndex)->getUnits() != "meas")
        return;

    const auto masterIncrement = (double) oscillator.getMasterIncrement();
    // The increment is a divisor further down, so a zero or NaN must stop here.
    if (! (masterIncrement > 0.0))
        return;

    const auto barPhase = getBarPhase (position);
    auto bpm = position.getBpm().orFallback (120.0);
    if (! (bpm > 0.0))
        bpm = 120.0;
    const auto numerator = position.getTimeSignature().hasValue() ? position.getTimeSignature()->numerator : 4;
    const auto samplesPerBar = getSharedSampleRate() * numerator * 60.0 / bpm;

    // The phase the wave would have if it had started on the bar line. At 48000 Hz, 120 bpm and
    // 4/4 a bar has 96000 samples; an eighth of it is 12000 samples, which at 2 Hz is half a
    // cycle, or pi, plus the phase offset.
    const auto target = std::fmod (samplesPerBar * barPhase * (double) oscillator.increment
                                       + (double) oscillator.phaseOffset.getTargetValue(),
                                   twoPi);
    auto d = target - std::fmod ((double) oscillator.phase, twoPi);
    if (d < 0.0)
        d += twoPi;

    // The distance is turned into samples and capped at 15000, which bounds the jump for slow
    // waves.
    oscillator.advanceBlock ((int) juce::jmin (d / masterIncrement, 15000.0));
}

// Returns the bare wave: the amplitude parameter is not applied. The frequency is recomputed only
// when the tempo has changed, since parameter changes arrive through parameterValueChanged.
float WaveGenProcessor::getNextValue (int numSamples)
{
    const auto tempo = context->playHead.getBpm();
    if (tempo != cachedTempo)
    {
        updateFrequency();
        cachedTempo = tempo;
    }

    oscillator.advanceBlock (numSamples);
    return oscillator.getWaveValue (oscillator.applySkew (oscillator.phase));
}

juce::Component* WaveGenProcessor::createWaveGraph()
{
    if (auto* views = ViewLink::get())
        return views->createWaveGraph (&oscillator, getParam (freqIndex), getParam (ampIndex));

    return nullptr;
}

void WaveGenProcessor::setAudioRate()
{
    oscillator.correctionMode = WaveOscillator::applyOwnCorrections;
    BlepCorrector::buildTables();

    auto* freq = getParam (freqIndex);
    freq->setPitchQuantisation (4095);
    freq->setSkew (1.0f);

    auto* amp = getParam (ampIndex);
    // The unit must be "dB" for renderBlock to take its decibel branch; the value of 0 dB set
    // below is then full level.
    amp->setUnits ("dB");
    amp->getValueObject()->setRange (-80.0f, 0.0f);
    amp->setRange (-80.0f, 0.0f);
    amp->setValueInUnits (0.0f);
    amp->setSkew (1.0f);

    freq->addListener (this);
    amp->addListener (this);
}

void WaveGenProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    // renderBlock leaves the buffer at the length of its last block, so the size is compared and
    // restored here.
    if (work.getNumChannels() != 2 || work.getNumSamples() != samplesPerBlock)
        work.setSize (2, juce::jmax (1, samplesPerBlock), false, true, true);

    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    oscillator.prepare (sampleRate, samplesPerBlock);
}

void WaveGenProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n > work.getNumSamples())
        work.setSize (2, n, false, false, true);

    renderBlock (n);

    // The input is overwritten without being read; channels after the second stay as they were.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.copyFrom (channel, 0, work, channel, 0, n);
}

void WaveGenProcessor::saveExtraState (juce::ValueTree state)
{
    auto child = state.getOrCreateChildWithName (stateChildId, nullptr);
    oscillator.saveState (child);
}

void WaveGenProcessor::loadExtraState (juce::ValueTree state)
{
    // A state without this child gets an empty one, so loadState runs in either case.
    const auto child = state.getOrCreateChildWithName (stateChildId, nullptr);
    oscillator.loadState (child);
    sendChangeMessage();
}
