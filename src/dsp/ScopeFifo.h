#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A lock-free ring of floats from one audio-thread producer to one reader (an editor's paint or
// timer). The writer never blocks and never overwrites unread values: what does not fit is
// dropped. One slot always stays free, so at most size - 1 values are pending.
// Sizing rebuilds the ring: owners do it only in constructors or prepare, never while in use.
class ScopeFifo
{
public:
    ScopeFifo();

    // Empties the FIFO and gives it n zeroed slots.
    void setSize (int n);
    int getSize() const noexcept { return fifo.getTotalSize(); }
    int getNumPending() const noexcept { return fifo.getNumReady(); }

    // Writes as many of the values as fit.
    void push (const float* values, int n) noexcept;

    // Takes up to n of the oldest pending values; returns how many.
    int read (float* destination, int n) noexcept;

    // Moves the pending values into a circular display array from writeIndex on, keeping only the
    // newest when more are pending than it holds. Returns how many were copied: the caller
    // advances its write index by that, modulo the array's length.
    int readLatest (float* display, int displaySize, int writeIndex) noexcept;
    int readLatest (juce::Array<float>& display, int writeIndex) noexcept;

    // Copies the newest count values written (including values already read, or zeros after a
    // reset) and marks everything as read. Needs a size of at least 2 count + 1: otherwise it
    // zero-fills the destination, leaves the FIFO as it is and returns false.
    bool copyLatest (float* destination, int count) noexcept;

    // Buffer position just after the last value taken by read.
    int getLastReadEnd() const noexcept { return lastReadEnd; }

private:
    juce::AbstractFifo fifo { 512 };
    std::vector<float> buffer;
    int lastReadEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeFifo)
};
