#pragma once

#include <atomic>
#include <cstddef>

// A stretch of address space reserved up front and made usable from its start, step by step. What has
// been made usable never moves, so readers may hold pointers into it while it grows, and its pages are
// touched as they are made usable: writing into them later never waits for the system to provide them.
// Memory made usable reads as zeros.
class ReservedMemory
{
public:
    // Reserves the bytes (rounded up to whole pages); none of it is usable yet. Invalid when the system
    // refuses.
    explicit ReservedMemory (size_t bytesToReserve);
    ~ReservedMemory();

    bool isValid() const noexcept { return base != nullptr; }
    void* getData() const noexcept { return base; }
    size_t getReservedBytes() const noexcept { return reserved; }
    size_t getUsableBytes() const noexcept { return usable.load(); }

    // Makes [0, bytes) usable, touching every new page. False (and nothing more usable) past the
    // reservation or when the system refuses. Any thread but one that must not wait.
    bool makeUsable (size_t bytes);

private:
    void* base = nullptr;
    size_t reserved = 0, pageSize = 4096;
    std::atomic<size_t> usable { 0 };

    ReservedMemory (const ReservedMemory&) = delete;
    ReservedMemory& operator= (const ReservedMemory&) = delete;
};
