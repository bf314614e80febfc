#include "MidiParam.h"

#include "ParamClock.h"
#include "ParameterChangeSerial.h"
#include "ParameterAutomator.h"
#include "framework/EngineContext.h"

#include <cmath>
#include <utility>

std::atomic<bool> MidiParam::hostGesturesEnabled { true };
std::atomic<std::uint32_t> MidiParam::blockWorkSerial { 0 };

namespace
{
// Truncates towards zero, except that a value within a few float roundings of a whole number is that number.
float truncateToWhole (float u) noexcept
{
    const auto nearest = std::round (u);
    return std::abs (u - nearest) <= 1.0e-5f * juce::jmax (1.0f, std::abs (u)) ? nearest : std::trunc (u);
}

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
      context (EngineContext::getShared()),
      heldValueObject (new ParameterValueObject())
{
    valueObject.store (heldValueObject.get());
    valueObject.load()->setQuantisedRange (ParameterValueObject::Plain, range, false);
    setParamID (paramName);
    listenTo (valueObject.load());
    juce::WeakReference<MidiParam> warmUp (this); // so the audio thread never allocates it
}

MidiParam::MidiParam (const juce::String& paramName, MidiParam& source)
    : juce::RangedAudioParameter (juce::ParameterID (paramName, versionHint), paramName),
      context (EngineContext::getShared())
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
      context (EngineContext::getShared())
{
    linkTo (&source, true);
    juce::WeakReference<MidiParam> warmUp (this);
}

MidiParam::~MidiParam()
{
    stopTimer();
    automator = nullptr;
    ownedAutomator.reset();
    stopListening();
    valueObject.store (nullptr);
    heldValueObject = nullptr;
    retiredValueObjects.clear();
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
    if (valueObject.load() == nullptr)
        return;

    valueObject.load()->getGestureValue().removeListener (this);
    valueObject.load()->getHeldValue().removeListener (this);
    valueObject.load()->removeListener (this);
}

//==============================================================================
float MidiParam::getValue() const
{
    float v;

    if (isAutomationRunning())
        v = automator.load()->getBaseValue();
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

    hostValueQueue.beginHostSet();
    // This view does not report the host's own change back, or the wrapper would take it for an edit
    // and overwrite the host's newer automation; other views of the value do.
    const ParameterValueObject::Change change { (int) ChangeOrigin::plain, this };
    setNormalisedValue (newValue, false, 0.0, &change);
    // what the host reads back may lie a rounding away from what it sent (a skewed scale, snapping)
    hostValueQueue.endHostSet (getValue());
}

float MidiParam::getDefaultValue() const
{
    // The default is kept as a linear proportion; the host counts on the skewed scale.
    return applySkew (valueObject.load() != nullptr ? valueObject.load()->getDefaultProportion() : 0.0f);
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
    return r.start == 0.0f && r.end == 1.0f && valueObject.load()->hasIntegerValues();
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
    return valueObject.load()->getOuterRangeObject();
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
    // MIDI arrives on the audio thread: only the value is set there. The gesture is a Value whose
    // change goes through the message queue, and a wrapper takes a host gesture only on the message
    // thread; the host report wraps this change in a gesture of its own. While the oscillator runs
    // this moves its base, which its next step reports.
    const auto change = changeFrom (ChangeOrigin::midi);
    setNormalisedValue (value, true, timestamp, &change);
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
    if (const auto type = valueObject.load()->getBeatType(); type != 0)
        return (float) quantiseBeatValue (u, type);

    if (const auto mask = valueObject.load()->getScaleMask(); mask != 1)
        return (float) quantisePitchToScale (valueObject.load()->getBaseKey(), mask, u);

    return u;
}

void MidiParam::setNormalisedValue (float v, bool notify, double key) { setNormalisedValue (v, notify, key, nullptr); }

void MidiParam::setNormalisedValue (float v, bool notify, double key, const ParameterValueObject::Change* change)
{
    if (! std::isfinite (v))
        return;

    lastSetTime = paramNowMs();

    if (isInverted())
        v = 1.0f - v;

    auto* vo = valueObject.load();
    const auto outer = vo->getOuterRange();
    const auto current = vo->getCurrentRange();

    auto u = outer.snapToLegalValue (outer.convertFrom0to1 (clamp01 (v)));
    u = current.snapToLegalValue (u);
    u = outer.snapToLegalValue (quantiseUnits (u));

    // a whole number that the skewed scale gives back a rounding short (4 as 3.9999998) stays that number
    if (vo->hasIntegerValues())
        u = truncateToWhole (u);

    const auto n = outer.convertTo0to1 (outer.snapToLegalValue (u));
    bool valueObjectTouched = false;

    if (isAutomationRunning())
    {
        automator.load()->setBaseValue (n);
    }
    else if (isModulating())
    {
        modulationBase = n;
    }
    else
    {
        // u already lies in the outer range: storing it directly keeps whole and quantised values exact
        if (change != nullptr)
            vo->setValue (u, *change);
        else
            vo->setValue (u);

        valueObjectTouched = true;

        if (vo->isRecordingSnapshots())
            vo->addSnapshot (u, key);
    }

    // When the value object was set, its listener path has told the host and the change listeners.
    if (notify && ! valueObjectTouched)
    {
        if (! isAutomationRunning())
            notifyHost (change != nullptr ? originOf (*change) : ChangeOrigin::plain);

        announceChange();
    }
}

void MidiParam::setValueInUnits (float x)
{
    if (valueObject.load() == nullptr || x == valueObject.load()->getValue())
        return;

    const auto& outer = getNormalisableRange();
    const auto n = outer.convertTo0to1 (outer.snapToLegalValue (x));
    // the setter inverts what it is given, so an inverted parameter is handed the mirrored value
    setNormalisedValue (isInverted() ? 1.0f - n : n, true, 0.0);
}

float MidiParam::getValueInUnits() const
{
    return valueObject.load() != nullptr ? valueObject.load()->getValue() : 0.0f;
}

float MidiParam::getNormalisedValue() const
{
    const auto& r = getNormalisableRange();
    return r.convertTo0to1 (r.snapToLegalValue (valueObject.load()->getValue()));
}

double MidiParam::getSharedSampleRate() const
{
    const auto sr = context != nullptr ? context->deviceSetup.getSampleRate() : 0.0;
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

    const auto current = valueObject.load()->getCurrentRange();
    if (current.start == min && current.end == max)
        return;

    const auto outer = valueObject.load()->getOuterRange();
    const bool outerNeverSet = outer.start == 0.0f && outer.end == 1.0f;
    const bool widens = min < outer.start || max > outer.end;

    if (outerNeverSet || widens)
        valueObject.load()->setRange (min, max);
    else
        valueObject.load()->setCurrentRange (min, max);

    valueObject.load()->setValue (clampInto (valueObject.load()->getCurrentRange(), valueObject.load()->getValue()));
    announceChange();
}

void MidiParam::setDefaultValue (float x, bool isNormalised)
{
    valueObject.load()->setDefaultProportion (x, isNormalised);
}

void MidiParam::setSkewForCentre (float centre)
{
    const auto r = valueObject.load()->getOuterRange();

    // A range that maps through functions of its own ignores a skew, which would only distort the
    // default and the automation scale that read it; an empty range has no centre.
    if (! ParameterValueObject::mapsByItsNumbers (r))
        return;
    const auto proportion = (centre - r.start) / (r.end - r.start);

    if (! (proportion > 0.0f && proportion < 1.0f))
        return; // a centre outside the range has no skew

    valueObject.load()->setSymmetricSkew (false);
    valueObject.load()->setSkew (std::log (0.5f) / std::log (proportion));
}

void MidiParam::setUnits (const juce::String& text)
{
    if (text == valueObject.load()->getUnits())
        return;

    if (text == "meas" && ! valueObject.load()->getModeRanges (ParameterValueObject::Beat).configured)
        return;

    valueObject.load()->setUnits (text);
}

juce::String MidiParam::getUnits() const
{
    return valueObject.load()->getUnits();
}

void MidiParam::setQuantisedRange (int kind, juce::NormalisableRange<float> range, bool baseKeySelectable)
{
    valueObject.load()->setQuantisedRange (kind, range, baseKeySelectable);
}

void MidiParam::setBeatQuantisation (int type)
{
    valueObject.load()->setBeatQuantisation (type);
}

void MidiParam::setPitchQuantisation (int mask)
{
    valueObject.load()->setPitchQuantisation (mask);
}

void MidiParam::setBaseKey (int key)
{
    valueObject.load()->setBaseKey (key);
}

juce::NormalisableRange<float> MidiParam::getCurrentRange() const
{
    return valueObject.load()->getCurrentRange();
}

juce::NormalisableRange<float> MidiParam::getOuterRange() const
{
    return valueObject.load()->getOuterRange();
}

void MidiParam::setSkew (float skew)
{
    valueObject.load()->setSkew (skew);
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
    return isAutomationRunning() ? automator.load()->getBaseValue() : getValue();
}

float MidiParam::quantise (float x) const
{
    return valueObject.load()->quantise (x);
}

//==============================================================================
void MidiParam::beginGesture()
{
    auto& gesture = valueObject.load()->getGestureValue();

    if ((bool) gesture.getValue())
        return;

    if (hostGesturesEnabled.load() && hasHostIndex())
        beginChangeGesture();

    gesture = true;
}

void MidiParam::endGesture()
{
    auto& gesture = valueObject.load()->getGestureValue();

    if (! (bool) gesture.getValue())
        return;

    if (hostGesturesEnabled.load() && hasHostIndex())
        endChangeGesture();

    gesture = false;
}

void MidiParam::setHeld (bool shouldBeHeld)
{
    valueObject.load()->setHeld (shouldBeHeld);
    announceChange();
}

bool MidiParam::isHeldOrInGesture() const
{
    if (valueObject.load() == nullptr)
        return false;

    return valueObject.load()->isHeld() || (bool) valueObject.load()->getGestureValue().getValue();
}

void MidiParam::valueChanged (juce::Value& v)
{
    if (valueObject.load() == nullptr)
        return;

    if (v.refersToSameSourceAs (valueObject.load()->getGestureValue()))
    {
        if (! hasHostIndex() || hostGesturesEnabled.load())
            return;

        // This host hears of a gesture's start at once and of its end only once the value has
        // settled for a while (see timerCallback).
        juce::MessageManager::callAsync ([weak = juce::WeakReference<MidiParam> (this)] {
            if (auto* self = weak.get())
            {
                if ((bool) self->valueObject.load()->getGestureValue().getValue())
                    self->beginChangeGesture();
                else
                    self->startTimer (gestureTimerIntervalMs);
            }
        });
    }
    else if (v.refersToSameSourceAs (valueObject.load()->getHeldValue()))
    {
        announceChange();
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
void MidiParam::notifyHost() { notifyHost (ChangeOrigin::plain); }

void MidiParam::notifyHost (ChangeOrigin origin) { hostValueQueue.push (origin); }

MidiParam::ChangeOrigin MidiParam::originOf (const ParameterValueObject::Change& change) noexcept
{
    // other setters of the value object tag nothing
    switch (change.tag)
    {
        case (int) ChangeOrigin::midi: return ChangeOrigin::midi;
        case (int) ChangeOrigin::oscillator: return ChangeOrigin::oscillator;
        default: return ChangeOrigin::plain;
    }
}

void MidiParam::HostValueQueue::push (ChangeOrigin origin) noexcept
{
    // set before the report is asked for, so the report that carries the change sees it
    latest = origin;
    requestUpdate();
}

void MidiParam::HostValueQueue::endHostSet (float value) noexcept
{
    lastKnownToHost = value;
    ++hostSets;
}

void MidiParam::HostValueQueue::handleUpdate()
{
    const auto origin = latest.load();
    const auto setsBefore = hostSets.load();
    const auto value = owner.getValue();
    auto known = lastKnownToHost.load();

    // While the oscillator runs the host sees the base value: a report per turn of an unchanged base
    // would be a touch of the control to the host, over its own automation. Nor is the base reported
    // while the host is setting it (this read may have caught the set half done): the oscillator's
    // next step asks again.
    if (origin == ChangeOrigin::oscillator)
        if (value == known || (setsBefore & 1) != 0 || setsBefore != hostSets.load())
            return;

    // unless the host has set a newer value meanwhile, it knows this one from now on
    lastKnownToHost.compare_exchange_strong (known, value);

    // A gesture already open (a control held on the screen) covers the report.
    auto* vo = owner.valueObject.load();
    const bool gesture = origin != ChangeOrigin::plain && hostGesturesEnabled.load() && owner.hasHostIndex()
                         && ! (vo != nullptr && (bool) vo->getGestureValue().getValue());

    if (gesture)
        owner.beginChangeGesture();

    owner.sendValueChangedMessageToListeners (value);

    if (gesture)
        owner.endChangeGesture();
}

void MidiParam::parameterValueObjectChanged (ParameterValueObject* p)
{
    if (p != valueObject.load())
        return;

    if (const auto change = p->getChangeBeingHeard(); hasHostIndex() && change.reportedBy != this)
        notifyHost (originOf (change));

    announceChange();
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

    announceChange();
}

void MidiParam::attachValueObject (ParameterValueObject* newValueObject)
{
    if (newValueObject == nullptr)
        return;

    ParameterValueObject::Ptr keep (newValueObject); // holds a fresh object while the old one goes
    stopListening();

    // The audio thread or a host's thread may be inside a call on the old object right now (in a
    // plug-in, hosts set and read parameters outside the callback lock): it stays alive a while.
    const auto now = paramNowMs();
    for (int i = retiredValueObjects.size(); --i >= 0;)
        if (now - retiredAt.getUnchecked (i) > retiredLifetimeMs)
        {
            retiredValueObjects.remove (i);
            retiredAt.remove (i);
        }

    if (heldValueObject != nullptr && heldValueObject != keep)
    {
        retiredValueObjects.add (heldValueObject);
        retiredAt.add (now);
    }

    heldValueObject = keep;
    valueObject.store (keep.get());
    ParameterChangeSerial::bump();
    listenTo (keep.get());
    announceChange();
}

//==============================================================================
void MidiParam::noteBlockWork() noexcept
{
    // flagged before the work can start, so a list built from the flags never misses it
    if (! blockWork.exchange (true, std::memory_order_acq_rel))
        blockWorkSerial.fetch_add (1, std::memory_order_acq_rel);
}

ParameterAutomator* MidiParam::getOrCreateAutomator()
{
    if (auto* existing = automator.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (automatorCreationLock);

    if (ownedAutomator == nullptr)
    {
        ownedAutomator = std::make_unique<ParameterAutomator> (this);
        automator.store (ownedAutomator.get(), std::memory_order_release);
        noteBlockWork();
    }

    return ownedAutomator.get();
}

bool MidiParam::isAutomationRunning() const
{
    const auto* a = automator.load (std::memory_order_acquire);
    return a != nullptr && a->hasTarget() && a->isRunning();
}

void MidiParam::setFromAutomation (float x)
{
    const auto current = valueObject.load()->getCurrentRange();
    auto e = current.start + (current.end - current.start) * clamp01 (x);
    e = clampInto (current, quantiseUnits (e));
    valueObject.load()->setValue (e, changeFrom (ChangeOrigin::oscillator));
}

//==============================================================================
void MidiParam::applyModulation()
{
    const auto& outer = getNormalisableRange();
    const auto w = outer.snapToLegalValue (outer.convertFrom0to1 (clamp01 (modulationBase.load() + modulationRamp.getCurrentValue())));
    valueObject.load()->setValue (w);

    if (valueObject.load()->isRecordingSnapshots())
        valueObject.load()->addSnapshot (w, 0.0);
}

void MidiParam::setSmoothingTarget (float x)
{
    noteBlockWork();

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
    valueObject.load()->setValue (w);

    if (valueObject.load()->isRecordingSnapshots())
        valueObject.load()->addSnapshot (w, 0.0);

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

    announceChange();
}

//==============================================================================
namespace
{
const juce::Identifier unqMinId ("UnQ_Prop_CurrentRange_min");
const juce::Identifier unqMaxId ("UnQ_Prop_CurrentRange_max");
const juce::Identifier beatMinId ("Beat_Prop_CurrentRange_min");
const juce::Identifier beatMaxId ("Beat_Prop_CurrentRange_max");
const juce::Identifier pitchMinId ("Pitch_Prop_CurrentRange_min");
const juce::Identifier pitchMaxId ("Pitch_Prop_CurrentRange_max");
const juce::Identifier unitsId ("units");
const juce::Identifier qIndexId ("QIndex");
const juce::Identifier pitchQIndexId ("pitch_QIndex");
const juce::Identifier automatorId ("Automator");
const juce::Identifier invertedId ("inverted");

// A stored number, or the fallback when it is missing or not finite as a float (1e308 is a double).
float readFinite (const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
{
    if (! tree.hasProperty (id))
        return fallback;

    const auto v = (float) (double) tree.getProperty (id);
    return std::isfinite (v) ? v : fallback;
}

// A stored range of one mode: both bounds finite (as floats) and in order, else the fallback range as a
// whole; a missing bound is the fallback's.
std::pair<float, float> readRange (const juce::ValueTree& tree, const juce::Identifier& minId, const juce::Identifier& maxId,
                                   const juce::NormalisableRange<float>& fallback)
{
    bool sound = true;
    auto bound = [&] (const juce::Identifier& id, float missing) {
        if (! tree.hasProperty (id))
            return missing;
        const auto v = (float) (double) tree.getProperty (id);
        sound = sound && std::isfinite (v);
        return v;
    };

    const auto min = bound (minId, fallback.start);
    const auto max = bound (maxId, fallback.end);
    return sound && min < max ? std::pair { min, max } : std::pair { fallback.start, fallback.end };
}

bool applicationIsQuitting()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->hasStopMessageBeenSent();
}
} // namespace

juce::Identifier MidiParam::getRecordId() const
{
    const auto id = getIdentifier();
    return id.isValid() && id.toString().isNotEmpty() ? id : juce::Identifier ("invalid");
}

void MidiParam::saveState (juce::ValueTree parent)
{
    if (! parent.isValid())
        return;

    endModulation (true);

    auto child = parent.getOrCreateChildWithName (getRecordId(), nullptr);

    const auto plain = valueObject.load()->getModeRanges (ParameterValueObject::Plain).currentRange;
    const auto beat = valueObject.load()->getModeRanges (ParameterValueObject::Beat).currentRange;
    const auto pitch = valueObject.load()->getModeRanges (ParameterValueObject::Pitch).currentRange;

    child.setProperty (unqMinId, (double) plain.start, nullptr);
    child.setProperty (unqMaxId, (double) plain.end, nullptr);
    child.setProperty (beatMinId, (double) beat.start, nullptr);
    child.setProperty (beatMaxId, (double) beat.end, nullptr);
    child.setProperty (pitchMinId, (double) pitch.start, nullptr);
    child.setProperty (pitchMaxId, (double) pitch.end, nullptr);
    child.setProperty (unitsId, valueObject.load()->getUnits(), nullptr);
    child.setProperty (qIndexId, valueObject.load()->getBeatType(), nullptr);
    child.setProperty (pitchQIndexId, valueObject.load()->getScaleMask(), nullptr);

    const bool running = isAutomationRunning();
    child.setProperty (valueId, running ? (double) automator.load()->getBaseValue() : (double) valueObject.load()->getValue(), nullptr);

    if (running)
    {
        automator.load()->saveState (child.getOrCreateChildWithName (automatorId, nullptr));
    }
    else
    {
        const auto old = child.getChildWithName (automatorId);
        if (old.isValid())
            child.removeChild (old, nullptr);
    }
}

void MidiParam::loadState (juce::ValueTree parent)
{
    endModulation (false);
    modulationDepth = 0.0f;
    announceChange();

    if ((meta && ! restoredFromState) || applicationIsQuitting() || ! parent.isValid())
        return;

    auto child = parent.getOrCreateChildWithName (getRecordId(), nullptr);
    stateMirror = child.createCopy();

    if (! child.hasProperty (valueId))
    {
        setNormalisedValue (getDefaultValue(), true, 0.0);
        if (automator != nullptr)
            automator.load()->setActive (false);
        return;
    }

    setHeld (true);

    if (saveMode != 2)
    {
        using Mode = ParameterValueObject::RangeMode;
        const auto plainOuter = valueObject.load()->getModeRanges (Mode::Plain).outerRange;
        const auto beatOuter = valueObject.load()->getModeRanges (Mode::Beat).outerRange;
        const auto pitchOuter = valueObject.load()->getModeRanges (Mode::Pitch).outerRange;

        const auto plainMin = juce::jmax (plainOuter.start, readFinite (child, unqMinId, plainOuter.start));
        const auto plainMax = juce::jmin (plainOuter.end, readFinite (child, unqMaxId, plainOuter.end));
        valueObject.load()->setModeCurrentRange (Mode::Plain, plainMin, plainMax);
        const auto beat = readRange (child, beatMinId, beatMaxId, beatOuter);
        valueObject.load()->setModeCurrentRange (Mode::Beat, beat.first, beat.second);
        const auto pitch = readRange (child, pitchMinId, pitchMaxId, pitchOuter);
        valueObject.load()->setModeCurrentRange (Mode::Pitch, pitch.first, pitch.second);

        auto t = (int) child.getProperty (qIndexId, 0);
        const auto m = (int) child.getProperty (pitchQIndexId, 1);

        if (valueObject.load()->getUnits() == "%" || getDisplayName().contains ("Mix"))
            t = 0;

        if (valueObject.load()->getModeRanges (Mode::Beat).configured && t != valueObject.load()->getBeatType())
            setBeatQuantisation (t);

        if (valueObject.load()->getModeRanges (Mode::Pitch).configured && m != valueObject.load()->getScaleMask())
            setPitchQuantisation (m);

        const auto units = child.getProperty (unitsId, valueObject.load()->getUnits()).toString();
        if (units != valueObject.load()->getUnits())
            setUnits (units);

        if (! (plainMin < plainMax))
            valueObject.load()->resetCurrentRange();
    }

    if (const auto automatorState = child.getChildWithName (automatorId); automatorState.isValid())
        getOrCreateAutomator()->loadState (automatorState);
    else if (automator != nullptr)
        automator.load()->setActive (false);

    // A value that is not a number keeps the current one; any other is held inside the current range,
    // so a foreign or damaged record cannot push the parameter outside what its controls can show.
    const auto stored = (double) child.getProperty (valueId, (double) getValue());

    if (std::isfinite (stored))
    {
        if (isAutomationRunning())
        {
            automator.load()->setBaseValue ((float) juce::jlimit (0.0, 1.0, stored));
        }
        else
        {
            const auto c = valueObject.load()->getCurrentRange();
            const auto lo = juce::jmin (c.start, c.end);
            const auto hi = juce::jmax (c.start, c.end);
            valueObject.load()->setValue ((float) juce::jlimit ((double) lo, (double) hi, stored));
        }
    }

    notifyHost();
    announceChange();
}

void MidiParam::saveSettings (juce::ValueTree settings)
{
    if (! settings.isValid())
        return;

    auto child = settings.getOrCreateChildWithName (getRecordId(), nullptr);
    child.setProperty (invertedId, isInverted(), nullptr);

    // The learner writes its map into the tree it last loaded from; when that is another tree (a
    // parameter that never loaded these settings), its map is copied here so the save carries it.
    const auto learnerTree = getSettingsTree();
    if (learnerTree.isValid() && learnerTree != child)
    {
        const juce::Identifier midiMapId ("midiMap");
        const auto map = learnerTree.getChildWithName (getRecordId()).getChildWithName (midiMapId);
        if (map.isValid())
        {
            auto nested = child.getOrCreateChildWithName (getRecordId(), nullptr);
            if (auto old = nested.getChildWithName (midiMapId); old.isValid())
                nested.removeChild (old, nullptr);
            nested.appendChild (map.createCopy(), nullptr);
        }
    }

    if (saveMode == 1 || saveMode == 2)
        saveState (child);
}

void MidiParam::loadSettings (juce::ValueTree settings)
{
    if (! settings.isValid())
        return;

    auto child = settings.getOrCreateChildWithName (getRecordId(), nullptr);
    loadMidiMap (child);
    setInverted ((bool) child.getProperty (invertedId, false));

    if (saveMode == 1 || saveMode == 2)
        loadState (child);
}
