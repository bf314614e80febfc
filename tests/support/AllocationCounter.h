#pragma once

#include <cstddef>

namespace rivetta::test
{
// Counts heap allocations made by the calling thread while a ScopedCount is alive. The test binary's own
// operator new and malloc, calloc, realloc, posix_memalign, aligned_alloc and memalign report to it (JUCE's
// HeapBlock, behind every AudioBuffer, calls the C functions directly). Under a sanitizer, which brings
// its own allocator, only operator new is counted.
struct AllocationCounter
{
    struct ScopedCount
    {
        ScopedCount();
        ~ScopedCount();
        long count() const noexcept;
    };

    static void noteAllocation() noexcept;
};
} // namespace rivetta::test
