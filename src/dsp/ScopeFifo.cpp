#include "ScopeFifo.h"

#include <algorithm>

ScopeFifo::ScopeFifo() : buffer ((size_t) fifo.getTotalSize(), 0.0f) {}

void ScopeFifo::setSize (int n)
{
    n = juce::jmax (1, n);
    fifo.setTotalSize (n);
    fifo.reset();
    buffer.assign ((size_t) n, 0.0f);
    lastReadEnd = 0;
}

void ScopeFifo::push (const float* values, int n) noexcept
{
    if (values == nullptr || n <= 0)
        return;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);

    std::copy (values, values + size1, buffer.data() + start1);
    std::copy (values + size1, values + size1 + size2, buffer.data() + start2);
    fifo.finishedWrite (size1 + size2);
}

int ScopeFifo::read (float* destination, int n) noexcept
{
    if (destination == nullptr || n <= 0)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (n, start1, size1, start2, size2);

    std::copy (buffer.data() + start1, buffer.data() + start1 + size1, destination);
    std::copy (buffer.data() + start2, buffer.data() + start2 + size2, destination + size1);

    if (size1 + size2 > 0)
        lastReadEnd = size2 > 0 ? size2 : start1 + size1;

    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

int ScopeFifo::readLatest (float* display, int displaySize, int writeIndex) noexcept
{
    if (display == nullptr || displaySize <= 0 || writeIndex < 0)
        return 0;

    writeIndex %= displaySize;

    // Skip the oldest surplus so the display keeps the newest values.
    const auto pending = fifo.getNumReady();
    if (pending > displaySize)
        fifo.finishedRead (pending - displaySize);

    const auto count = juce::jmin (pending, displaySize);
    const auto firstPart = juce::jmin (count, displaySize - writeIndex);

    auto copied = read (display + writeIndex, firstPart);
    if (copied == firstPart && count > firstPart)
        copied += read (display, count - firstPart);

    return copied;
}

int ScopeFifo::readLatest (juce::Array<float>& display, int writeIndex) noexcept
{
    return readLatest (display.getRawDataPointer(), display.size(), writeIndex);
}

bool ScopeFifo::copyLatest (float* destination, int count) noexcept
{
    if (destination == nullptr || count <= 0)
        return count == 0;

    const auto size = fifo.getTotalSize();

    if (2 * count + 1 > size)
    {
        std::fill (destination, destination + count, 0.0f);
        return false;
    }

    int start1, size1, start2, size2;
    fifo.prepareToRead (size, start1, size1, start2, size2);

    const auto end = size2 > 0 ? size2 : start1 + size1;
    const auto from = (end + size - count) % size;
    const auto firstPart = juce::jmin (count, size - from);

    std::copy (buffer.data() + from, buffer.data() + from + firstPart, destination);
    std::copy (buffer.data(), buffer.data() + (count - firstPart), destination + firstPart);

    fifo.finishedRead (size1 + size2);
    return true;
}
