#pragma once

#include <juce_core/juce_core.h>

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
        }
        // the old text is released here, outside the lock
    }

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

    JUCE_DECLARE_NON_COPYABLE (AtomicText)
};
