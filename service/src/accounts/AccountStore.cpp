/*
 * Turns account lookups and changes into SQL on the connection the caller hands in, without
 * opening or committing a transaction, so grouping several calls into one step is the caller's
 * job. The three lookups share one SELECT head and one row reader, and differ in their WHERE
 * clause. Role changes start from an e-mail, which is resolved to an account id first.
 */
#include "accounts/AccountStore.h"
#include "Clock.h"
#include "Text.h"

namespace rivetta::service::AccountStore
{
namespace
{
// The column order is a contract with first(), which reads by position: a column put in the middle
// shifts the later indexes there. The role literal has to stay equal to curatorRole, and the
// trailing space lets a WHERE clause be appended.
const char* const selectAccount = "SELECT a.id, a.email, a.user_name, a.name, a.headline, a.url, a.profile_image, a.password_hash, a.balance, "
                                  "EXISTS (SELECT 1 FROM account_roles r WHERE r.account_id = a.id AND r.role = 'curator') "
                                  "FROM accounts a ";

std::optional<AccountRecord> first (const Result& found)
{
    if (found.empty())
        return std::nullopt;
    const auto& row = found.front();
    AccountRecord a;
    a.id = row.integer (0);
    a.email = row.text (1);
    a.userName = row.text (2);
    a.name = row.text (3);
    a.headline = row.text (4);
    a.url = row.text (5);
    a.profileImage = row.text (6);
    a.passwordHash = row.text (7);
    a.balance = row.integer (8);
    a.curator = row.integer (9) != 0;
    return a;
}
} // namespace

std::optional<AccountRecord> findById (Connection& c, std::int64_t id)
{
    return first (c.execute (std::string (selectAccount) + "WHERE a.id = ?", { id }));
}

std::optional<AccountRecord> findByEmail (Connection& c, const std::string& email)
{
    return first (c.execute (std::string (selectAccount) + "WHERE a.email_key = ?", { Text::lowerAscii (Text::trim (email)) }));
}

std::optional<AccountRecord> findBySignInName (Connection& c, const std::string& emailOrUserName)
{
    const auto key = Text::lowerAscii (Text::trim (emailOrUserName));
    if (key.find ('@') != std::string::npos)
        return first (c.execute (std::string (selectAccount) + "WHERE a.email_key = ?", { key }));
    return first (c.execute (std::string (selectAccount) + "WHERE a.user_name_key = ?", { key }));
}

// The keys are lower-cased here but not trimmed, while the lookups trim theirs, so both texts must
// arrive without surrounding blanks to be found again. The display name starts out as the user
// name.
std::int64_t create (Connection& c, const std::string& email, const std::string& userName, const std::string& passwordHash)
{
    const auto made = c.execute ("INSERT INTO accounts (email, email_key, user_name, user_name_key, password_hash, name, created_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id",
                                 { email, Text::lowerAscii (email), userName, Text::lowerAscii (userName), passwordHash, userName,
                                   Clock::seconds() });
    return made.front().integer (0);
}

void updateProfile (Connection& c, std::int64_t id, const std::optional<std::string>& name,
                    const std::optional<std::string>& headline, const std::optional<std::string>& url)
{
    // An absent field leaves its column alone; a present but empty one overwrites it with empty
    // text.
    if (name)
        c.execute ("UPDATE accounts SET name = ? WHERE id = ?", { *name, id });
    if (headline)
        c.execute ("UPDATE accounts SET headline = ? WHERE id = ?", { *headline, id });
    if (url)
        c.execute ("UPDATE accounts SET url = ? WHERE id = ?", { *url, id });
}

void setProfileImage (Connection& c, std::int64_t id, const std::string& storedName)
{
    c.execute ("UPDATE accounts SET profile_image = ? WHERE id = ?", { storedName, id });
}

bool hasRole (Connection& c, std::int64_t id, const std::string& role)
{
    return ! c.execute ("SELECT 1 FROM account_roles WHERE account_id = ? AND role = ?", { id, role }).empty();
}

bool grantRole (Connection& c, const std::string& email, const std::string& role)
{
    const auto account = findByEmail (c, email);
    if (! account)
        return false;
    // An existing grant is skipped instead of raising an error, so true means that the account
    // exists, not that the role is new.
    c.execute ("INSERT INTO account_roles (account_id, role, granted_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
               { account->id, role, Clock::seconds() });
    return true;
}

bool revokeRole (Connection& c, const std::string& email, const std::string& role)
{
    const auto account = findByEmail (c, email);
    if (! account)
        return false;
    // Deleting a role the account does not hold removes no row and still answers true.
    c.execute ("DELETE FROM account_roles WHERE account_id = ? AND role = ?", { account->id, role });
    return true;
}
} // namespace rivetta::service::AccountStore
