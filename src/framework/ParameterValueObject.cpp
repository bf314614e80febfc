/*
 * Holds one parameter value shared between threads, with its ranges for plain, beat and pitch
 * mode, its listeners and a queue of keyed snapshots. Both setValue forms go through storeValue,
 * which stamps the time, stores, bumps the serial and calls the listeners, or leaves that call to
 * the message thread when the list is locked. Ranges live in two banks, so that readRanges can use
 * one while writeRanges changes the other. Each range write ends by publishing the active outer
 * range as an object, and a change of quantisation mode then clamps the value into the new current
 * range.
 */
#include "ParameterValueObject.h"

#include "ParamClock.h"
#include "ParameterChangeSerial.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// Rounds on the logarithmic scale and drops the sign: 2.8 has log2 1.49 and gives 2, while 3 has
// 1.58 and gives 4. Zero and non-finite input give 0, since their logarithm is of no use.
double roundToPowerOfTwo (double x)
{
    if (x == 0.0 || ! std::isfinite (x))
        return 0.0;

    return std::pow (2.0, std::round (std::log (std::abs (x)) / std::log (2.0)));
}

// Rounds the magnitude to the grid chosen by type and puts the sign back at the end. A type
// without a case returns x, except that magnitudes below 1/256 become 0.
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
            // Doubling q when m is more than 10 % above it leaves m between 0.55 and 1.1 times q.
            // For 0.7, q goes from 0.5 to 1 and the result is 0.75.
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
            // The same choice of q, with two thirds of it as the result: 0.3 finds 0.25, doubles
            // it to 0.5 and gives 0.333.
            auto q = roundToPowerOfTwo (m);
            if (m > 1.1 * q)
                q *= 2.0;
            result = 2.0 * q / 3.0;
            break;
        }
        case 5:
        {
            // Chooses the nearest of 2/3, 3/4 and the whole of q by thresholds. With q = 1, 0.6
            // gives 0.667, 0.75 stays and 0.9 gives 1. A magnitude of 0 has q = 0 and takes the
            // first branch, so it stays 0.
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
            // Steps of five that begin at 1: 0 to 4 give 1, and 5 to 9 give 6.
            const auto n = truncated (m);
            result = n - std::fmod (n, 5.0) + 1.0;
            break;
        }
        default:
            break;
    }

    return sign * result;
}

// Moves x to the first permitted note at or above its whole part. Bit k of the mask permits the
// note k semitones above the base key, in every octave.
double quantisePitchToScale (int baseKey, int mask, double x)
{
    const int classes = mask & 0xfff;

    // A mask of 1 means no scale, as in quantise. A mask without any of the twelve note bits
    // returns x too, since the search below would find no note.
    if (mask <= 1 || classes == 0 || ! std::isfinite (x))
        return x;

    // lower the base key by whole octaves until it is not above x
    double base = baseKey;
    // For base key 60 and x = 50.5, one octave is taken off and base becomes 48. This keeps the
    // remainder below from going negative for such an x.
    if (base > x)
        base -= 12.0 * std::ceil ((base - x) / 12.0);

    const double whole = truncated (x);
    // j is the distance in semitones above the nearest base note below, and octave is that base
    // note. With base key 0, x = 62.7 gives whole 62, j = 2 and octave 60.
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

    // No permitted note is left in this octave, so the lowest one of the next is taken. With notes
    // 0, 4 and 7 on base key 0, 62 goes to 64 but 69 goes to 72.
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
    // Gives publishedOuter an object from the start, before any range has been set.
    publishOuterRange();
}

ParameterValueObject::~ParameterValueObject()
{
    // A notification still waiting on the message thread must not run on a destroyed object.
    cancelPendingUpdate();
    masterReference.clear();
}

void ParameterValueObject::setValue (float v) { storeValue (v, nullptr); }

void ParameterValueObject::setValue (float v, Change change) { storeValue (v, &change); }

void ParameterValueObject::storeValue (float v, const Change* change)
{
    // NaN never equals the stored value, so it would pass the equality test below on each call and
    // reach the listeners.
    if (! std::isfinite (v))
        return;

    if (std::abs (v) <= 1.0e-8f)
        v = 0.0f;

    // An unchanged value leaves the time and the serial alone and calls no listener.
    if (v == getValue())
        return;

    // The time goes first: a reader that sees the new value must not pair it with the previous change's time,
    // or a fresh press on Launch reads as one held for seconds.
    stampChangeTime();
    value.store (v, std::memory_order_release);
    ParameterChangeSerial::bump();
    callListeners (change);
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
    // The flag is cleared before held is read. A setHeld that lands in between raises it again and
    // triggers another update, so the last state is not lost.
    if (heldPending.exchange (false))
        heldValue = held.load();

    // The setter's Change is gone by now, so listeners are called without one. If the list is
    // locked again, callListeners raises the flag and triggers another try.
    if (listenersPending.exchange (false))
        callListeners (nullptr);
}

void ParameterValueObject::setHeld (bool shouldBeHeld)
{
    held = shouldBeHeld;

    // A Value is the message thread's alone: its controls listen to it there.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        heldValue = shouldBeHeld;
        return;
    }

    // Raised before the trigger, or the update could run first and find nothing to do.
    heldPending = true;
    triggerAsyncUpdate();
}

void ParameterValueObject::callListeners (const Change* change)
{
    // The lock is recursive, so a listener may set the value or leave the list from its callback.
    const juce::ScopedTryLock tl (listenerLock);

    if (! tl.isLocked())
    {
        // The setter may be the audio thread, which never waits: the message thread notifies later.
        listenersPending = true;
        triggerAsyncUpdate();
        return;
    }

    // A listener may set the value and come back in here, so the outer Change is kept and restored
    // after the nested call.
    const auto outer = changeBeingHeard;
    if (change != nullptr)
        changeBeingHeard = *change;

    listeners.call ([this] (Listener& l) { l.parameterValueObjectChanged (this); });
    changeBeingHeard = outer;
}

void ParameterValueObject::stampChangeTime()
{
    // Relaxed is enough, because both callers follow with a release store to value, which makes
    // this time visible to a reader that acquires the value.
    lastChangeTime.store (paramNowMs(), std::memory_order_relaxed);
}

//==============================================================================
void ParameterValueObject::AtomicRange::store (const juce::NormalisableRange<float>& r, const juce::NormalisableRange<float>* mappingObject) noexcept
{
    // Relaxed stores suffice here, since the sequence and fences in writeRanges order them for
    // readers.
    storeEnds (r.start, r.end);
    interval.store (r.interval, std::memory_order_relaxed);
    skew.store (r.skew, std::memory_order_relaxed);
    symmetricSkew.store (r.symmetricSkew, std::memory_order_relaxed);
    mapping.store (mappingObject, std::memory_order_relaxed);
}

void ParameterValueObject::AtomicRange::storeEnds (float min, float max) noexcept
{
    start.store (min, std::memory_order_relaxed);
    end.store (max, std::memory_order_relaxed);
}

juce::NormalisableRange<float> ParameterValueObject::AtomicRange::load() const noexcept
{
    // Built field by field: the constructor's checks would reject a range another thread is
    // halfway through writing, which the sequence then discards. Copying the mapping's functions
    // (captureless lambdas) allocates nothing.
    const auto* m = mapping.load (std::memory_order_relaxed);
    auto r = m != nullptr ? *m : juce::NormalisableRange<float>();
    r.start = start.load (std::memory_order_relaxed);
    r.end = end.load (std::memory_order_relaxed);
    r.interval = interval.load (std::memory_order_relaxed);
    r.skew = skew.load (std::memory_order_relaxed);
    r.symmetricSkew = symmetricSkew.load (std::memory_order_relaxed);
    return r;
}

bool ParameterValueObject::mapsByItsNumbers (const juce::NormalisableRange<float>& r)
{
    // A range that maps by its numbers answers a change of skew; one with functions of its own does not.
    auto probe = r;
    // The probe needs a skew that differs from the range's own, so 3 stands in when that is
    // already 2. For 0..1 with skew 1, proportion 0.25 gives 0.25 and the probe gives 0.5, so the
    // range maps by its numbers.
    probe.skew = r.skew == 2.0f ? 3.0f : 2.0f;
    // An empty or reversed range answers false before any conversion is tried, and so is kept as a
    // mapping of its own.
    return r.end > r.start && probe.convertFrom0to1 (0.25f) != r.convertFrom0to1 (0.25f);
}

const juce::NormalisableRange<float>* ParameterValueObject::keepMapping (const juce::NormalisableRange<float>& r)
{
    if (mapsByItsNumbers (r))
        return nullptr;

    const juce::ScopedLock sl (publishLock);
    // The banks hold only a raw pointer to this copy, so it has to stay alive and in place for as
    // long as a bank or a reader may use it.
    return mappings.add (new juce::NormalisableRange<float> (r));
}

template <typename Fn>
void ParameterValueObject::writeRanges (Fn&& change)
{
    {
        const juce::SpinLock::ScopedLockType sl (rangeWriteLock);
        // change runs twice, once for each bank, so it must give the same result both times. With
        // s = 4, the value 5 sends readers to bank 1 while bank 0 changes, then 6 sends them to
        // bank 0 while bank 1 follows.
        const auto s = rangeSequence.load (std::memory_order_relaxed);

        // Readers follow the sequence to the bank not being written: first the other one, then,
        // once this one holds the change, this one while the other catches up.
        rangeSequence.store (s + 1, std::memory_order_relaxed);
        // Keeps the bank's new numbers from becoming visible ahead of the sequence that steers
        // readers away from it.
        std::atomic_thread_fence (std::memory_order_release);
        change (banks[s & 1u]);
        rangeSequence.store (s + 2, std::memory_order_release);
        std::atomic_thread_fence (std::memory_order_release);
        change (banks[(s + 1) & 1u]);
    }

    // Called after the spin lock is released, because publishing can allocate and wait for
    // publishLock.
    publishOuterRange();
}

template <typename Fn>
auto ParameterValueObject::readRanges (Fn&& read) const
{
    // A writer stopped halfway leaves the sequence still, and the bank it points to untouched, so a
    // reader retries only while writes keep landing.
    decltype (read (banks[0])) result {};

    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // The low bit picks the bank, and an unchanged sequence afterwards shows that no write
        // moved on during the read. After 1000 failed attempts the last result is returned as it
        // is, so a reader cannot loop forever.
        const auto before = rangeSequence.load (std::memory_order_acquire);
        result = read (banks[before & 1u]);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (rangeSequence.load (std::memory_order_relaxed) == before)
            break;
    }

    return result;
}

void ParameterValueObject::publishOuterRange()
{
    // The mapping pointer is read together with the range, because the functions inside a
    // NormalisableRange cannot be compared and the pointer tells them apart.
    const auto active = readRanges ([this] (const ModeStore* store) {
        const auto& r = store[getMode()].outer;
        return std::make_pair (r.load(), r.mapping.load (std::memory_order_relaxed));
    });
    const auto& outer = active.first;
    const auto* mapping = active.second;

    const auto same = [&] (int index) {
        const auto& r = *outerRangeObjects.getUnchecked (index);
        return outerRangeMappings.getUnchecked (index) == mapping && r.start == outer.start && r.end == outer.end
               && r.interval == outer.interval && r.skew == outer.skew && r.symmetricSkew == outer.symmetricSkew;
    };

    // Guards both arrays, which must grow in step: entry i of one describes entry i of the other.
    const juce::ScopedLock sl (publishLock);

    // A mode switched back and forth reuses the object it had, so the list holds each range once.
    for (int i = outerRangeObjects.size(); --i >= 0;)
    {
        if (same (i))
        {
            publishedOuter.store (outerRangeObjects.getUnchecked (i), std::memory_order_release);
            return;
        }
    }

    outerRangeMappings.add (mapping);
    // The object is complete before the release store makes it visible. Older objects stay in the
    // list, so a pointer handed out earlier remains valid.
    publishedOuter.store (outerRangeObjects.add (new juce::NormalisableRange<float> (outer)), std::memory_order_release);
}

juce::NormalisableRange<float> ParameterValueObject::getOuterRange() const noexcept
{
    // The mode is asked for inside the read, so each retry uses the mode of that moment.
    return readRanges ([this] (const ModeStore* store) { return store[getMode()].outer.load(); });
}

juce::NormalisableRange<float> ParameterValueObject::getCurrentRange() const noexcept
{
    return readRanges ([this] (const ModeStore* store) { return store[getMode()].current.load(); });
}

int ParameterValueObject::getBaseKey() const noexcept
{
    return readRanges ([] (const ModeStore* store) { return store[Pitch].baseKey.load (std::memory_order_relaxed); });
}

ParameterValueObject::ModeRanges ParameterValueObject::getModeRanges (RangeMode m) const
{
    const auto index = juce::jlimit (0, 2, (int) m);
    auto r = readRanges ([this, index] (const ModeStore* store) {
        const auto& s = store[index];
        ModeRanges copy;
        copy.configured = s.configured.load (std::memory_order_relaxed);
        copy.outerRange = s.outer.load();
        copy.currentRange = s.current.load();
        copy.baseKey = s.baseKey.load (std::memory_order_relaxed);
        copy.baseKeySelectable = s.baseKeySelectable.load (std::memory_order_relaxed);
        copy.defaultProportion = s.defaultProportion.load (std::memory_order_relaxed);
        return copy;
    });
    // The units are kept outside the banks, so they are not part of the consistent read above.
    r.units = modeUnits[index].get();
    return r;
}

void ParameterValueObject::setRange (float min, float max)
{
    writeRanges ([&] (ModeStore* store) {
        // Only the active mode's ends change. Its interval, skew and mapping stay, as do the
        // ranges of the other modes.
        auto& s = store[getMode()];
        s.outer.storeEnds (min, max);
        s.current.storeEnds (min, max);
    });
}

void ParameterValueObject::setCurrentRange (float min, float max)
{
    setModeCurrentRange (getMode(), min, max);
}

void ParameterValueObject::setModeCurrentRange (RangeMode m, float min, float max)
{
    // Narrows the working range without moving the value, which may then lie outside it until
    // something clamps it.
    writeRanges ([&] (ModeStore* store) {
        store[juce::jlimit (0, 2, (int) m)].current.storeEnds (min, max);
    });
}

void ParameterValueObject::resetCurrentRange()
{
    writeRanges ([&] (ModeStore* store) {
        auto& s = store[getMode()];
        // Copies the whole outer range with its mapping, so a skew given to setSkew reaches the
        // current range here.
        s.current.store (s.outer.load(), s.outer.mapping.load (std::memory_order_relaxed));
    });
}

void ParameterValueObject::setSkew (float skew)
{
    // A skew of 0 or below would break the mapping, which divides by it, so such a call changes
    // nothing.
    if (std::isfinite (skew) && skew > 0.0f)
        writeRanges ([&] (ModeStore* store) { store[getMode()].outer.skew.store (skew, std::memory_order_relaxed); });
}

void ParameterValueObject::setSymmetricSkew (bool symmetric)
{
    writeRanges ([&] (ModeStore* store) { store[getMode()].outer.symmetricSkew.store (symmetric, std::memory_order_relaxed); });
}

void ParameterValueObject::setUnits (const juce::String& text)
{
    if (! units.setIfDifferent (text))
        return;

    // The plain record keeps the units of plain mode only, so that leaving beat or pitch mode brings
    // back the parameter's own units rather than "meas" or "semis".
    if (getMode() == Plain)
        modeUnits[Plain].set (text);
}

void ParameterValueObject::setQuantisedRange (int kind, juce::NormalisableRange<float> range, bool selectable)
{
    // kind indexes the records and the units below, so anything else has to stop here.
    if (kind < Plain || kind > Pitch)
        return;

    if (kind == Pitch)
        modeUnits[Pitch].set ("semis");
    else if (kind == Beat)
        modeUnits[Beat].set ("meas");

    // Done before the write, since it may allocate, and since inside change it would run twice and
    // keep two copies.
    const auto* mapping = keepMapping (range);

    writeRanges ([&] (ModeStore* store) {
        auto& s = store[kind];
        s.outer.store (range, mapping);
        s.current.store (range, mapping);

        if (kind == Pitch)
        {
            s.baseKey.store (0, std::memory_order_relaxed);
            s.baseKeySelectable.store (selectable, std::memory_order_relaxed);
        }

        // This configures the range without switching to it. The mode changes only in the two
        // quantisation setters.
        if (kind != Plain)
            s.configured.store (true, std::memory_order_relaxed);
    });
}

void ParameterValueObject::setBeatQuantisation (int type)
{
    // Whole-number types only set a flag and leave the mode, the range and the units alone.
    if (type == 6 || type == 9)
    {
        integerValues = true;
        return;
    }

    beatType = type;

    if (type != 0)
    {
        modeUnits[Beat].set ("meas");
        writeRanges ([&] (ModeStore* store) {
            // The mode changes inside the write, so the publishing that ends writeRanges already
            // picks the beat range.
            mode = Beat;
            store[Beat].configured.store (true, std::memory_order_relaxed);
        });
        // Turns the pitch scale off, as setPitchQuantisation clears the beat type when it turns a
        // scale on.
        scaleMask = 1;
        setUnits ("meas");
    }
    else
    {
        writeRanges ([&] (ModeStore* store) { mode = Plain; });
        setUnits (modeUnits[Plain].get());
    }

    // The value still has the size it had in the old mode: 10 in a beat range of 1/64..4 becomes
    // 4.
    clampIntoCurrentRange();
}

void ParameterValueObject::setPitchQuantisation (int mask)
{
    scaleMask = mask;

    if (mask == 1)
    {
        writeRanges ([&] (ModeStore* store) { mode = Plain; });
        setUnits (modeUnits[Plain].get());
    }
    else
    {
        modeUnits[Pitch].set ("semis");
        writeRanges ([&] (ModeStore* store) {
            // Marked as configured before the mode switches. The write has to enclose the switch
            // for the same reason as in beat mode.
            store[Pitch].configured.store (true, std::memory_order_relaxed);
            mode = Pitch;
        });
        setUnits ("semis");
        beatType = 0;
    }

    clampIntoCurrentRange();
}

void ParameterValueObject::clampIntoCurrentRange()
{
    const auto c = getCurrentRange();
    // If the end lies below the start, the top becomes the start and the value lands there.
    const auto top = juce::jmax (c.start, c.end);
    setValue (juce::jmin (juce::jmax (getValue(), c.start), top));
}

void ParameterValueObject::setBaseKey (int key)
{
    writeRanges ([&] (ModeStore* store) { store[Pitch].baseKey.store (key, std::memory_order_relaxed); });
}

float ParameterValueObject::quantise (float x) const
{
    // Beat quantisation comes first and the scale is used only without it. The result is returned
    // and the stored value stays.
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
        const auto outer = getOuterRange();
        const auto width = outer.end - outer.start;
        // The proportion is linear and ignores the skew: 0 in -180..180 gives 0.5. A range without
        // width gives 0 instead of a division by zero.
        x = width != 0.0f ? (x - outer.start) / width : 0.0f;
    }

    writeRanges ([&] (ModeStore* store) { store[defaultRecordIndex()].defaultProportion.store (x, std::memory_order_relaxed); });
}

float ParameterValueObject::getDefaultProportion() const noexcept
{
    return readRanges ([this] (const ModeStore* store) { return store[defaultRecordIndex()].defaultProportion.load (std::memory_order_relaxed); });
}

//==============================================================================
void ParameterValueObject::addSnapshot (float v, double key)
{
    {
        const juce::ScopedLock sl (snapshotLock);

        // A second press with the same key is dropped whole: value, time and serial stay as they
        // were.
        for (const auto& s : snapshots)
            if (s.key == key)
                return;

        // Inserted in key order into the storage reserved at construction: presses arrive on the
        // audio thread, where neither growing the list nor a sort's buffer may allocate. A full list
        // keeps the presses it holds.
        if (snapshots.size() < snapshotCapacity)
        {
            // Walks back past larger keys: with keys 1 and 3 in the list, key 2 goes in at
            // position 1.
            auto at = snapshots.size();
            while (at > 0 && snapshots.getReference (at - 1).key > key)
                --at;

            snapshots.insert (at, { v, key });
            numSnapshots.store (snapshots.size(), std::memory_order_release);
        }

        stampChangeTime(); // before the value, as in setValue
        // The value follows the largest key, not the latest arrival, so a late press with key 2
        // leaves the value at that of key 3. Listeners are not called on this path.
        value.store (snapshots.isEmpty() ? v : snapshots.getLast().value, std::memory_order_release);
    }

    ParameterChangeSerial::bump();
}

bool ParameterValueObject::takeSnapshots (juce::Array<ValueSnapshot>& dest)
{
    // A caller that finds the lock taken gets false with dest unchanged, and the snapshots wait
    // for the next call.
    const juce::ScopedTryLock sl (snapshotLock);

    if (! sl.isLocked())
        return false;

    // Appends, so whatever dest held before stays in front.
    dest.addArray (snapshots);
    // clearQuick keeps the reserved storage, which addSnapshot depends on to insert without
    // allocating.
    snapshots.clearQuick();
    numSnapshots.store (0, std::memory_order_release);
    return true;
}

void ParameterValueObject::clearEventQueue()
{
    const juce::ScopedLock sl (snapshotLock);
    // Drops the waiting snapshots but keeps the value that the last of them set.
    snapshots.clearQuick();
    numSnapshots.store (0, std::memory_order_release);
}

int ParameterValueObject::getNumSnapshots() const
{
    // Reads the count without the lock, so it can already be out of date when the caller uses it.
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
    // An index outside 0..3 gets a default fill here and is ignored by setFill.
    return juce::isPositiveAndBelow (index, 4) ? fills[index] : juce::FillType();
}

void ParameterValueObject::setFill (int index, const juce::FillType& fill)
{
    if (juce::isPositiveAndBelow (index, 4))
        fills[index] = fill;
}
