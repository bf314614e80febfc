#pragma once

#include <chrono>
#include <cstdint>

namespace rivetta::service::Clock
{
// Wall-clock time, which every process on every machine of a community agrees on closely enough.
inline std::int64_t milliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::int64_t seconds() { return milliseconds() / 1000; }
} // namespace rivetta::service::Clock
