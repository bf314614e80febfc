/*
 * Checks that a ScopedCount counts the allocations made on its own thread, through operator new
 * and through the C functions. Each block opens a fresh counter, allocates a known number of times
 * and compares.
 */
#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <thread>

using rivetta::test::AllocationCounter;

namespace
{
// Where the allocations escape to, so that the compiler cannot leave them out.
void* volatile sink = nullptr;

// Passes the pointer through, so it can wrap an allocation in place.
template <typename Pointer>
Pointer keep (Pointer p)
{
    sink = (void*) p;
    return p;
}
} // namespace

TEST (AllocationCounter, CountsTheCallingThreadsNewAndCAllocations)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer brings its own allocator; only operator new is counted";
#endif

    {
        const AllocationCounter::ScopedCount counter;
        // HeapBlock allocates with malloc, once for all 256 floats.
        juce::HeapBlock<float> block (256);
        keep (block.get());
        EXPECT_EQ (counter.count(), 1);
    }
    {
        const AllocationCounter::ScopedCount counter;
        auto* p = keep (std::malloc (16));
        p = keep (std::realloc (p, 64));
        std::free (p);
        std::free (keep (std::calloc (4, 4)));
        void* aligned = nullptr;
        ASSERT_EQ (posix_memalign (&aligned, 64, 128), 0);
        std::free (keep (aligned));
        std::free (keep (aligned_alloc (64, 128)));
        delete keep (new int (3));
        // malloc, realloc, calloc, posix_memalign, aligned_alloc and new make six; freeing adds
        // nothing.
        EXPECT_EQ (counter.count(), 6);
    }
    {
        // another thread's allocations are its own (starting it allocates a little on this one)
        const AllocationCounter::ScopedCount counter;
        std::thread other ([] {
            for (int i = 0; i < 100; ++i)
                std::free (keep (std::malloc (32)));
        });
        other.join();
        // Well below the 100 allocations of the other thread.
        EXPECT_LT (counter.count(), 10);
    }
}
