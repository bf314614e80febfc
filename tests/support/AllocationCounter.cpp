#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The sanitizers bring allocators of their own: there only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RIVETTA_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RIVETTA_COUNT_MALLOC 0
#endif
#endif

#ifndef RIVETTA_COUNT_MALLOC
#if defined(__GLIBC__)
#define RIVETTA_COUNT_MALLOC 1
#else
#define RIVETTA_COUNT_MALLOC 0
#endif
#endif

#if RIVETTA_COUNT_MALLOC
// glibc's own allocator, under the names the C functions below forward to.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);
#endif

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

inline void note() noexcept
{
    if (counting)
        rivetta::test::AllocationCounter::noteAllocation();
}

void* rawAllocate (std::size_t size) noexcept
{
#if RIVETTA_COUNT_MALLOC
    return __libc_malloc (size == 0 ? 1 : size);
#else
    return std::malloc (size == 0 ? 1 : size);
#endif
}

void rawFree (void* p) noexcept
{
#if RIVETTA_COUNT_MALLOC
    __libc_free (p);
#else
    std::free (p);
#endif
}

void* allocate (std::size_t size)
{
    note();

    if (auto* p = rawAllocate (size))
        return p;

    throw std::bad_alloc();
}
} // namespace

namespace rivetta::test
{
AllocationCounter::ScopedCount::ScopedCount()
{
    allocations = 0;
    counting = true;
}

AllocationCounter::ScopedCount::~ScopedCount()
{
    counting = false;
}

long AllocationCounter::ScopedCount::count() const noexcept
{
    return allocations;
}

void AllocationCounter::noteAllocation() noexcept
{
    ++allocations;
}

bool AllocationCounter::countsMallocFamily() noexcept
{
    return RIVETTA_COUNT_MALLOC != 0;
}
} // namespace rivetta::test

#if RIVETTA_COUNT_MALLOC
// The C allocation functions too: JUCE's heap blocks, MIDI and audio buffers allocate through them.
extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    void free (void* p) { __libc_free (p); }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        note();
        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return 12; // ENOMEM

        *out = p;
        return 0;
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return rawAllocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return rawAllocate (size);
}
void operator delete (void* p) noexcept { rawFree (p); }
void operator delete[] (void* p) noexcept { rawFree (p); }
void operator delete (void* p, std::size_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { rawFree (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { rawFree (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { rawFree (p); }
