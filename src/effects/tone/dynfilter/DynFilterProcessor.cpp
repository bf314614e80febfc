#include "effects/tone/dynfilter/DynFilterProcessor.h"

#include "dsp/FiniteCheck.h"
#include "dsp/filters/Designs.h"
#include "effects/tone/EffectSkeleton.h"
#include "effects/tone/dynfilter/FilterDesignState.h"

namespace
{
// A band pass of 0 dB peak, one octave wide, gliding over 1024 samples.
std::unique_ptr<Dsp::Filter> makeInitialDesign()
{
    auto design = std::make_unique<Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::BandPass2, 2, Dsp::DirectFormI>> (1024);
    design->setParamById (Dsp::idSampleRate, 44100.0);
    return design;
}

int firstPresent (const Dsp::Filter& design, std::initializer_list<int> ids) noexcept
{
    for (const auto paramId : ids)
        if (const auto index = design.findParamIndex (paramId); index >= 0)
            return index;

    return -1;
}

// The control shows the kit's control range, linearly.
void relabel (MidiParam& param, const char* shownName, float min, float max, const char* units)
{
    param.setDisplayName (shownName);

    auto* value = param.getValueObject();
    value->setRange (min, max);
    value->setSkew (1.0f);

    if (units != nullptr)
        param.setUnits (units);

    if (const auto v = value->getValue(); v < min || v > max)
        value->setValue (juce::jlimit (min, max, v));

    param.sendChangeMessage();
}
} // namespace

DynFilterProcessor::DynFilterProcessor() : InternalPlugin (EffectSkeleton::stereoBuses()), design (makeInitialDesign())
{
    members.add (analyser);
    effectId = id;

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (1.0f, true);
    EffectSkeleton::declareParam (*this, ParamRow ("Freq").shownName ("Fc").units ("Hz").range (10.0f, 22000.0f).skewFactor (0.2f).initial (200.0f));
    EffectSkeleton::declareParam (*this, ParamRow ("Gain").range (-24.0f, 24.0f));
    EffectSkeleton::declareParam (*this, ParamRow ("Res").range (-4.0f, 4.0f));

    analyserMidi.ensureSize (256);

    finishConstruction();
    updateParameterLabels();

    getParam (freqIndex)->setValueInUnits (200.0f);
    applyControl (freqIndex);
    // "Gain" and "Res" leave the design at its defaults until they move
    recordControlsApplied();
}

DynFilterProcessor::~DynFilterProcessor()
{
    stopThreads();
}

//==============================================================================
int DynFilterProcessor::findDrivenParam (int index) const noexcept
{
    if (design == nullptr)
        return -1;

    switch (index)
    {
        case freqIndex: return design->findParamIndex (Dsp::idFrequency);
        case gainIndex: return firstPresent (*design, { Dsp::idGain, Dsp::idStopDb, Dsp::idRippleDb });
        case resIndex: return firstPresent (*design, { Dsp::idBandwidth, Dsp::idBandwidthHz, Dsp::idQ, Dsp::idSlope });
        default: return -1;
    }
}

bool DynFilterProcessor::applyControl (int index)
{
    return giveControlToDesign (index, false);
}

bool DynFilterProcessor::giveControlToDesign (int index, bool onlyWhenMoved)
{
    auto* control = getParam (index);

    if (control == nullptr || control->getValueObject() == nullptr)
        return false;

    // the look and the setting under one hold: a design installed in between must not take the control
    const juce::ScopedLock sl (designLock);
    const auto driven = findDrivenParam (index);

    if (driven < 0)
        return false;

    const auto c = control->getNormalisedValue();

    if (! onlyWhenMoved || c != appliedControl[index])
    {
        design->setParam (driven, design->getParamInfo (driven).toNativeValue ((double) c));
        appliedControl[index] = c;
    }

    return true;
}

void DynFilterProcessor::recordControlsApplied()
{
    const juce::ScopedLock sl (designLock);

    for (int i = freqIndex; i <= resIndex; ++i)
        if (auto* control = getParam (i); control != nullptr && control->getValueObject() != nullptr)
            appliedControl[i] = control->getNormalisedValue();
}

void DynFilterProcessor::parameterValueChanged (int index, float newValue)
{
    if (index != -1)
        InternalPlugin::parameterValueChanged (index, newValue);

    if (index >= freqIndex && index <= resIndex)
    {
        // a report of a value the design already took (a load, a relabel, an owner's direct call) sets nothing
        const auto driven = giveControlToDesign (index, true);

        if (! driven && index != freqIndex)
            return;
    }

    sendChangeMessage();
}

DynFilterProcessor::ControlKinds DynFilterProcessor::controlKindsOf (const Dsp::Filter& d) noexcept
{
    ControlKinds kinds;

    for (const auto kind : { Dsp::idGain, Dsp::idStopDb, Dsp::idRippleDb })
        if (kinds.gain < 0 && d.findParamIndex (kind) >= 0)
            kinds.gain = kind;

    for (const auto kind : { Dsp::idBandwidthHz, Dsp::idBandwidth, Dsp::idQ, Dsp::idSlope })
        if (kinds.res < 0 && d.findParamIndex (kind) >= 0)
            kinds.res = kind;

    return kinds;
}

void DynFilterProcessor::relabelControls (ControlKinds kinds)
{
    auto* gain = getParam (gainIndex);
    auto* res = getParam (resIndex);

    switch (kinds.gain)
    {
        case Dsp::idGain: relabel (*gain, "Gain", -24.0f, 24.0f, "dB"); break;
        case Dsp::idStopDb: relabel (*gain, "Stop", 3.0f, 60.0f, "dB"); break;
        case Dsp::idRippleDb: relabel (*gain, "Ripple", 0.001f, 12.0f, "dB"); break;
        default: break; // keeps its label
    }

    switch (kinds.res)
    {
        case Dsp::idBandwidthHz: relabel (*res, "BW", 10.0f, 22040.0f, "Hz"); break;
        case Dsp::idBandwidth: relabel (*res, "BW", -4.0f, 4.0f, nullptr); break;
        case Dsp::idQ: relabel (*res, "Q", -4.0f, 4.0f, ""); break;
        case Dsp::idSlope: relabel (*res, "Slope", -2.0f, 2.0f, ""); break;
        default: res->setDisplayName ("none"); break;
    }
}

DynFilterProcessor::ControlPositions DynFilterProcessor::getControlPositions() const
{
    return { getParam (gainIndex)->getNormalisedValue(), getParam (resIndex)->getNormalisedValue() };
}

void DynFilterProcessor::recordRelabelledControls (ControlPositions before)
{
    // what a new range does to a control's position is no move of the control; the caller holds designLock
    const auto after = getControlPositions();

    if (after.gain != before.gain)
        appliedControl[gainIndex] = after.gain;

    if (after.res != before.res)
        appliedControl[resIndex] = after.res;
}

void DynFilterProcessor::updateParameterLabels()
{
    ControlKinds kinds;

    {
        const juce::ScopedLock sl (designLock);

        if (design == nullptr)
            return;

        kinds = controlKindsOf (*design);
    }

    const auto before = getControlPositions();
    relabelControls (kinds);

    const juce::ScopedLock sl (designLock);
    recordRelabelledControls (before);
}

void DynFilterProcessor::installDesign (std::unique_ptr<Dsp::Filter> newDesign, Install how)
{
    // The controls take the new design's ranges before it is in: a report that arrives meanwhile, on
    // whatever thread, lands in the design that is going. Once it is in, the controls count as applied
    // in the same hold of the lock, so no report moves the new design's own values.
    const auto before = getControlPositions();

    if (how != Install::swapOnly)
        relabelControls (controlKindsOf (*newDesign));

    const auto rate = sampleRate.load();

    if (rate != 0.0)
        newDesign->setParamById (Dsp::idSampleRate, rate);

    {
        const juce::ScopedLock sl (designLock);

        // a prepare that came while the design was readied
        if (const auto now = sampleRate.load(); now != rate && now != 0.0)
            newDesign->setParamById (Dsp::idSampleRate, now);

        std::swap (design, newDesign);

        if (how == Install::keepDesignValues)
            recordControlsApplied();
        else if (how == Install::relabel)
            recordRelabelledControls (before);
    }

    // the old design goes outside the lock, never on the audio thread
    newDesign.reset();
}

void DynFilterProcessor::setFilter (std::unique_ptr<Dsp::Filter> newDesign)
{
    if (newDesign == nullptr)
        return;

    const auto prepared = sampleRate.load() != 0.0;
    installDesign (std::move (newDesign), prepared ? Install::relabel : Install::swapOnly);

    if (prepared)
        sendChangeMessage();
}

//==============================================================================
void DynFilterProcessor::prepare (double rate, int samplesPerBlock)
{
    {
        const juce::ScopedLock sl (designLock);

        if (design != nullptr)
            design->setParamById (Dsp::idSampleRate, rate);

        // under the lock, so a design installed on another thread meanwhile takes the rate too
        sampleRate = rate;
    }

    members.prepare (rate, samplesPerBlock);
    setPlayConfigDetails (2, 2, rate, samplesPerBlock);
}

void DynFilterProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getValueInUnits() == 0.0f)
        return;

    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const juce::ScopedLock sl (designLock);

    if (design == nullptr || n == 0 || channels == 0)
        return;

    design->process (n, buffer.getArrayOfWritePointers(), channels);

    // an unstable design is silenced and starts again
    if (! allSamplesFinite (buffer, channels, n))
    {
        buffer.clear();
        design->reset();
        return;
    }

    if (analyserEnabled.load())
    {
        analyserMidi.clear();
        analyser.processBlock (buffer, analyserMidi);
    }
}

void DynFilterProcessor::reset()
{
    const juce::ScopedLock sl (designLock);

    if (design != nullptr)
        design->reset();
}

//==============================================================================
void DynFilterProcessor::saveExtraState (juce::ValueTree state)
{
    const juce::ScopedLock sl (designLock);

    if (design != nullptr)
        state.appendChild (FilterDesignState::save (*design), nullptr);
}

void DynFilterProcessor::loadExtraState (juce::ValueTree state)
{
    auto rebuilt = FilterDesignState::restore (state.getChildWithName (FilterDesignState::treeType));

    // an unknown family or kind, or a state from before designs were saved: the current design stays
    if (rebuilt == nullptr)
        return;

    // the controls were restored before the design: their reports must not overwrite what it saved
    installDesign (std::move (rebuilt), Install::keepDesignValues);
    sendChangeMessage();
}
