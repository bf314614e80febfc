#pragma once

#include <cstddef>

namespace rivetta::test
{
// Counts heap allocations made by the calling thread while a ScopedCount is alive. The test binary's
// global operator new reports to it, and so do malloc, calloc, realloc and the aligned allocators
// (except under a sanitizer, which brings its own).
struct AllocationCounter
{
    struct ScopedCount
    {
        ScopedCount();
        ~ScopedCount();
        long count() const noexcept;
    };

    static void noteAllocation() noexcept;
    // Whether the malloc family is counted as well as operator new.
    static bool countsMallocFamily() noexcept;
};
} // namespace rivetta::test
