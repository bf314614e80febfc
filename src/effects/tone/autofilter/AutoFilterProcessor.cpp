/*
 * Filters the audio through one biquad and, while the LFO is enabled, moves its cutoff once per
 * block from "Freq", the LFO and the owner's offset. Parameter and type changes work on the newest
 * design under the exchange's lock; the audio side takes designs up without it and learns of a
 * wanted state reset through an atomic flag. The filter runs on a scratch copy, which passes
 * through the analyser before it reaches the output. "Freq" and "Res" must be in the parameter
 * list before the first type is set, because a type change reads them back.
 */
#include "effects/tone/autofilter/AutoFilterProcessor.h"

#include "dsp/FiniteCheck.h"
#include "dsp/filters/Designs.h"
#include "dsp/filters/FilterFactory.h"
#include "effects/tone/EffectSkeleton.h"
#include "framework/Ranges.h"

#include <cmath>

namespace
{
const juce::Identifier filterTypeId ("filterType");

std::unique_ptr<Dsp::Filter> makeDesign (const Dsp::DesignSpec& spec)
{
    return Dsp::createFilter (spec, 2, Dsp::StateForm::directFormI, AutoFilterProcessor::transitionSamples);
}

// Before the first type is chosen: a band pass at 8 kHz, one octave wide, whose cutoff type 1 takes over.
std::unique_ptr<Dsp::Filter> makeInitialDesign()
{
    auto design = makeDesign (Dsp::RBJ::Design::BandPass2::spec);
    design->setParamById (Dsp::idSampleRate, 44100.0);
    design->setParamById (Dsp::idFrequency, 8000.0);
    design->setParamById (Dsp::idBandwidth, 1.0);
    return design;
}

bool rbjSpecOfType (int type, Dsp::DesignSpec& spec)
{
    // The range test runs first, so for other numbers the lookup is not made and spec stays as it
    // was.
    return type >= 1 && type <= 9 && Dsp::findFilterDesign (1, type, spec);
}
} // namespace

AutoFilterProcessor::AutoFilterProcessor()
    : InternalPlugin (EffectSkeleton::stereoBuses()), designs (makeInitialDesign())
{
    members.add (lfo);
    members.add (analyser);
    lfo.oscillator.setWaveType (WaveOscillator::sine);
    lfo.enabledParam.setValueInUnits (1.0f);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    using EffectSkeleton::ParamRow;

    // From here on the order of the entries must match ParamIndex, since getParam and wrapping
    // owners address them by position.
    EffectSkeleton::wrapParam (*this, enabledParam);
    EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (1.0f, true);

    // Added by hand because a table row always starts from a plain 0..1 range and could not carry
    // the mel mapping.
    auto* freq = addParam (new MidiParam ("Freq", spectrumMelRange));
    freq->setUnits ("Hz");
    freq->setSkewForCentre (6000.0f); // none taken: the mel mapping has no skew
    freq->setValueInUnits (8000.1f);
    freq->setDefaultValue (0.5f, true);

    EffectSkeleton::declareParam (*this, ParamRow ("Res").range (0.1f, 2.0f).initial (1.0f).defaultNormalised (0.5f));

    // The new entry would show the LFO's own name, so a shown name is set as well.
    EffectSkeleton::wrapParamAs (*this, "LFO Freq", *lfo.getParam (WaveGenProcessor::freqIndex))->setDisplayName ("LFO Freq");
    EffectSkeleton::wrapParamAs (*this, "LFO Amp", *lfo.getParam (WaveGenProcessor::ampIndex))->setDisplayName ("LFO %");

    auto* warp = EffectSkeleton::wrapParamAs (*this, "LFO Warp", *lfo.getParam (WaveGenProcessor::warpIndex));
    warp->setDisplayName ("Warp");
    warp->setDefaultValue (0.5f, true);

    auto* phase = EffectSkeleton::wrapParamAs (*this, "LFO Phase", *lfo.getParam (WaveGenProcessor::phaseIndex));
    phase->setDisplayName ("Phase");
    phase->setDefaultValue (0.5f, true);

    analyserMidi.ensureSize (256);

    // Replaces the band pass with a low pass. It stands after the parameters because the new
    // design takes its cutoff and third parameter from them.
    setFilterType (1);
    finishConstruction();
}

AutoFilterProcessor::~AutoFilterProcessor()
{
    // Runs in this destructor's body, while the LFO, the analyser and the designs still exist.
    stopThreads();
}

//==============================================================================
double AutoFilterProcessor::getResNative (const Dsp::Filter& design) const
{
    // The normalised position goes through the design's mapping, not the value in units: "Res" at
    // 1.0 in 0.1..2.0 is 0.9 / 1.9, about 0.47 of the third parameter's travel. Without a value
    // object the middle, 0.5, is used. The design must have at least three parameters, which the
    // callers check.
    auto* res = getParam (resIndex);
    const auto v = res != nullptr && res->getValueObject() != nullptr ? res->getNormalisedValue() : 0.5f;
    return (double) (float) design.getParamInfo (2).toNativeValue ((double) v);
}

void AutoFilterProcessor::applyFreqAndRes (Dsp::Filter& design)
{
    auto* freq = getParam (freqIndex);

    // The cutoff is found by its label "Fc", as its position may differ between designs.
    for (int i = 0; i < design.getNumParams(); ++i)
        if (freq != nullptr && freq->getValueObject() != nullptr && juce::String (design.getParamInfo (i).getLabel()) == "Fc")
            design.setParam (i, (double) freq->getValueInUnits());

    // One "Res" rule for the handler and for type changes: the third parameter's own mapping.
    if (design.getNumParams() > 2)
        design.setParam (2, getResNative (design));
}

void AutoFilterProcessor::setFilterType (int type)
{
    filterType = type;

    {
        // install takes this same lock again, which works because a juce::CriticalSection is
        // re-entrant. Holding it throughout keeps the design from being deleted between fetching
        // it and setting it up.
        const juce::ScopedLock sl (designs.getLock());
        Dsp::DesignSpec spec;

        if (rbjSpecOfType (type, spec))
        {
            auto design = makeDesign (spec);
            // Copy first, then set the rate: the other way round, the old design's rate would
            // overwrite the device's. A device rate of 0 keeps the copied one.
            design->copyParamsFrom (designs.getLatest());

            if (const auto rate = context->deviceSetup.getSampleRate(); rate != 0.0)
                design->setParamById (Dsp::idSampleRate, rate);

            designs.install (std::move (design));
        }

        applyFreqAndRes (designs.getLatest());
    }

    sendChangeMessage();
    // Also set when the number is outside 1 to 9, so the kept design loses its filter memory at
    // the next block too.
    resetRequested = true;
}

void AutoFilterProcessor::parameterValueChanged (int index, float newValue)
{
    // Index -1 skips the base handling and the design and only sends the change message.
    if (index != -1)
    {
        InternalPlugin::parameterValueChanged (index, newValue);

        if (index == freqIndex)
        {
            auto* freq = getParam (freqIndex);

            // A cutoff of 0 never reaches the design, and this way out sends no change message
            // either.
            if (freq == nullptr || freq->getValueObject() == nullptr || freq->getValueInUnits() == 0.0f)
                return;

            const juce::ScopedLock sl (designs.getLock());
            designs.getLatest().setParamById (Dsp::idFrequency, (double) freq->getValueInUnits());
        }
        else if (index == resIndex)
        {
            const juce::ScopedLock sl (designs.getLock());
            auto& design = designs.getLatest();

            if (design.getNumParams() > 2)
                design.setParam (2, getResNative (design));
        }
    }

    sendChangeMessage();
}

//==============================================================================
void AutoFilterProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    bool isNew = false;
    // Taking the design up here marks it as known, so the first block reports it as new only if
    // another was installed in between.
    auto& design = designs.acquire (isNew);
    // The design is cleared directly on the next line, so an older request has nothing left to do.
    resetRequested = false;
    design.reset();

    if (sampleRate != 0.0)
        design.setParamById (Dsp::idSampleRate, sampleRate);

    lastSweptCutoff = 0.0f;
    scratch.setSize (2, juce::jmax (1, samplesPerBlock), false, false, true);
    scratch.clear();

    members.prepare (sampleRate, samplesPerBlock);
}

void AutoFilterProcessor::reset()
{
    // Only leaves a request; the filter memory itself is cleared by the block that picks it up.
    resetRequested = true;
}

void AutoFilterProcessor::sweep (Dsp::Filter& design, int numSamples)
{
    auto* freq = getParam (freqIndex);
    auto* amp = getParam (lfoAmpIndex);

    if (freq == nullptr || freq->getValueObject() == nullptr)
        return;

    const auto w = (double) lfo.getNextValue (numSamples);
    const auto a = amp != nullptr && amp->getValueObject() != nullptr ? (double) amp->getNormalisedValue() : 0.0;
    // The sum is in normalised units: with the LFO at 1, its amplitude at 0.5 and "Freq" at 0.5, x
    // is 0.15 + 0.5 = 0.65, and an offset of 0.2 adds another 0.1.
    const auto x = 0.3 * w * a + (double) freq->getNormalisedValue() + 0.5 * (double) modulationOffset;

    const auto& range = freq->getNormalisableRange();
    // The finite test must precede the clamp, since NaN would pass through jlimit; such a value
    // falls back to position 0.
    const auto cutoff = range.snapToLegalValue (range.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, std::isfinite (x) ? x : 0.0)));

    // Moves of up to 0.01 Hz are not written. A remembered cutoff of 0 forces the next write,
    // which is how prepare and a new design ask for one.
    if (std::abs (lastSweptCutoff - cutoff) > 0.01f)
    {
        lastSweptCutoff = cutoff;
        design.setParamById (Dsp::idFrequency, (double) cutoff);
    }
}

void AutoFilterProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bool isNew = false;
    // Stands before the early return, so a block without audio still announces the newest design
    // and an older one can be released.
    auto& design = designs.acquire (isNew);

    // a design taken up from the message thread starts from "Freq"; the sweep must write it again
    if (isNew)
        lastSweptCutoff = 0.0f;

    // Reading and clearing in one step keeps a request that arrives just afterwards for the next
    // block.
    if (resetRequested.exchange (false))
        design.reset();

    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (context->deviceSetup.getSampleRate() == 0.0 || n == 0 || channels == 0)
        return;

    // The filter, the finite check and the analyser work on the whole scratch, so its length must
    // equal the block's. A shorter block reuses the memory already held.
    if (scratch.getNumSamples() != n)
        scratch.setSize (2, n, true, false, true);

    if (lfo.enabledParam.getValueInUnits() != 0.0f)
        sweep (design, n);

    for (int c = 0; c < channels; ++c)
        scratch.copyFrom (c, 0, buffer, c, 0, n);

    design.process (n, scratch.getArrayOfWritePointers(), 2);

    // an unstable moment must not leave NaN in the filter for good
    if (! allSamplesFinite (scratch, 2, n))
    {
        scratch.clear();
        design.reset();

        for (int c = 0; c < channels; ++c)
            buffer.clear (c, 0, n);

        return;
    }

    analyserMidi.clear();
    analyser.processBlock (scratch, analyserMidi);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, scratch, c, 0, n);
}

juce::Component* AutoFilterProcessor::createUI()
{
    auto* ui = InternalPlugin::createUI();

    // A null from the base is handed on as it is.
    if (ui != nullptr)
        ui->setSize (500, 312);

    return ui;
}

//==============================================================================
void AutoFilterProcessor::saveExtraState (juce::ValueTree state)
{
    state.setProperty (filterTypeId, filterType.load(), nullptr);
    // The list is bound for the play head only, so the LFO is saved by hand here; the analyser's
    // state is not written.
    state.appendChild (MemberEffects::createMemberState (lfo), nullptr);
}

void AutoFilterProcessor::loadExtraState (juce::ValueTree state)
{
    // Without a stored type this asks for 0, which keeps the current design but applies "Freq" and
    // "Res" to it again.
    setFilterType ((int) state.getProperty (filterTypeId, 0));

    const auto lfoState = state.getChildWithName (lfo.getStateName());

    if (lfoState.isValid())
        MemberEffects::restoreMemberState (lfo, lfoState);

    sendChangeMessage();
}
