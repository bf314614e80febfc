#pragma once

#include "storage/Database.h"

namespace rivetta::service::RateLimits
{
// At most `count` events in any `windowMs` for one key. Events live in the database, so every service
// process counts the same ones.
struct Rule
{
    const char* name;
    int count;
    std::int64_t windowMs;
};

inline constexpr Rule failedSignIn { "sign-in failed", 5, 60 * 1000 };
inline constexpr Rule signUp { "sign-up", 10, 60 * 60 * 1000 };
inline constexpr Rule report { "report", 20, 60 * 60 * 1000 };

// True when the key has had `count` events within the window already.
bool isExhausted (Connection& c, const Rule& rule, const std::string& key);
void record (Connection& c, const Rule& rule, const std::string& key);
// Records an event unless the key is exhausted; false (nothing recorded) when it is.
bool take (Connection& c, const Rule& rule, const std::string& key);
// Forgets events older than any rule's window.
void prune (Connection& c);
} // namespace rivetta::service::RateLimits
