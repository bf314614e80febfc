/*
 * Runs an oscillator that moves one parameter around a base value. In each block tick recomputes
 * the rate if the tempo or the rate's mode has changed, advances the oscillator, scales its wave
 * by the depth, adds the base value and hands the result to the target. Changes to rate, skew and
 * phase arrive through the listener callback and reach the oscillator under oscillatorLock, as do
 * loaded settings.
 */
#include "ParameterAutomator.h"

#include "MidiParam.h"
#include "framework/EngineContext.h"

#include <cmath>

namespace
{
const juce::Identifier baseValueId ("baseValue");
const juce::Identifier enabledId ("enabled");
const juce::Identifier phaseId ("phase");
const juce::Identifier skewId ("skew");

constexpr double shortestPeriod = 1.0 / 256.0;

// The property as a number, or the fallback when it is missing or not a finite number.
double readFinite (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    const auto v = tree.getProperty (id);
    if (v.isVoid() || v.isUndefined())
        return fallback;

    const auto d = (double) v;
    return std::isfinite (d) ? d : fallback;
}
} // namespace

ParameterAutomator::ParameterAutomator (MidiParam* t)
    : context (EngineContext::getShared()),
      target (t)
{
    depth = new ParameterValueObject();
    depth->setRange (0.0f, 100.0f);
    depth->setUnits ("%");
    depth->setValue (50.0f);

    rate = new ParameterValueObject();
    rate->setUnits ("Hz");
    rate->setRange (0.1f, 10.0f);
    rate->setValue (1.0f);
    // 1/64 to 4 measures with half a measure at the middle of the scale
    const auto beatSkew = (float) (std::log (0.5) / std::log (0.12156863));
    // The skew puts proportion 0.5 at 0.12156863 of the width: 1/64 + 3.984375 * 0.12156863 = 0.5
    // measures.
    rate->setQuantisedRange (ParameterValueObject::Beat, { 1.0f / 64.0f, 4.0f, 0.0f, beatSkew }, false);
    // This also switches the rate to beat mode and clamps its value, so the beat range has to be
    // set first. The value 1 fits that range and now means one measure.
    rate->setBeatQuantisation (5);

    skew = new ParameterValueObject();
    skew->setRange (-100.0f, 100.0f);
    skew->setUnits ("%");

    phase = new ParameterValueObject();
    phase->setRange (-180.0f, 180.0f);
    phase->setUnits (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")));

    // Listening starts after the values above are set, so they do not call back into a half-built
    // object.
    rate->addListener (this);
    skew->addListener (this);
    phase->addListener (this);

    baseValue = target != nullptr ? target->getNormalisedValue() : 0.5f;
    oscillator.prepare (getSharedSampleRate());
    oscillator.setWaveType (WaveOscillator::sine);
    running = false;
}

ParameterAutomator::~ParameterAutomator()
{
    rate->removeListener (this);
    skew->removeListener (this);
    phase->removeListener (this);
    masterReference.clear();
}

double ParameterAutomator::getSharedSampleRate() const
{
    return context != nullptr ? context->deviceSetup.getSampleRate() : 0.0;
}

void ParameterAutomator::setWaveType (int type)
{
    const juce::ScopedLock sl (oscillatorLock);
    oscillator.setWaveType (type);
}

void ParameterAutomator::updateRate (double bpm)
{
    // tick comes here with the lock already held, which works because a juce::CriticalSection can
    // be entered again by its own thread.
    const juce::ScopedLock sl (oscillatorLock);
    // The rate is 0 when there is no context, so the return below also protects the use of
    // context->playHead.
    const auto sr = getSharedSampleRate();
    if (sr <= 0.0)
        return;

    double f;
    rateMode = (int) rate->getMode();

    if (rate->isBeatMode())
    {
        auto& playHead = context->playHead;

        // Written as a negation so that NaN falls through to the next source as well.
        if (! (bpm > 0.0))
            bpm = playHead.getBpm();
        if (! (bpm > 0.0))
            bpm = 120.0;

        auto numerator = playHead.getTimeSigNumerator();
        if (numerator <= 0)
            numerator = 4;

        const auto r = juce::jmax ((double) rate->getValue(), shortestPeriod);
        // At 120 bpm with 4 beats a measure lasts 2 seconds, so a period of 0.5 measures gives 120
        // / 240 / 0.5 = 1 Hz. The floor on r prevents a division by zero.
        f = bpm / (numerator * 60.0) / r;
    }
    else
    {
        // in plain mode the rate is a frequency in Hz
        f = juce::jmax (0.0, (double) rate->getValue());
    }

    frequency = (float) f;
    // The increment is the phase step for one sample, in radians.
    oscillator.setIncrement ((float) (juce::MathConstants<double>::twoPi * f / sr));
}

void ParameterAutomator::tick (int numSamples, juce::AudioPlayHead* playHead)
{
    const juce::ScopedTryLock tl (oscillatorLock);

    if (! tl.isLocked())
        return;

    double bpm = 120.0;

    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            if (const auto b = position->getBpm())
                bpm = *b;

    // a switch between measures and Hz does not change the rate's value, so it is caught here
    if (bpm != tempo.load() || (int) rate->getMode() != rateMode.load())
    {
        updateRate (bpm);
        tempo = bpm;
    }

    oscillator.advanceBlock (numSamples);
    const auto w = oscillator.getWaveValue (oscillator.applySkew (oscillator.phase));

    // With depth 50, a wave value of 1 and base 0.5 this gives 0.5 * 1 * 0.5 + 0.5 = 0.75. A base
    // near either end is cut off at 0 or 1.
    auto v = juce::jlimit (0.0f, 1.0f, depth->getValue() / 100.0f * w * 0.5f + baseValue.load());

    if (target == nullptr)
        return;

    // the oscillator swings evenly through the parameter's skewed display
    const auto s = target->getNormalisableRange().skew;
    // For a skew of 0.5, a v of 0.75 becomes 0.75 squared, 0.5625.
    if (s != 1.0f)
        v = v == 0.0f ? 0.0f : juce::jlimit (0.0f, 1.0f, std::pow (v, 1.0f / s));

    lastStepTime = juce::Time::currentTimeMillis();
    target->setFromAutomation (v);
}

void ParameterAutomator::setActive (bool shouldRun)
{
    if (shouldRun == running.load())
        return;

    running = shouldRun;

    if (shouldRun)
    {
        lastStepTime = juce::Time::currentTimeMillis();
        updateRate();
    }

    sendChangeMessage();
}

void ParameterAutomator::setBaseValue (float newBase)
{
    if (newBase != baseValue.load())
        baseValue = newBase;
}

void ParameterAutomator::parameterValueObjectChanged (ParameterValueObject* o)
{
    if (o == rate.get())
    {
        updateRate();
    }
    else if (o == skew.get())
    {
        const juce::ScopedLock sl (oscillatorLock);
        oscillator.skew = skew->getValue() / 100.0f;
    }
    else if (o == phase.get())
    {
        const juce::ScopedLock sl (oscillatorLock);
        const auto sr = getSharedSampleRate();
        // The device may have started or changed its rate since the constructor prepared the
        // oscillator.
        if (sr > 0.0 && oscillator.getSampleRate() != sr)
            oscillator.prepare (sr);

        oscillator.phaseOffset.setTargetValue (phase->getValue() * juce::MathConstants<float>::pi / 180.0f);
    }
}

void ParameterAutomator::saveState (juce::ValueTree tree) const
{
    // The by-value ValueTree refers to the caller's node, so these properties land in the caller's
    // tree.
    tree.setProperty (baseValueId, (double) baseValue.load(), nullptr);
    tree.setProperty (enabledId, running.load() && target != nullptr, nullptr);
    tree.setProperty (phaseId, (double) phase->getValue(), nullptr);
    const juce::ScopedLock sl (oscillatorLock);
    oscillator.saveState (tree);
}

void ParameterAutomator::loadState (const juce::ValueTree& tree)
{
    const bool shouldRun = (bool) tree.getProperty (enabledId, false);
    const auto base = juce::jlimit (0.0, 1.0, readFinite (tree, baseValueId, 0.5));
    const auto phaseDegrees = juce::jlimit (-180.0, 180.0, readFinite (tree, phaseId, 0.0));
    // The tree holds the skew as a fraction: 0.25 loads as 25 %.
    const auto skewPercent = juce::jlimit (-100.0, 100.0, readFinite (tree, skewId, 0.0) * 100.0);

    baseValue = (float) base;
    phase->setValue ((float) phaseDegrees);
    skew->setValue ((float) skewPercent);

    {
        const juce::ScopedLock sl (oscillatorLock);
        oscillator.loadState (tree);
        // setValue notifies nobody when the phase already had this value, so the offset is set
        // here too.
        oscillator.phaseOffset.setTargetValue ((float) phaseDegrees * juce::MathConstants<float>::pi / 180.0f);
    }

    setActive (shouldRun);
    // setActive returns early when the running state stays the same, and does not touch the rate
    // when it stops.
    updateRate();

    {
        const juce::ScopedLock sl (oscillatorLock);
        // Set after oscillator.loadState has had the tree, so the oscillator ends with the finite,
        // limited skew.
        oscillator.skew = (float) skewPercent / 100.0f;
    }

    sendChangeMessage();
}
