#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

#include "AtomicText.h"

// Beat quantisation of a value in measures; works on the magnitude and keeps the sign.
double quantiseBeatValue (double x, int type);

// 0 for 0, else the nearest power of two (by rounding the base-2 logarithm, halves away from zero).
double roundToPowerOfTwo (double x);

// Moves x up to the next pitch class allowed by the 12-bit mask counted from baseKey; masks of 1 or
// less leave x as it is.
double quantisePitchToScale (int baseKey, int mask, double x);

//==============================================================================
// The value of one parameter in display units, with its ranges per range mode, quantisation, units,
// default and listeners. Linked parameters share one instance, so a change through any of them is
// seen by all.
class ParameterValueObject : public juce::ReferenceCountedObject, public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    enum RangeMode
    {
        Plain = 0,
        Beat = 1,
        Pitch = 2
    };

    struct ModeRanges
    {
        bool configured = false;
        juce::NormalisableRange<float> outerRange { 0.0f, 1.0f };
        juce::NormalisableRange<float> currentRange { 0.0f, 1.0f };
        int baseKey = 0;
        bool baseKeySelectable = false;
        juce::String units;
        float defaultProportion = 0.0f;
    };

    struct ValueSnapshot
    {
        float value = 0.0f;
        double key = 0.0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterValueObjectChanged (ParameterValueObject*) = 0;
    };

    // What a setter tells the listeners of its change: a tag of its own (0 for none) and the listener,
    // if any, that reports the change itself. It travels with the call rather than in a thread_local:
    // in a plug-in loaded at run time a thread's first touch of one may allocate, and that thread may be
    // the host's audio thread.
    struct Change
    {
        int tag = 0;
        const Listener* reportedBy = nullptr;
    };

    // A drawing object of the controls that the value object keeps alive for them.
    class DisplayObject
    {
    public:
        virtual ~DisplayObject() = default;
    };

    ParameterValueObject();
    ~ParameterValueObject() override;

    // False for a range that maps through functions of its own, which ignore its skew (and for an
    // empty range).
    static bool mapsByItsNumbers (const juce::NormalisableRange<float>&);

    //==============================================================================
    // Stores v (0 when within 1e-8) and calls the listeners synchronously on this thread; an equal or
    // non-finite value changes nothing. While another thread is notifying or changing the listeners,
    // this one does not wait: they hear of the change from the message thread instead.
    void setValue (float v);
    // The same, with what the listeners hear of the change. A set without one, made inside a listener's
    // callback, passes on the change being heard.
    void setValue (float v, Change change);
    // Inside a listener's callback only: the change it hears of. Listeners the setter could not notify
    // hear of it later from the message thread, as an empty change.
    Change getChangeBeingHeard() const noexcept { return changeBeingHeard; }
    float getValue() const noexcept { return value.load (std::memory_order_acquire); }

    // Any thread; waits for a notification running on another thread, so once removeListener
    // returns, the listener is not being called and will not be.
    void addListener (Listener*);
    void removeListener (Listener*);

    void handleAsyncUpdate() override;

    //==============================================================================
    // Ranges may change on the message thread or a loader while the audio thread maps values through
    // them: each range is read whole, by value, and a writer never waits for a reader.
    // Sets both the outer and the current range of the active mode; the value is not touched.
    void setRange (float min, float max);
    void setCurrentRange (float min, float max);
    void resetCurrentRange();
    // The current range of one mode, active or not.
    void setModeCurrentRange (RangeMode m, float min, float max);
    juce::NormalisableRange<float> getOuterRange() const noexcept;
    juce::NormalisableRange<float> getCurrentRange() const noexcept;
    // The active outer range as a lasting object, for callers that need a reference (the host's
    // parameter interface). It is replaced, never edited, when the range changes.
    const juce::NormalisableRange<float>& getOuterRangeObject() const noexcept { return *publishedOuter.load (std::memory_order_acquire); }
    // Skew of the active mode's outer range.
    void setSkew (float skew);
    void setSymmetricSkew (bool symmetric);

    // A copy of the ranges record of one mode (not necessarily the active one).
    ModeRanges getModeRanges (RangeMode m) const;

    void setUnits (const juce::String& text);
    juce::String getUnits() const { return units.get(); }
    // Moves whenever the units are set (see AtomicText::getSerial).
    juce::uint32 getUnitsSerial() const noexcept { return units.getSerial(); }

    // Kind 0 plain, 1 beat, 2 pitch: gives that mode its outer and current range; other kinds do nothing.
    void setQuantisedRange (int kind, juce::NormalisableRange<float> range, bool baseKeySelectable);

    void setBeatQuantisation (int type);
    void setPitchQuantisation (int mask);
    void setBaseKey (int key);
    int getBaseKey() const noexcept;

    int getBeatType() const noexcept { return beatType.load (std::memory_order_relaxed); }
    int getScaleMask() const noexcept { return scaleMask.load (std::memory_order_relaxed); }
    bool hasIntegerValues() const noexcept { return integerValues.load (std::memory_order_relaxed); }
    void setIntegerValues (bool shouldBeWhole) noexcept { integerValues = shouldBeWhole; }

    float quantise (float x) const;

    // With isProportion false, x is in display units of the active outer range.
    void setDefaultProportion (float x, bool isProportion);
    float getDefaultProportion() const noexcept;

    RangeMode getMode() const noexcept { return (RangeMode) mode.load (std::memory_order_relaxed); }
    bool isBeatMode() const noexcept { return getMode() == Beat; }
    bool isPitchMode() const noexcept { return getMode() == Pitch; }

    //==============================================================================
    // Records a value keyed by an event position; the first value for a key wins and the value becomes
    // that of the largest key. Listeners are not called.
    void addSnapshot (float value, double key);
    // Moves every snapshot into dest (sorted by key) and empties the list, keeping its storage. The audio
    // thread calls it, so it never waits: while another thread holds the list it answers false and leaves it.
    bool takeSnapshots (juce::Array<ValueSnapshot>& dest);
    // Empties the snapshot list under its lock.
    void clearEventQueue();
    // Without the lock: the audio thread looks every block, and a press being added shows the next.
    int getNumSnapshots() const;
    const juce::CriticalSection& getSnapshotLock() const noexcept { return snapshotLock; }

    bool isRecordingSnapshots() const noexcept { return recordSnapshots.load (std::memory_order_relaxed); }
    void setRecordSnapshots (bool shouldRecord) noexcept { recordSnapshots = shouldRecord; }

    juce::uint32 getLastChangeTime() const noexcept { return lastChangeTime.load (std::memory_order_relaxed); }

    // A change gesture runs on one of the linked parameters.
    juce::Value& getGestureValue() noexcept { return gestureValue; }
    // Controls bound to the value are enabled only while this (or the gesture flag) is true. Any
    // thread may set it: the flag changes at once, the Value the controls bind to on the message
    // thread (at once when set there).
    void setHeld (bool shouldBeHeld);
    bool isHeld() const noexcept { return held.load(); }
    juce::Value& getHeldValue() noexcept { return heldValue; }

    //==============================================================================
    // ARGB colour in which controls draw the parameter; -1 is opaque white.
    int getDisplayStyle() const noexcept { return displayStyle.load(); }
    void setDisplayStyle (int argb) noexcept { displayStyle = argb; }

    // The icons of the off and on states: ids of the style sheet's set (ThemeIds::Icon) that the screens
    // resolve when they paint, or paths of the processor's own, which take precedence.
    int getIconId() const noexcept { return iconId.load(); }
    int getSecondIconId() const noexcept { return secondIconId.load(); }
    void setIconIds (int first, int second) noexcept;
    juce::Path getIcon() const { return icon; }
    juce::Path getSecondIcon() const { return secondIcon; }
    void setIcons (const juce::Path& first, const juce::Path& second);
    juce::FillType getFill (int index) const;
    void setFill (int index, const juce::FillType& fill);

    DisplayObject* getDisplayObject() const noexcept { return displayObject.get(); }
    void setDisplayObject (std::unique_ptr<DisplayObject> object) { displayObject = std::move (object); }

private:
    struct AtomicRange
    {
        std::atomic<float> start { 0.0f }, end { 1.0f }, interval { 0.0f }, skew { 1.0f };
        std::atomic<bool> symmetricSkew { false };
        // The range's own mapping functions, where it has them: an object the value object keeps.
        std::atomic<const juce::NormalisableRange<float>*> mapping { nullptr };

        void store (const juce::NormalisableRange<float>& numbers, const juce::NormalisableRange<float>* mappingObject) noexcept;
        void storeEnds (float min, float max) noexcept;
        juce::NormalisableRange<float> load() const noexcept;
    };

    struct ModeStore
    {
        std::atomic<bool> configured { false };
        AtomicRange outer, current;
        std::atomic<int> baseKey { 0 };
        std::atomic<bool> baseKeySelectable { false };
        std::atomic<float> defaultProportion { 0.0f };
    };

    // Two banks of the same ranges behind a sequence count. Writers (serialised by a spin lock held
    // for a few stores) change one bank while readers use the other; a reader copies the bank the
    // sequence names and retries if the sequence moved meanwhile. Neither side ever waits for the other.
    template <typename Fn>
    void writeRanges (Fn&& change);
    template <typename Fn>
    auto readRanges (Fn&& read) const;
    void publishOuterRange();
    // Kept for the object's life; nullptr for a range that maps by its numbers alone.
    const juce::NormalisableRange<float>* keepMapping (const juce::NormalisableRange<float>&);

    // The record that holds the default: beat while a beat type is set, plain while pitch is off.
    int defaultRecordIndex() const noexcept;
    void clampIntoCurrentRange();
    void storeValue (float v, const Change* change);
    // With change null, the listeners hear the change being heard already (none outside a callback).
    void callListeners (const Change* change);
    void stampChangeTime();

    juce::Path icon, secondIcon;
    std::atomic<int> iconId { -1 }, secondIconId { -1 };
    juce::FillType fills[4];
    std::atomic<int> displayStyle { -1 }; // set by loads on the worker, read by screens
    std::unique_ptr<DisplayObject> displayObject;

    std::atomic<int> beatType { 0 };
    std::atomic<int> scaleMask { 1 };
    std::atomic<bool> integerValues { false };

    // indexed by RangeMode
    ModeStore banks[2][3];
    AtomicText modeUnits[3];
    std::atomic<int> mode { Plain };
    std::atomic<juce::uint32> rangeSequence { 0 };
    juce::SpinLock rangeWriteLock;

    // Every distinct outer range handed out by reference stays alive with the object.
    juce::CriticalSection publishLock;
    juce::OwnedArray<juce::NormalisableRange<float>> outerRangeObjects, mappings;
    juce::Array<const juce::NormalisableRange<float>*> outerRangeMappings;
    std::atomic<const juce::NormalisableRange<float>*> publishedOuter { nullptr };

    // Setters on the audio thread and the message thread notify the same list; the lock keeps their
    // iterations apart and away from registration.
    juce::CriticalSection listenerLock;
    juce::ListenerList<Listener> listeners;
    // Only the thread that holds listenerLock touches it.
    Change changeBeingHeard;
    // On one cache line: a rendering thread that reads the value reads its change time or the units' serial with it.
    alignas (64) AtomicText units;
    std::atomic<float> value { 0.0f };
    std::atomic<juce::uint32> lastChangeTime { 0 };
    static_assert (sizeof (AtomicText) + sizeof (std::atomic<float>) + sizeof (std::atomic<juce::uint32>) <= 64);
    std::atomic<bool> recordSnapshots { false };
    juce::Value gestureValue { juce::var (false) };
    juce::Value heldValue { juce::var (true) };
    std::atomic<bool> held { true }, heldPending { false }, listenersPending { false };

    juce::CriticalSection snapshotLock;
    static constexpr int snapshotCapacity = 16;
    juce::Array<ValueSnapshot> snapshots;
    std::atomic<int> numSnapshots { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterValueObject)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueObject)
};
