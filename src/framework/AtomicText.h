#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// A text that one thread may replace while others read it. Readers get either the old or the new
// text, never a torn one; the critical section is a spin lock held only for a reference-count swap,
// so reading from the audio thread neither allocates nor waits on a long-held lock.
class AtomicText
{
public:
    AtomicText() = default;
    explicit AtomicText (const juce::String& initial) : text (initial) {}

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return text;
    }

    void set (const juce::String& newText)
    {
        juce::String old (newText);
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            text.swapWith (old);
            serial.store (nextSerial(), std::memory_order_release);
        }
        // the old text is released here, outside the lock
    }

    // A number no other text or set has had (until 2^32 sets wrap it), taken anew on every set before the
    // lock is let go: a reader that keeps what it made of the text reads the serial first, then the text,
    // and reads the text again only once the serial moves. Being unique, it also tells a text apart from
    // one that a later object holds at the same address.
    juce::uint32 getSerial() const noexcept { return serial.load (std::memory_order_acquire); }

    // Replaces the text only when it differs; answers whether it did.
    bool setIfDifferent (const juce::String& newText)
    {
        if (get() == newText)
            return false;

        set (newText);
        return true;
    }

private:
    mutable juce::SpinLock lock;
    juce::String text;

    // never 0, which a reader may keep for "not read yet"
    static juce::uint32 nextSerial() noexcept
    {
        const auto s = serials.fetch_add (1, std::memory_order_relaxed) + 1;
        return s != 0 ? s : nextSerial();
    }

    inline static std::atomic<juce::uint32> serials { 0 };
    std::atomic<juce::uint32> serial { nextSerial() };

    JUCE_DECLARE_NON_COPYABLE (AtomicText)
};
