#pragma once

#include <atomic>

// Raises the value to the candidate when the candidate is larger, lock-free: a running maximum that
// any thread may feed.
template <typename Type>
void storeMax (std::atomic<Type>& value, Type candidate) noexcept
{
    auto current = value.load();
    while (candidate > current && ! value.compare_exchange_weak (current, candidate))
    {
    }
}
