#include "ParameterValueObject.h"

#include "ParamClock.h"
#include "ParameterChangeSerial.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double smallestBeat = 1.0 / 256.0;

// The colour that controls fill icons with until a processor chooses its own.
const juce::Colour defaultIconColour { 0xff9aa4b0 };

double truncated (double x)
{
    return std::trunc (x);
}
} // namespace

double roundToPowerOfTwo (double x)
{
    if (x == 0.0 || ! std::isfinite (x))
        return 0.0;

    return std::pow (2.0, std::round (std::log (std::abs (x)) / std::log (2.0)));
}

double quantiseBeatValue (double x, int type)
{
    if (! std::isfinite (x))
        return 0.0;

    const double sign = x < 0.0 ? -1.0 : 1.0;
    double m = std::abs (x);

    if (m < smallestBeat)
        m = 0.0;

    double result = m;

    switch (type)
    {
        case 2:
        {
            auto q = roundToPowerOfTwo (m);
            if (m > 1.1 * q)
                q *= 2.0;
            result = 0.75 * q;
            break;
        }
        case 3:
            result = roundToPowerOfTwo (m);
            break;
        case 4:
        {
            auto q = roundToPowerOfTwo (m);
            if (m > 1.1 * q)
                q *= 2.0;
            result = 2.0 * q / 3.0;
            break;
        }
        case 5:
        {
            auto q = roundToPowerOfTwo (m);
            if (m >= 1.1 * q)
                q *= 2.0;

            if (m <= 0.52 * q)
                result = m;
            else if (m <= 0.68 * q)
                result = 2.0 * q / 3.0;
            else if (m <= 0.8 * q)
                result = 0.75 * q;
            else
                result = q;

            if (m > 1.0 && result < 1.0 && result > 0.0)
                result = 1.0 / result;
            break;
        }
        case 6:
        case 9:
            result = std::round (m);
            break;
        case 7:
        {
            const auto n = truncated (m);
            result = n - std::fmod (n, 2.0) + 2.0;
            break;
        }
        case 8:
            result = truncated (m) - std::fmod (truncated (m - 1.0), 2.0) + 1.0;
            break;
        case 10:
            // a magnitude of 0 has no reciprocal: it stays 0
            result = m > 1.0 ? std::round (m) : (m > 0.0 ? std::round (1.0 / m) : 0.0);
            break;
        case 11:
        {
            const auto n = truncated (m);
            result = n - std::fmod (n, 5.0) + 1.0;
            break;
        }
        default:
            break;
    }

    return sign * result;
}

double quantisePitchToScale (int baseKey, int mask, double x)
{
    const int classes = mask & 0xfff;

    if (mask <= 1 || classes == 0 || ! std::isfinite (x))
        return x;

    // lower the base key by whole octaves until it is not above x
    double base = baseKey;
    if (base > x)
        base -= 12.0 * std::ceil ((base - x) / 12.0);

    const double whole = truncated (x);
    const int j = (int) std::fmod (whole - base, 12.0);
    const double octave = whole - j;

    int lowest = -1;
    for (int k = 0; k < 12; ++k)
    {
        if ((classes & (1 << k)) == 0)
            continue;

        if (lowest < 0)
            lowest = k;

        if (k >= j)
            return octave + k;
    }

    return octave + 12.0 + lowest;
}

//==============================================================================
ParameterValueObject::ParameterValueObject()
{
    icon.setUsingNonZeroWinding (true);
    secondIcon.setUsingNonZeroWinding (true);
    fills[0] = juce::FillType (defaultIconColour);
    fills[1] = juce::FillType (juce::Colours::white);
    fills[2] = juce::FillType (defaultIconColour);
    fills[3] = juce::FillType (juce::Colours::white);
    snapshots.ensureStorageAllocated (snapshotCapacity);
}

ParameterValueObject::~ParameterValueObject()
{
    cancelPendingUpdate();
    masterReference.clear();
}

void ParameterValueObject::setValue (float v)
{
    if (! std::isfinite (v))
        return;

    if (std::abs (v) <= 1.0e-8f)
        v = 0.0f;

    if (v == getValue())
        return;

    value.store (v, std::memory_order_relaxed);
    ParameterChangeSerial::bump();
    stampChangeTime();
    callListeners();
}

void ParameterValueObject::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.add (l); // the list ignores duplicates
}

void ParameterValueObject::removeListener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.remove (l);
}

void ParameterValueObject::handleAsyncUpdate()
{
    callListeners();
}

void ParameterValueObject::callListeners()
{
    // The lock is recursive, so a listener may set the value or leave the list from its callback.
    const juce::ScopedTryLock tl (listenerLock);

    if (! tl.isLocked())
    {
        // The setter may be the audio thread, which never waits: the message thread notifies later.
        triggerAsyncUpdate();
        return;
    }

    listeners.call ([this] (Listener& l) { l.parameterValueObjectChanged (this); });
}

void ParameterValueObject::stampChangeTime()
{
    lastChangeTime.store (paramNowMs(), std::memory_order_relaxed);
}

//==============================================================================
void ParameterValueObject::setRange (float min, float max)
{
    auto& r = activeRanges();
    r.outerRange.start = min;
    r.outerRange.end = max;
    r.currentRange.start = min;
    r.currentRange.end = max;
}

void ParameterValueObject::setCurrentRange (float min, float max)
{
    auto& r = activeRanges();
    r.currentRange.start = min;
    r.currentRange.end = max;
}

void ParameterValueObject::setModeCurrentRange (RangeMode m, float min, float max)
{
    auto& r = ranges[juce::jlimit (0, 2, (int) m)];
    r.currentRange.start = min;
    r.currentRange.end = max;
}

void ParameterValueObject::resetCurrentRange()
{
    auto& r = activeRanges();
    r.currentRange = r.outerRange;
}

void ParameterValueObject::setSkew (float skew)
{
    if (std::isfinite (skew) && skew > 0.0f)
        activeRanges().outerRange.skew = skew;
}

void ParameterValueObject::setUnits (const juce::String& text)
{
    if (! units.setIfDifferent (text))
        return;

    // The plain record keeps the units of plain mode only, so that leaving beat or pitch mode brings
    // back the parameter's own units rather than "meas" or "semis".
    if (getMode() == Plain)
        ranges[Plain].units = text;
}

void ParameterValueObject::setQuantisedRange (int kind, juce::NormalisableRange<float> range, bool selectable)
{
    switch (kind)
    {
        case Pitch:
        {
            auto& r = ranges[Pitch];
            r.configured = true;
            r.units = "semis";
            r.outerRange = range;
            r.currentRange = range;
            r.baseKey = 0;
            r.baseKeySelectable = selectable;
            break;
        }
        case Beat:
        {
            auto& r = ranges[Beat];
            r.configured = true;
            r.units = "meas";
            r.outerRange = range;
            r.currentRange = range;
            break;
        }
        case Plain:
            ranges[Plain].outerRange = range;
            ranges[Plain].currentRange = range;
            break;
        default:
            break;
    }
}

void ParameterValueObject::setBeatQuantisation (int type)
{
    if (type == 6 || type == 9)
    {
        integerValues = true;
        return;
    }

    beatType = type;

    if (type != 0)
    {
        mode = Beat;
        ranges[Beat].configured = true;
        scaleMask = 1;
        ranges[Beat].units = "meas";
        setUnits ("meas");
    }
    else
    {
        mode = Plain;
        setUnits (ranges[Plain].units);
    }

    clampIntoCurrentRange();
}

void ParameterValueObject::setPitchQuantisation (int mask)
{
    scaleMask = mask;

    if (mask == 1)
    {
        mode = Plain;
        setUnits (ranges[Plain].units);
    }
    else
    {
        ranges[Pitch].configured = true;
        mode = Pitch;
        ranges[Pitch].units = "semis";
        setUnits ("semis");
        beatType = 0;
    }

    clampIntoCurrentRange();
}

void ParameterValueObject::clampIntoCurrentRange()
{
    const auto& c = activeRanges().currentRange;
    const auto top = juce::jmax (c.start, c.end);
    setValue (juce::jmin (juce::jmax (getValue(), c.start), top));
}

void ParameterValueObject::setBaseKey (int key)
{
    ranges[Pitch].baseKey = key;
}

float ParameterValueObject::quantise (float x) const
{
    if (const auto type = getBeatType(); type != 0)
        return (float) quantiseBeatValue (x, type);

    if (const auto mask = getScaleMask(); mask != 1)
        return (float) quantisePitchToScale (getBaseKey(), mask, x);

    return x;
}

int ParameterValueObject::defaultRecordIndex() const noexcept
{
    if (getBeatType() != 0)
        return Beat;

    return getScaleMask() == 1 ? Plain : Pitch;
}

void ParameterValueObject::setDefaultProportion (float x, bool isProportion)
{
    if (! isProportion)
    {
        const auto& outer = getOuterRange();
        const auto width = outer.end - outer.start;
        x = width != 0.0f ? (x - outer.start) / width : 0.0f;
    }

    ranges[defaultRecordIndex()].defaultProportion = x;
}

float ParameterValueObject::getDefaultProportion() const noexcept
{
    return ranges[defaultRecordIndex()].defaultProportion;
}

//==============================================================================
void ParameterValueObject::addSnapshot (float v, double key)
{
    {
        const juce::ScopedLock sl (snapshotLock);

        for (const auto& s : snapshots)
            if (s.key == key)
                return;

        // Inserted in key order into the storage reserved at construction: presses arrive on the
        // audio thread, where neither growing the list nor a sort's buffer may allocate. A full list
        // keeps the presses it holds.
        if (snapshots.size() < snapshotCapacity)
        {
            auto at = snapshots.size();
            while (at > 0 && snapshots.getReference (at - 1).key > key)
                --at;

            snapshots.insert (at, { v, key });
            numSnapshots.store (snapshots.size(), std::memory_order_release);
        }

        value.store (snapshots.isEmpty() ? v : snapshots.getLast().value, std::memory_order_relaxed);
    }

    ParameterChangeSerial::bump();

    stampChangeTime();
}

void ParameterValueObject::takeSnapshots (juce::Array<ValueSnapshot>& dest)
{
    const juce::ScopedLock sl (snapshotLock);
    dest.addArray (snapshots);
    snapshots.clearQuick();
    numSnapshots.store (0, std::memory_order_release);
}

void ParameterValueObject::clearEventQueue()
{
    const juce::ScopedLock sl (snapshotLock);
    snapshots.clearQuick();
    numSnapshots.store (0, std::memory_order_release);
}

int ParameterValueObject::getNumSnapshots() const
{
    return numSnapshots.load (std::memory_order_acquire);
}

//==============================================================================
void ParameterValueObject::setIconIds (int first, int second) noexcept
{
    iconId = first;
    secondIconId = second;
}

void ParameterValueObject::setIcons (const juce::Path& first, const juce::Path& second)
{
    icon = first;
    secondIcon = second;
}

juce::FillType ParameterValueObject::getFill (int index) const
{
    return juce::isPositiveAndBelow (index, 4) ? fills[index] : juce::FillType();
}

void ParameterValueObject::setFill (int index, const juce::FillType& fill)
{
    if (juce::isPositiveAndBelow (index, 4))
        fills[index] = fill;
}
