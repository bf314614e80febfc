/*
 * Runs an attack, decay, sustain and release envelope, either multiplied into a buffer sample by
 * sample or stepped a block at a time to give one gain. Parameters become stage times in
 * milliseconds and a linear sustain gain; each stage time is also the length of that stage's
 * curve, and the curve is read at the time spent in the stage. Notes set the state and look up
 * where in the new stage the present level lies, so a sounding note carries on from its level.
 * Parameter changes arrive through listener calls, and the buffer path also reads times and
 * sustain again at each block. The state, stage time and level are shared by both paths, so using
 * both for one note would advance it twice.
 */
#include "effects/motion/envelope/ADSR_Generator.h"

#include "dsp/BlockLevels.h"

#include <cmath>

namespace
{
// The starting value and the default are separate: a normalised default of 0.3 on a linear range
// of -100 to 100 is -40, while that slope starts at 0.
struct Row
{
    const char* name;
    const char* units;
    float min, max;
    float skewFactor; // 0: skewed by centre instead
    float skewCentre;
    float initial;
    bool hasInitial;
    float defaultNormalised;
};

// The constructor and the set-up loop index this table with the parameter indices, so the rows
// must keep the order of those indices.
const Row rows[ADSR_Generator::numParams] = {
    { "Attack", "ms", 0.1f, 6000.0f, 0.3f, 0.0f, 0.1f, true, 0.05f },
    { "Decay", "ms", 0.1f, 5000.0f, 0.3f, 0.0f, 0.2f, true, 0.1f },
    { "Sustain", "dB", -80.0f, 0.0f, 0.0f, -6.0f, 0.0f, true, 1.0f },
    { "Release", "ms", 1.0f, 5000.0f, 0.3f, 0.0f, 50.0f, true, 0.3f },
    { "Attack Slope", "%", -100.0f, 100.0f, 1.0f, 0.0f, 0.0f, false, 0.3f },
    { "Decay Slope", "%", -100.0f, 100.0f, 1.0f, 0.0f, 0.0f, false, 0.7f },
    { "Release Slope", "%", -100.0f, 100.0f, 1.0f, 0.0f, 0.0f, false, 0.7f },
};
} // namespace

ADSR_Generator::ADSR_Generator() : context (EngineContext::getShared())
{
    for (int i = 0; i < numParams; ++i)
        params[(size_t) i] = std::make_unique<MidiParam> (rows[i].name, juce::NormalisableRange<float> (rows[i].min, rows[i].max));

    sustainLevel = 0.1;
    state = idle;

    // The order matters from here: the curves take references to the slope parameters,
    // applyParameter dereferences the curves to set their lengths, and listening comes last so
    // that the set-up triggers no callback into a half-built object.
    setUpParameters();

    attackCurve = std::make_unique<BezierCacher> (*params[attackSlopeIndex], true);
    decayCurve = std::make_unique<BezierCacher> (*params[decaySlopeIndex], false);
    releaseCurve = std::make_unique<BezierCacher> (*params[releaseSlopeIndex], false);

    for (const auto index : { attackIndex, decayIndex, sustainIndex, releaseIndex })
        applyParameter (index);

    listenToParameters();
}

ADSR_Generator::~ADSR_Generator()
{
    *alive = false;

    // Entries are filled only when the listeners are attached, hence the null check. The listeners
    // go before the parameters that own the value objects are destroyed.
    for (auto& v : listenedTo)
        if (v != nullptr)
            v->removeListener (this);

    for (auto it = params.rbegin(); it != params.rend(); ++it)
        it->reset();
}

void ADSR_Generator::setUpParameters()
{
    // Fresh parameters that nobody else sees yet: set up here on any thread.
    for (int i = 0; i < numParams; ++i)
    {
        const auto& row = rows[i];
        auto& p = *params[(size_t) i];
        auto* value = p.getValueObject();

        value->setRange (row.min, row.max);
        p.setUnits (row.units);

        if (row.skewFactor > 0.0f)
            p.setSkew (row.skewFactor);
        else
            p.setSkewForCentre (row.skewCentre);

        p.setDefaultValue (row.defaultNormalised, true);
        // A row without an initial value starts at zero, or at the nearest end of its range if
        // zero lies outside it.
        p.setValueInUnits (row.hasInitial ? row.initial : juce::jlimit (row.min, row.max, 0.0f));
    }
}

void ADSR_Generator::listenToParameters()
{
    const auto attach = [this] {
        for (int i = 0; i < numParams; ++i)
        {
            listenedTo[(size_t) i] = params[(size_t) i]->getValueObject();
            listenedTo[(size_t) i]->addListener (this);
        }
    };

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    auto* thread = juce::Thread::getCurrentThread();

    // A loader thread takes the message-manager lock, giving up when it is asked to stop; the set-up
    // then happens on the message thread. Elsewhere (the message thread, or a thread JUCE does not run,
    // which could wait for ever) the value objects' own listener lists are safe to join directly.
    if (mm == nullptr || mm->isThisTheMessageThread() || thread == nullptr)
    {
        attach();
        return;
    }

    const juce::MessageManagerLock lock (thread);

    if (lock.lockWasGained())
    {
        attach();
        return;
    }

    // The lambda holds a weak pointer to the flag because the object may be destroyed before the
    // message thread gets here; attach captures this and must not run after that.
    juce::MessageManager::callAsync ([this, guard = std::weak_ptr<bool> (alive), attach] {
        if (auto g = guard.lock(); g != nullptr && *g)
            attach();
    });
}

//==============================================================================
ADSR_Generator::Units ADSR_Generator::unitsFrom (const juce::String& text) noexcept
{
    if (text == "ms")
        return Units::ms;
    if (text == "meas")
        return Units::meas;
    if (text == "dB")
        return Units::dB;
    if (text == "%")
        return Units::percent;
    return Units::other;
}

// Keeps the parsed units with the serial they were read at, so the refresh at each block compares
// a number and parses text only after a change.
ADSR_Generator::Units ADSR_Generator::unitsSeenOf (int index)
{
    auto& seen = unitsSeen[(size_t) index];
    const auto* object = params[(size_t) index]->getValueObject();

    if (object == nullptr)
        return Units::other;

    // the serial before the text: a change landing between the two is read again next time
    const auto serial = object->getUnitsSerial();

    if (seen.serial != serial)
        seen = { serial, unitsFrom (object->getUnits()) };

    return seen.units;
}

// Parses the units text on each call, for parameter changes and set-up; the refresh for each block
// passes cached units to timeInUnits instead. On false, ms is left untouched and callers keep the
// old time.
bool ADSR_Generator::timeFromParameter (int index, double& ms) const
{
    auto* p = params[(size_t) index].get();

    if (p == nullptr || p->getValueObject() == nullptr)
        return false;

    return timeInUnits (index, unitsFrom (p->getUnits()), ms);
}

bool ADSR_Generator::timeInUnits (int index, Units units, double& ms) const
{
    auto* p = params[(size_t) index].get();

    if (p == nullptr || p->getValueObject() == nullptr)
        return false;

    const auto v = (double) p->getValueInUnits();

    if (units == Units::ms)
    {
        ms = clampTime (v);
        return true;
    }

    if (units == Units::meas)
    {
        auto bpm = context->playHead.getBpm();
        auto beats = (double) context->playHead.getTimeSigNumerator();

        // Written as a negated comparison so that NaN takes the fallback as well as zero and
        // negative values.
        if (! (bpm > 0.0))
            bpm = 120.0;
        if (! (beats > 0.0))
            beats = 4.0;

        // Bars to milliseconds: at 120 bpm with 4 beats, 120 / (4 * 60) is 0.5 bars per second, so
        // a value of 1 gives 2000 ms.
        ms = clampTime (v / (bpm / (beats * 60.0)) * 1000.0);
        return true;
    }

    return false;
}

double ADSR_Generator::sustainFromParameter() const
{
    return sustainInUnits (unitsFrom (params[sustainIndex]->getUnits()));
}

double ADSR_Generator::sustainInUnits (Units units) const
{
    const auto v = (double) params[sustainIndex]->getValueInUnits();
    double gain = v;

    // The floor of -100 dB lies below the parameter's -80 dB minimum, so that minimum gives a gain
    // of 0.0001 and not zero. A level of exactly zero would end the note.
    if (units == Units::dB)
        gain = juce::Decibels::decibelsToGain (v, -100.0);
    else if (units == Units::percent)
        gain = v / 100.0;

    return juce::jlimit (0.0, 1.0, gain);
}

// The field and the curve length must change together, since levelAt passes milliseconds straight
// to the curve while the stage ends are tested against the field.
void ADSR_Generator::setStageTime (double& field, WaveformCacher& curve, double ms)
{
    field = clampTime (ms);
    curve.setLength ((float) field);
}

void ADSR_Generator::setAttackTime (double ms) { setStageTime (attackTime, *attackCurve, ms); }
void ADSR_Generator::setDecayTime (double ms) { setStageTime (decayTime, *decayCurve, ms); }
void ADSR_Generator::setReleaseTime (double ms) { setStageTime (releaseTime, *releaseCurve, ms); }

void ADSR_Generator::applyParameter (int index)
{
    double ms = 0.0;

    switch (index)
    {
        case attackIndex:
            if (timeFromParameter (index, ms))
                setAttackTime (ms);
            break;
        case decayIndex:
            if (timeFromParameter (index, ms))
                setDecayTime (ms);
            break;
        case releaseIndex:
            if (timeFromParameter (index, ms))
                setReleaseTime (ms);
            break;
        case sustainIndex: sustainLevel = sustainFromParameter(); break;
        // A slope changes the shape but not the duration, so the curve is only told that its
        // cached points are out of date.
        case attackSlopeIndex: attackCurve->invalidate(); break;
        case decaySlopeIndex: decayCurve->invalidate(); break;
        case releaseSlopeIndex: releaseCurve->invalidate(); break;
        default: break;
    }
}

// Reading the times at each block lets a stage set in bars follow a tempo or meter change, which
// alters no parameter and so calls no listener. Comparing with the stored time avoids setting a
// curve's length when nothing moved.
void ADSR_Generator::refreshFromParameters()
{
    const auto refresh = [this] (int index, double& field, WaveformCacher& curve) {
        double ms = 0.0;
        if (timeInUnits (index, unitsSeenOf (index), ms) && ms != field)
            setStageTime (field, curve, ms);
    };

    refresh (attackIndex, attackTime, *attackCurve);
    refresh (decayIndex, decayTime, *decayCurve);
    refresh (releaseIndex, releaseTime, *releaseCurve);
    sustainLevel = sustainInUnits (unitsSeenOf (sustainIndex));
}

void ADSR_Generator::parameterValueObjectChanged (ParameterValueObject* changed)
{
    for (int i = 0; i < numParams; ++i)
        if (listenedTo[(size_t) i] == changed)
            applyParameter (i);

    // JUCE only posts when somebody listens
    sendChangeMessage();
}

void ADSR_Generator::useSustainPercent()
{
    auto& p = *params[sustainIndex];
    p.getValueObject()->setUnits ("%");
    p.getValueObject()->setRange (0.0f, 100.0f);
    p.setSkew (1.0f);
    // The number is clamped into 0 to 100, not converted from decibels. The gain is then worked
    // out again, because the same number means something else in the new units.
    p.getValueObject()->setValue (juce::jlimit (0.0f, 100.0f, p.getValueObject()->getValue()));
    sustainLevel = sustainFromParameter();
}

//==============================================================================
void ADSR_Generator::prepare (double newSampleRate)
{
    // Rejects NaN and rates below 1, keeping the previous rate, because both playing paths divide
    // by it.
    if (! (newSampleRate >= 1.0))
        return;

    sampleRate = newSampleRate;

    for (const auto index : { attackIndex, decayIndex, releaseIndex })
        applyParameter (index);

    sustainLevel = sustainFromParameter();

    for (auto* curve : { attackCurve.get(), decayCurve.get(), releaseCurve.get() })
        curve->setLength (curve->getLength());
}

// Decay scales its curve into the span from 1 down to sustain: with sustain 0.25 and a curve value
// of 0.5 the level is 1 - 0.75 * 0.5 = 0.625. Release falls from full level, not from sustain, so
// noteOff has to enter it part of the way along.
double ADSR_Generator::levelAt (double timeMs)
{
    const auto t = (float) timeMs;

    switch (state)
    {
        case attack: return attackCurve->getValue (t);
        case decay: return 1.0 - (1.0 - sustainLevel) * decayCurve->getValue (t);
        case sustain: return sustainLevel;
        case release: return 1.0 - releaseCurve->getValue (t);
        default: return 0.0;
    }
}

// Scans the current stage in steps of one hundredth for the first point past the present level.
// With a straight 100 ms curve and a level of 0.505, attack resumes at 51 ms and release at 50 ms.
// The state must already be the new stage, since levelAt reads it, and the step size limits how
// closely the level is matched.
double ADSR_Generator::findTimeForCurrentLevel()
{
    const auto current = level.load();

    if (state == attack)
    {
        if (current <= 0.0)
            return 0.0;
        if (current >= 1.0)
            return attackTime;
        for (int k = 0; k <= 100; ++k)
        {
            const auto t = k / 100.0 * attackTime;
            if (levelAt (t) > current)
                return t;
        }
        return attackTime;
    }

    if (state == release)
    {
        if (current <= 0.0)
            return releaseTime;
        for (int k = 0; k <= 100; ++k)
        {
            const auto t = k / 100.0 * releaseTime;
            if (current > levelAt (t))
                return t;
        }
        return releaseTime;
    }

    return 0.0;
}

void ADSR_Generator::applyToBuffer (juce::AudioBuffer<float>& buffer)
{
    // A disabled envelope passes the audio through unchanged instead of silencing it.
    if (! enabled)
        return;

    refreshFromParameters();

    auto current = level.load();

    // A level of zero means the note is over, except in attack, which begins there. A sustain of
    // zero therefore also ends in idle at the next block.
    if (current <= 0.0 && state != attack)
    {
        state = idle;
        buffer.clear();
        meterLevel = 0.0f;
        return;
    }

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    const auto msPerSample = 1000.0 / sampleRate;

    // A sustained envelope ends no stage by level: one constant gain, and none at full level. Its stage
    // time is read again only once a new stage sets it.
    if (state == sustain)
    {
        stageTime += msPerSample * (double) numSamples;
        current = sustainLevel;

        if (current != 1.0)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), (float) current, numSamples);

        level = current;
        measureMeterLevel (buffer, numChannels, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        stageTime += msPerSample;

        // Stages end here by the level of the previous sample, not by elapsed time as in advance.
        // Attack hands over from 0.995, so the curve need not reach exactly 1.
        if (state == attack && current >= 0.995)
        {
            if (decayEnabled)
            {
                state = decay;
                stageTime = 0.0;
                startLevel = current;
            }
            else
            {
                state = sustain;
            }
        }
        else if (state == decay && current - sustainLevel <= 0.001)
        {
            current = sustainLevel;
            state = sustain;
        }
        else if (state == release && current <= 1.0e-6)
        {
            state = idle;
            current = 0.0;
            active = false;
            stageTime = 0.0;
        }

        // Read after the state change, so the first sample of a new stage already uses its curve;
        // once idle, the rest of the block is multiplied by zero.
        current = levelAt (stageTime);

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= (float) current;
    }

    level = current;
    measureMeterLevel (buffer, numChannels, numSamples);
}

void ADSR_Generator::measureMeterLevel (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Averages the first and last processed channels. In mono both are channel 0, and the two
    // halves add up to its own RMS.
    if (numChannels > 0 && numSamples > 0)
        meterLevel = 0.5f * blockRms (buffer.getReadPointer (numChannels - 1), numSamples)
                     + 0.5f * blockRms (buffer.getReadPointer (0), numSamples);
}

// Moves the envelope by a whole block and returns the level at its end. It does not refresh from
// the parameters, so it works with the times last applied.
float ADSR_Generator::advance (int numSamples)
{
    stageTime += (double) numSamples * 1000.0 / sampleRate;

    if (state == attack && stageTime >= attackTime)
    {
        if (decayEnabled)
        {
            state = decay;
            startLevel = 1.0;
            // The overshoot carries into decay: with a 10 ms attack and a stage time of 12 ms,
            // decay starts 2 ms in.
            stageTime -= attackTime;
        }
        else
        {
            state = sustain;
        }
    }

    // The level tested is the one left by the previous call, so decay ends only when its time is
    // up and an earlier step had already come down to sustain.
    if (state == decay && stageTime >= decayTime && level.load() - sustainLevel <= 0.001)
    {
        stageTime = 0.0;
        level = sustainLevel;
        state = sustain;
    }

    if (state == release && stageTime >= releaseTime)
    {
        state = idle;
        level = 0.0;
        active = false;
        stageTime = 0.0;
    }

    const auto next = levelAt (stageTime);
    level = next;
    return (float) next;
}

// Asking also settles the state: a note whose level has reached zero is marked idle and inactive
// here. Attack is exempt because a new note starts at zero.
bool ADSR_Generator::isActive()
{
    if (! enabled)
        return false;

    if (level.load() <= 0.0 && state != attack)
    {
        state = idle;
        active = false;
    }
    return active;
}

void ADSR_Generator::setDecayEnabled (bool shouldDecay)
{
    // Read only at the moment attack ends, so a decay already running is not cut short.
    decayEnabled = shouldDecay;
    sendChangeMessage();
}

double ADSR_Generator::noteOn (bool restart)
{
    startLevel = level.load();
    state = attack;
    active = true;
    // Must come before the search: at level zero the search returns 0 and the attack plays in
    // full, while without a restart it joins the curve near the present level.
    if (restart)
        level = 0.0;
    stageTime = findTimeForCurrentLevel();
    return stageTime;
}

void ADSR_Generator::noteOff (bool withRelease)
{
    if (withRelease)
    {
        // Set before the search, which would otherwise look along the old stage. An envelope
        // already at zero gets the full release time.
        state = release;
        stageTime = findTimeForCurrentLevel();
        startLevel = level.load();
    }
    else
    {
        level = 0.0;
        state = idle;
        stageTime = 0.0;
        active = false;
    }
}

// The stage time may keep its old value, since noteOn and noteOff both set it again.
void ADSR_Generator::reset()
{
    state = idle;
    active = false;
    level = 0.0;
    sendChangeMessage();
}

//==============================================================================
void ADSR_Generator::saveState (juce::ValueTree tree)
{
    // The three slopes are not written, and loading leaves them as they are.
    for (const auto index : { attackIndex, decayIndex, sustainIndex, releaseIndex })
        params[(size_t) index]->saveState (tree);
}

void ADSR_Generator::loadState (juce::ValueTree tree)
{
    for (const auto index : { attackIndex, decayIndex, sustainIndex, releaseIndex })
        params[(size_t) index]->loadState (tree);

    for (const auto index : { decayIndex, attackIndex, releaseIndex })
    {
        auto* value = params[(size_t) index]->getValueObject();
        const auto current = value->getCurrentRange();
        // A restored range may begin below 0.1 ms; its lower end is raised to keep stage times
        // above zero.
        if (current.start < 0.1f)
            value->setCurrentRange (0.1f, current.end);
    }

    for (const auto index : { attackIndex, decayIndex, releaseIndex })
    {
        auto* value = params[(size_t) index]->getValueObject();
        value->setRange (index == releaseIndex ? 1.0f : 0.1f, 6000.0f);
        // Clamped after the range is set, so the restored value is held to the limits now in
        // force.
        value->setValue (juce::jlimit (value->getCurrentRange().start, value->getCurrentRange().end, value->getValue()));
    }

    double ms = 0.0;
    if (timeFromParameter (decayIndex, ms))
        setDecayTime (ms);
}
