#pragma once

#include <cstddef>

namespace rivetta::test
{
// Counts heap allocations made by the calling thread while a ScopedCount is alive. The test binary's
// global operator new reports to it.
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
