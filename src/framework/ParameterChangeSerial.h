#pragma once

#include <atomic>
#include <cstdint>

// Moves after any parameter value object takes a new value or snapshot, and when a parameter is given
// another value object. An audio-thread reader that polls many scattered objects every block can skip
// them while it stands still, which keeps those objects out of the cache. A writer stores first and
// bumps after, so a reader that sees the new serial also sees what was stored.
struct ParameterChangeSerial
{
    static std::uint32_t get() noexcept { return serial.load (std::memory_order_acquire); }
    static void bump() noexcept { serial.fetch_add (1, std::memory_order_acq_rel); }

private:
    static inline std::atomic<std::uint32_t> serial { 0 };
};
