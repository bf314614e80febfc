#include "MidiParam.h"

#include "ParamClock.h"
#include "ParameterAutomator.h"
#include "app/MySharedData.h"

#include <cmath>

std::atomic<bool> MidiParam::hostGesturesEnabled { true };

namespace
{
constexpr juce::uint32 gestureEndDelayMs = 100;
constexpr int gestureTimerIntervalMs = 10;

float clamp01 (float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Holds x inside r: never below its start, never above the larger of start and end.
float clampInto (const juce::NormalisableRange<float>& r, float x)
{
    return juce::jmin (juce::jmax (x, r.start), juce::jmax (r.start, r.end));
}

juce::String hostIdOf (const MidiParam& source)
{
    const auto id = source.getIdentifier().toString();
    return id.isEmpty() ? juce::String ("invalid") : id;
}

const juce::Identifier valueId ("value");
} // namespace

//==============================================================================
MidiParam::MidiParam (const juce::String& paramName, juce::NormalisableRange<float> range)
    : juce::RangedAudioParameter (juce::ParameterID (paramName, versionHint), paramName),
      sharedData (getSharedData()),
      valueObject (new ParameterValueObject())
{
    valueObject->setQuantisedRange (ParameterValueObject::Plain, range, false);
    setParamID (paramName);
    listenTo (valueObject.get());
    juce::WeakReference<MidiParam> warmUp (this); // so the audio thread never allocates it
}

MidiParam::MidiParam (const juce::String& paramName, MidiParam& source)
    : juce::RangedAudioParameter (juce::ParameterID (paramName, versionHint), paramName),
      sharedData (getSharedData())
{
    setParamID (paramName.isNotEmpty() ? paramName : hostIdOf (source));
    saveMode = source.saveMode;
    linkTo (&source, true);
    juce::WeakReference<MidiParam> warmUp (this);
}

MidiParam::MidiParam (MidiParam& source)
    : MidiLearner(),
      juce::RangedAudioParameter (juce::ParameterID (hostIdOf (source), versionHint), source.getName (10)),
      ParameterValueObject::Listener(),
      juce::Value::Listener(),
      juce::Timer(),
      sharedData (getSharedData())
{
    linkTo (&source, true);
    juce::WeakReference<MidiParam> warmUp (this);
}

MidiParam::~MidiParam()
{
    stopTimer();
    automator.reset();
    stopListening();
    valueObject = nullptr;
    masterReference.clear();
}

void MidiParam::listenTo (ParameterValueObject* p)
{
    p->getGestureValue().addListener (this);
    p->getHeldValue().addListener (this);
    p->addListener (this);
}

void MidiParam::stopListening()
{
    if (valueObject == nullptr)
        return;

    valueObject->getGestureValue().removeListener (this);
    valueObject->getHeldValue().removeListener (this);
    valueObject->removeListener (this);
}

//==============================================================================
float MidiParam::getValue() const
{
    float v;

    if (isAutomationRunning())
        v = automator->getBaseValue();
    else if (const auto base = getModulationBase(); base != -1.0f)
        v = base;
    else
        v = getNormalisedValue();

    return isInverted() ? 1.0f - v : v;
}

void MidiParam::setValue (float newValue)
{
    if (newValue == getValue())
        return;

    setNormalisedValue (newValue, false, 0.0);
}

float MidiParam::getDefaultValue() const
{
    // The default is kept as a linear proportion; the host counts on the skewed scale.
    return applySkew (valueObject != nullptr ? valueObject->getDefaultProportion() : 0.0f);
}

juce::String MidiParam::getName (int) const
{
    return getDisplayName();
}

juce::String MidiParam::getLabel() const
{
    return getUnits();
}

bool MidiParam::isDiscrete() const
{
    return false;
}

bool MidiParam::isBoolean() const
{
    const auto& r = getNormalisableRange();
    return r.start == 0.0f && r.end == 1.0f && valueObject->hasIntegerValues();
}

juce::String MidiParam::getText (float v, int) const
{
    const auto& r = getNormalisableRange();
    return juce::String (r.snapToLegalValue (r.convertFrom0to1 (clamp01 (v))));
}

float MidiParam::getValueForText (const juce::String& text) const
{
    const auto& r = getNormalisableRange();
    return r.convertTo0to1 (r.snapToLegalValue (text.getFloatValue()));
}

bool MidiParam::isOrientationInverted() const
{
    return isInverted();
}

bool MidiParam::isAutomatable() const
{
    return true;
}

bool MidiParam::isMetaParameter() const
{
    return meta;
}

juce::String MidiParam::getCurrentValueAsText() const
{
    return juce::String (getValueInUnits(), 2);
}

const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    return valueObject->getOuterRange();
}

//==============================================================================
void MidiParam::midiValueReceived (float value, double timestamp)
{
    switch (getLearnButtonMode())
    {
        case 2:
            // momentary: a release keeps the value while another learned key still holds it at 1
            if (value == 0.0f && anyMappingLastReceived (1.0f))
                return;
            setFromMidi (value, timestamp);
            break;
        case 1:
            if (value == 0.0f)
                return;
            setFromMidi (getValueInUnits() < 0.5f ? 1.0f : 0.0f, timestamp);
            break;
        default:
            setFromMidi (value, timestamp);
            break;
    }
}

void MidiParam::setFromMidi (float value, double timestamp)
{
    beginGesture();
    setNormalisedValue (value, true, timestamp);
    endGesture();
}

int MidiParam::getMidiValue()
{
    return (int) (getNormalisedValue() * 127.0f);
}

//==============================================================================
void MidiParam::setParamID (const juce::String& text)
{
    const auto cleaned = text.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");

    if (cleaned.isEmpty())
        return;

    setIdentifier (cleaned);

    const auto current = getDisplayName();
    if (current.isEmpty() || current == "none")
        setDisplayName (text);
}

float MidiParam::quantiseUnits (float u) const
{
    if (const auto type = valueObject->getBeatType(); type != 0)
        return (float) quantiseBeatValue (u, type);

    if (const auto mask = valueObject->getScaleMask(); mask != 1)
        return (float) quantisePitchToScale (valueObject->getBaseKey(), mask, u);

    return u;
}

void MidiParam::setNormalisedValue (float v, bool notify, double key)
{
    if (! std::isfinite (v))
        return;

    lastSetTime = paramNowMs();

    if (isInverted())
        v = 1.0f - v;

    auto* vo = valueObject.get();
    const auto& outer = vo->getOuterRange();
    const auto& current = vo->getCurrentRange();

    auto u = outer.snapToLegalValue (outer.convertFrom0to1 (clamp01 (v)));
    u = current.snapToLegalValue (u);
    u = outer.snapToLegalValue (quantiseUnits (u));

    if (vo->hasIntegerValues())
        u = std::trunc (u);

    const auto n = outer.convertTo0to1 (outer.snapToLegalValue (u));
    bool valueObjectTouched = false;

    if (isAutomationRunning())
    {
        automator->setBaseValue (n);
    }
    else if (isModulating())
    {
        modulationBase = n;
    }
    else
    {
        // u already lies in the outer range: storing it directly keeps whole and quantised values exact
        vo->setValue (u);
        valueObjectTouched = true;

        if (vo->isRecordingSnapshots())
            vo->addSnapshot (u, key);
    }

    // When the value object was set, its listener path has told the host and the change listeners.
    if (notify && ! valueObjectTouched)
    {
        if (! isAutomationRunning())
            notifyHost();

        sendChangeMessage();
    }
}

void MidiParam::setValueInUnits (float x)
{
    if (valueObject == nullptr || x == valueObject->getValue())
        return;

    const auto& outer = getNormalisableRange();
    const auto n = outer.convertTo0to1 (outer.snapToLegalValue (x));
    // the setter inverts what it is given, so an inverted parameter is handed the mirrored value
    setNormalisedValue (isInverted() ? 1.0f - n : n, true, 0.0);
}

float MidiParam::getValueInUnits() const
{
    return valueObject != nullptr ? valueObject->getValue() : 0.0f;
}

float MidiParam::getNormalisedValue() const
{
    const auto& r = getNormalisableRange();
    return r.convertTo0to1 (r.snapToLegalValue (valueObject->getValue()));
}

double MidiParam::getSharedSampleRate() const
{
    const auto sr = sharedData != nullptr ? sharedData->deviceSetup.sampleRate : 0.0;
    return sr > 0.0 ? sr : 44100.0;
}

juce::ValueTree MidiParam::getStateMirror()
{
    stateMirror.setProperty (valueId, (double) getValue(), nullptr);
    return stateMirror;
}

//==============================================================================
void MidiParam::setRange (float min, float max)
{
    // an empty or backwards range leaves the host's 0..1 scale nothing to map onto
    if (! std::isfinite (min) || ! std::isfinite (max) || ! (min < max))
        return;

    const auto current = valueObject->getCurrentRange();
    if (current.start == min && current.end == max)
        return;

    const auto outer = valueObject->getOuterRange();
    const bool outerNeverSet = outer.start == 0.0f && outer.end == 1.0f;
    const bool widens = min < outer.start || max > outer.end;

    if (outerNeverSet || widens)
        valueObject->setRange (min, max);
    else
        valueObject->setCurrentRange (min, max);

    valueObject->setValue (clampInto (valueObject->getCurrentRange(), valueObject->getValue()));
    sendChangeMessage();
}

void MidiParam::setDefaultValue (float x, bool isNormalised)
{
    valueObject->setDefaultProportion (x, isNormalised);
}

void MidiParam::setSkewForCentre (float centre)
{
    const auto& r = valueObject->getOuterRange();
    const auto proportion = (centre - r.start) / (r.end - r.start);

    if (! (proportion > 0.0f && proportion < 1.0f))
        return; // a centre outside the range has no skew

    valueObject->setSymmetricSkew (false);
    valueObject->setSkew (std::log (0.5f) / std::log (proportion));
}

void MidiParam::setUnits (const juce::String& text)
{
    if (text == valueObject->getUnits())
        return;

    if (text == "meas" && ! valueObject->getModeRanges (ParameterValueObject::Beat).configured)
        return;

    valueObject->setUnits (text);
}

juce::String MidiParam::getUnits() const
{
    return valueObject->getUnits();
}

void MidiParam::setQuantisedRange (int kind, juce::NormalisableRange<float> range, bool baseKeySelectable)
{
    valueObject->setQuantisedRange (kind, range, baseKeySelectable);
}

void MidiParam::setBeatQuantisation (int type)
{
    valueObject->setBeatQuantisation (type);
}

void MidiParam::setPitchQuantisation (int mask)
{
    valueObject->setPitchQuantisation (mask);
}

void MidiParam::setBaseKey (int key)
{
    valueObject->setBaseKey (key);
}

juce::NormalisableRange<float> MidiParam::getCurrentRange() const
{
    return valueObject->getCurrentRange();
}

juce::NormalisableRange<float> MidiParam::getOuterRange() const
{
    return valueObject->getOuterRange();
}

void MidiParam::setSkew (float skew)
{
    valueObject->setSkew (skew);
}

float MidiParam::applySkew (float x) const
{
    x = clamp01 (x);
    const auto s = getNormalisableRange().skew;

    if (s == 1.0f)
        return x;
    if (x == 0.0f)
        return 0.0f;

    const auto y = std::pow (x, s);
    return std::isfinite (y) ? clamp01 (y) : 0.0f;
}

float MidiParam::removeSkew (float x) const
{
    x = clamp01 (x);
    const auto s = getNormalisableRange().skew;

    if (s == 1.0f)
        return x;
    if (x == 0.0f)
        return 0.0f;

    const auto y = std::pow (x, 1.0f / s);
    return std::isfinite (y) ? clamp01 (y) : 0.0f;
}

float MidiParam::getEffectiveValue() const
{
    return isAutomationRunning() ? automator->getBaseValue() : getValue();
}

float MidiParam::quantise (float x) const
{
    return valueObject->quantise (x);
}

//==============================================================================
void MidiParam::beginGesture()
{
    auto& gesture = valueObject->getGestureValue();

    if ((bool) gesture.getValue())
        return;

    if (hostGesturesEnabled.load() && hasHostIndex())
        beginChangeGesture();

    gesture = true;
}

void MidiParam::endGesture()
{
    auto& gesture = valueObject->getGestureValue();

    if (! (bool) gesture.getValue())
        return;

    if (hostGesturesEnabled.load() && hasHostIndex())
        endChangeGesture();

    gesture = false;
}

void MidiParam::setHeld (bool shouldBeHeld)
{
    valueObject->getHeldValue() = shouldBeHeld;
    sendChangeMessage();
}

bool MidiParam::isHeldOrInGesture() const
{
    if (valueObject == nullptr)
        return false;

    return (bool) valueObject->getHeldValue().getValue() || (bool) valueObject->getGestureValue().getValue();
}

void MidiParam::valueChanged (juce::Value& v)
{
    if (valueObject == nullptr)
        return;

    if (v.refersToSameSourceAs (valueObject->getGestureValue()))
    {
        if (! hasHostIndex() || hostGesturesEnabled.load())
            return;

        // This host hears of a gesture's start at once and of its end only once the value has
        // settled for a while (see timerCallback).
        juce::MessageManager::callAsync ([weak = juce::WeakReference<MidiParam> (this)]
                                         {
                                             if (auto* self = weak.get())
                                             {
                                                 if ((bool) self->valueObject->getGestureValue().getValue())
                                                     self->beginChangeGesture();
                                                 else
                                                     self->startTimer (gestureTimerIntervalMs);
                                             }
                                         });
    }
    else if (v.refersToSameSourceAs (valueObject->getHeldValue()))
    {
        sendChangeMessage();
    }
}

void MidiParam::timerCallback()
{
    if (paramNowMs() - lastSetTime.load() < gestureEndDelayMs)
        return;

    endChangeGesture();
    stopTimer();
}

//==============================================================================
void MidiParam::notifyHost()
{
    // Each notification carries the value of its own change, so quick successive changes all arrive.
    hostValueQueue.push (getValue());
}

void MidiParam::HostValueQueue::push (float value)
{
    latest.store (value);

    // The audio thread may be one of several writers: it never waits, a busy or full queue only
    // means the latest value is delivered after the queued ones.
    const juce::SpinLock::ScopedTryLockType tl (writeLock);
    bool queued = false;
    if (tl.isLocked())
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 == 1)
        {
            values[(size_t) (size1 == 1 ? start1 : start2)] = value;
            fifo.finishedWrite (1);
            queued = true;
        }
    }

    if (! queued)
        overflowed.store (true);

    triggerAsyncUpdate();
}

void MidiParam::HostValueQueue::handleAsyncUpdate()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    const int ready = size1 + size2;
    for (int i = 0; i < size1; ++i)
        owner.sendValueChangedMessageToListeners (values[(size_t) (start1 + i)]);
    for (int i = 0; i < size2; ++i)
        owner.sendValueChangedMessageToListeners (values[(size_t) (start2 + i)]);
    fifo.finishedRead (ready);

    if (overflowed.exchange (false))
        owner.sendValueChangedMessageToListeners (latest.load());
}

void MidiParam::parameterValueObjectChanged (ParameterValueObject* p)
{
    if (p != valueObject.get())
        return;

    if (hasHostIndex())
        notifyHost();

    sendChangeMessage();
}

//==============================================================================
void MidiParam::linkTo (MidiParam* source, bool copyName)
{
    if (source != nullptr)
    {
        setDisplayFormat (source->getDisplayFormat());

        if (copyName)
            setDisplayName (source->getName (10));

        attachValueObject (source->getValueObject());
    }
    else
    {
        attachValueObject (new ParameterValueObject());
        setDisplayName ("none");
    }

    sendChangeMessage();
}

void MidiParam::attachValueObject (ParameterValueObject* newValueObject)
{
    if (newValueObject == nullptr)
        return;

    ParameterValueObject::Ptr keep (newValueObject); // holds a fresh object while the old one goes
    stopListening();
    valueObject = keep;
    listenTo (valueObject.get());
    sendChangeMessage();
}

//==============================================================================
ParameterAutomator* MidiParam::getOrCreateAutomator()
{
    if (automator == nullptr)
        automator = std::make_unique<ParameterAutomator> (this);

    return automator.get();
}

bool MidiParam::isAutomationRunning() const
{
    return automator != nullptr && automator->hasTarget() && automator->isRunning();
}

void MidiParam::setFromAutomation (float x)
{
    const auto current = valueObject->getCurrentRange();
    auto e = current.start + (current.end - current.start) * clamp01 (x);
    e = clampInto (current, quantiseUnits (e));
    valueObject->setValue (e);
}

//==============================================================================
void MidiParam::applyModulation()
{
    const auto& outer = getNormalisableRange();
    const auto w = outer.snapToLegalValue (outer.convertFrom0to1 (clamp01 (modulationBase.load() + modulationRamp.getCurrentValue())));
    valueObject->setValue (w);

    if (valueObject->isRecordingSnapshots())
        valueObject->addSnapshot (w, 0.0);
}

void MidiParam::setSmoothingTarget (float x)
{
    if (x < 1.0e-4f)
        x = 0.0f;

    modulationRelease = false;

    if (isModulating())
    {
        // restart from the current target, gliding over 50 ms
        modulationRamp.reset ((int) std::floor (getSharedSampleRate() * 0.05));
        modulationRamp.setTargetValue (x * modulationDepth);
    }
    else
    {
        modulationBase = getValue();
        modulationRamp.setCurrentAndTargetValue (x * modulationDepth);
    }

    applyModulation();
}

void MidiParam::advanceSmoothing (int numSamples)
{
    if (! isModulating() && ! modulationRamp.isSmoothing())
        return;

    modulationRamp.skip (numSamples);

    if (isModulating())
        applyModulation();

    if (modulationRelease && ! modulationRamp.isSmoothing())
    {
        modulationBase = -1.0f;
        modulationRelease = false;
    }
}

void MidiParam::endModulation (bool keepRamp)
{
    if (! isModulating())
        return;

    const auto& outer = getNormalisableRange();
    const auto w = outer.snapToLegalValue (outer.convertFrom0to1 (clamp01 (modulationBase.load())));
    valueObject->setValue (w);

    if (valueObject->isRecordingSnapshots())
        valueObject->addSnapshot (w, 0.0);

    modulationRelease = true;

    if (keepRamp)
    {
        modulationRamp.setTargetValue (0.0f);
    }
    else
    {
        modulationBase = -1.0f;
        modulationRamp.setCurrentAndTargetValue (0.0f);
    }

    sendChangeMessage();
}

//==============================================================================
void MidiParam::saveState (juce::ValueTree) {}
void MidiParam::loadState (juce::ValueTree) {}
void MidiParam::saveSettings (juce::ValueTree) {}
void MidiParam::loadSettings (juce::ValueTree) {}
