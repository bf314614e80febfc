/*
 * Reserves address space in the constructor and releases it in the destructor, while makeUsable
 * opens it page by page from the start. The usable size is kept at a page multiple and only grows.
 */
#include "platform/ReservedMemory.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
size_t systemPageSize() noexcept
{
#if JUCE_WINDOWS
    SYSTEM_INFO info {};
    GetSystemInfo (&info);
    return (size_t) juce::jmax ((DWORD) 4096, info.dwPageSize);
#else
    const auto size = sysconf (_SC_PAGESIZE);
    return size > 0 ? (size_t) size : 4096;
#endif
}

// With 4096-byte pages, 5000 becomes 8192 and 4096 stays as it is.
size_t roundUp (size_t bytes, size_t page) noexcept { return (bytes + page - 1) / page * page; }
} // namespace

ReservedMemory::ReservedMemory (size_t bytesToReserve) : pageSize (systemPageSize())
{
    // The upper limit keeps the addition in roundUp from overflowing.
    if (bytesToReserve == 0 || bytesToReserve > std::numeric_limits<size_t>::max() / 2)
        return;

    const auto bytes = roundUp (bytesToReserve, pageSize);

#if JUCE_WINDOWS
    base = VirtualAlloc (nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
#else
    // Address space only: nothing is charged against the system's memory until it is made usable.
    auto* p = mmap (nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base = p == MAP_FAILED ? nullptr : p;
#endif

    if (base != nullptr)
        reserved = bytes;
}

ReservedMemory::~ReservedMemory()
{
    if (base == nullptr)
        return;

#if JUCE_WINDOWS
    VirtualFree (base, 0, MEM_RELEASE);
#else
    munmap (base, reserved);
#endif
}

// Calls must not overlap: two that start from the same usable size would touch the same pages, and
// the later one would write zeros over data already stored there.
bool ReservedMemory::makeUsable (size_t bytes)
{
    const auto from = usable.load();

    if (base == nullptr || bytes > reserved)
        return false;

    if (bytes <= from)
        return true;

    // Rounding cannot pass the reservation, itself whole pages. With 4096 usable and 5000 asked
    // for, this opens 4096 bytes at offset 4096.
    const auto to = roundUp (bytes, pageSize);
    auto* start = static_cast<char*> (base) + from;
    const auto length = to - from;

#if JUCE_WINDOWS
    if (VirtualAlloc (start, length, MEM_COMMIT, PAGE_READWRITE) == nullptr)
        return false;
#else
    if (mprotect (start, length, PROT_READ | PROT_WRITE) != 0)
        return false;
#endif

    // every page provided now, not on the first write into it
    auto* touch = static_cast<volatile char*> (start);
    for (size_t offset = 0; offset < length; offset += pageSize)
        touch[offset] = 0;

    // Stored last, so a thread that reads the new size finds those pages ready.
    usable = to;
    return true;
}
