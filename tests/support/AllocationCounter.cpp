/*
 * Replaces the allocation functions of the test binary with ones that count and then pass the
 * request on to glibc. A ScopedCount zeroes the calling thread's counter and switches counting on
 * until it is destroyed; both values are thread-local, so other threads neither disturb the result
 * nor need a lock. free is not replaced, as it releases blocks from glibc's internal functions as
 * well.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer has to see each block itself, so malloc stays its own and operator new goes through
// it.
#define RIVETTA_COUNT_C_ALLOCATIONS 0
#else
#define RIVETTA_COUNT_C_ALLOCATIONS 1
#endif

// glibc's own allocator, behind the public names this binary replaces.
extern "C" void* __libc_malloc (std::size_t size);
extern "C" void* __libc_calloc (std::size_t count, std::size_t size);
extern "C" void* __libc_realloc (void* p, std::size_t size);
extern "C" void* __libc_memalign (std::size_t alignment, std::size_t size);

namespace
{
// Constant-initialised, so reading them never allocates, even in a thread's first allocation.
thread_local bool counting = false;
thread_local long allocations = 0;

// Runs inside malloc, so it must not allocate or it would call itself.
inline void note() noexcept
{
    if (counting)
        ++allocations;
}

// Calls glibc directly, because the replaced malloc would count the same request again. Size 0
// becomes 1, so that a null result can only mean failure.
void* allocate (std::size_t size)
{
    note();

#if RIVETTA_COUNT_C_ALLOCATIONS
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
#else
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
#endif

    throw std::bad_alloc();
}
} // namespace

namespace rivetta::test
{
// Scopes on one thread must not overlap: an inner one would zero the outer count and stop counting
// when it ends.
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

// Adds to the count even with no scope open; the next scope starts from zero again.
void AllocationCounter::noteAllocation() noexcept
{
    ++allocations;
}
} // namespace rivetta::test

#if RIVETTA_COUNT_C_ALLOCATIONS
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
        // Counts one per call, whether or not the block moves.
        note();
        return __libc_realloc (p, size);
    }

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

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();

        // The alignment must be a power of two and at least a pointer's size: 16 & 15 is 0 and
        // passes, 24 & 23 is 16 and fails. Failures are returned as codes and leave *result
        // untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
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
    // An exception leaving a noexcept function would end the program, so failure becomes null
    // here.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Every form of new above takes its memory from malloc or glibc's equivalent, so each delete must
// hand it to free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
