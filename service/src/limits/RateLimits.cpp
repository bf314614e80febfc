/*
 * Counts events per bucket as timestamped rows, so the window slides with the clock instead of
 * resetting at fixed moments. The connection is the caller's, so each statement joins whatever
 * transaction is open on it.
 */
#include "limits/RateLimits.h"
#include "Clock.h"

namespace rivetta::service::RateLimits
{
namespace
{
std::string bucketOf (const Rule& rule, const std::string& key) { return std::string (rule.name) + "|" + key; }

// Must stay at least as long as the longest rule's windowMs, or prune() would delete events that
// isExhausted() still counts.
constexpr std::int64_t longestWindowMs = 24 * 60 * 60 * 1000;
} // namespace

bool isExhausted (Connection& c, const Rule& rule, const std::string& key)
{
    // With failedSignIn, five rows younger than 60000 ms reach its count of 5, so the sixth
    // attempt finds the key exhausted.
    const auto found = c.execute ("SELECT COUNT(*) FROM rate_events WHERE bucket = ? AND at_ms > ?",
                                  { bucketOf (rule, key), Clock::milliseconds() - rule.windowMs });
    return ! found.empty() && found.front().integer (0) >= rule.count;
}

void record (Connection& c, const Rule& rule, const std::string& key)
{
    c.execute ("INSERT INTO rate_events (bucket, at_ms) VALUES (?, ?)", { bucketOf (rule, key), Clock::milliseconds() });
}

bool take (Connection& c, const Rule& rule, const std::string& key)
{
    if (isExhausted (c, rule, key))
        return false;
    record (c, rule, key);
    return true;
}

void prune (Connection& c) { c.execute ("DELETE FROM rate_events WHERE at_ms < ?", { Clock::milliseconds() - longestWindowMs }); }
} // namespace rivetta::service::RateLimits
