/*
 * Adds entries to an effect's own parameter list that share their values with an LFO's parameters.
 * The frequency entry builds on the plain wrapper and gets its Hz setup first and its tempo setup
 * last.
 */
#include "effects/motion/lfo/LfoParameters.h"

#include "effects/tone/EffectSkeleton.h"

namespace LfoParameters
{
MidiParam* wrapAs (ObjectWithParamArray& owner, const juce::String& name, MidiParam& source)
{
    auto* param = EffectSkeleton::wrapParamAs (owner, name, source);
    param->setDisplayName (name);
    return param;
}

MidiParam* wrapFrequency (ObjectWithParamArray& owner, WaveGenProcessor& lfo, const FrequencyRows& rows)
{
    auto* freq = wrapAs (owner, "Freq", *lfo.getParam (WaveGenProcessor::freqIndex));

    freq->setUnits ("Hz");
    freq->setRange (rows.hzStart, rows.hzEnd);

    if (rows.normalisedHz.has_value())
        freq->setNormalisedValue (*rows.normalisedHz, true, 0.0);

    juce::NormalisableRange<float> beats (rows.beatStart, rows.beatEnd);
    // The centre value lands at the middle of the control; without one the measures are spread
    // evenly.
    if (rows.beatCentre.has_value())
        beats.setSkewForCentre (*rows.beatCentre);

    freq->setQuantisedRange (ParameterValueObject::Beat, beats, false);
    freq->setBeatQuantisation (rows.beatType);
    freq->setValueInUnits (rows.initialMeasures);
    return freq;
}
} // namespace LfoParameters
