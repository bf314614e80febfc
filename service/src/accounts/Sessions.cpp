/*
 * Opens, resolves and ends sign-in sessions, which are rows found by the hash of the client's
 * token. A request's header goes through tokenOfHeader() and the result through resolve(), which
 * reads the row and now and then refreshes its last use. That time drives both the idle limit in
 * resolve() and the clean-up in prune().
 */
#include "accounts/Sessions.h"
#include "Clock.h"
#include "Text.h"
#include "accounts/Secrets.h"

namespace rivetta::service::Sessions
{
namespace
{
constexpr std::int64_t touchEverySeconds = 60;

// Accepts just what Secrets::newToken() produces, lower-case digits included, so other text is
// turned away without a database query.
bool isTokenShaped (const std::string& token)
{
    if (token.size() != 64)
        return false;
    for (const auto c : token)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
} // namespace

std::string open (Connection& c, std::int64_t accountId)
{
    const auto token = Secrets::newToken();
    const auto now = Clock::seconds();
    c.execute ("INSERT INTO sessions (account_id, token_hash, created_at, last_used_at) VALUES (?, ?, ?, ?)",
               { accountId, Secrets::tokenHash (token), now, now });
    return token;
}

std::optional<Session> resolve (Database& db, const std::string& token)
{
    if (! isTokenShaped (token))
        return std::nullopt;

    const auto hash = Secrets::tokenHash (token);
    const auto now = Clock::seconds();

    const auto found = db.transaction (false, [&] (Connection& c) {
        return c.execute ("SELECT id, account_id, last_used_at FROM sessions WHERE token_hash = ? AND revoked_at IS NULL AND last_used_at > ?",
                          { hash, now - idleLimitSeconds });
    });
    if (found.empty())
        return std::nullopt;

    Session session { found.front().integer (0), found.front().integer (1) };
    // Last used at 1000, a request at 1060 writes nothing and one at 1061 does. The write has its
    // own transaction, so most requests on a busy session need the read alone.
    if (found.front().integer (2) < now - touchEverySeconds)
        db.transaction (true, [&] (Connection& c) {
            // The last condition keeps a slower request from setting the time back after a later
            // one has written it.
            c.execute ("UPDATE sessions SET last_used_at = ? WHERE id = ? AND last_used_at < ?", { now, session.id, now });
        });
    return session;
}

void revoke (Connection& c, std::int64_t sessionId)
{
    // A second revocation keeps the first one's time.
    c.execute ("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", { Clock::seconds(), sessionId });
}

void prune (Connection& c)
{
    const auto now = Clock::seconds();
    // Revoked rows stay for a day. A live row has a null revoked_at, which fails that comparison,
    // so the idle limit alone decides for it.
    c.execute ("DELETE FROM sessions WHERE last_used_at < ? OR revoked_at < ?", { now - idleLimitSeconds, now - 24 * 60 * 60 });
}

std::string tokenOfHeader (const std::string& header)
{
    const auto text = Text::trim (header);
    // "bearer " is seven characters. Trimming came first, so a header with the scheme alone has
    // six left and gives an empty token.
    if (text.size() < 7 || Text::lowerAscii (text.substr (0, 7)) != "bearer ")
        return {};
    return Text::trim (text.substr (7));
}
} // namespace rivetta::service::Sessions
