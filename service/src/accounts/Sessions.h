#pragma once

#include "storage/Database.h"

#include <optional>

namespace rivetta::service
{
struct Session
{
    std::int64_t id = 0, accountId = 0;
};

// Sign-in sessions: a random token that the client keeps and sends as "Authorization: Bearer <token>";
// the database keeps only its hash. A session ends when it is revoked or has gone unused for 30 days.
namespace Sessions
{
inline constexpr std::int64_t idleLimitSeconds = 30 * 24 * 60 * 60;

// A new session for the account; answers its token, which exists nowhere else from then on.
std::string open (Connection& c, std::int64_t accountId);
// The live session of a token, marked as used now (at most once a minute, to spare the database).
std::optional<Session> resolve (Database& db, const std::string& token);
void revoke (Connection& c, std::int64_t sessionId);
// Forgets sessions that have ended.
void prune (Connection& c);

// The token of an "Authorization: Bearer …" header; empty when the header holds none.
std::string tokenOfHeader (const std::string& header);
} // namespace Sessions
} // namespace rivetta::service
