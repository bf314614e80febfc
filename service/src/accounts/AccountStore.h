#pragma once

#include "storage/Database.h"

#include <optional>

namespace rivetta::service
{
struct AccountRecord
{
    std::int64_t id = 0;
    std::string email, userName, name, headline, url, profileImage, passwordHash;
    std::int64_t balance = 0;
    bool curator = false;
};

// The accounts table and its roles. Every lookup key is the lower-case form of the address or name, so
// "Ann@Example.org" and "ann@example.org" are one account.
namespace AccountStore
{
inline constexpr const char* curatorRole = "curator";

std::optional<AccountRecord> findById (Connection& c, std::int64_t id);
std::optional<AccountRecord> findByEmail (Connection& c, const std::string& email);
// The account a sign-in names: by its e-mail when the text holds "@", else by its user name.
std::optional<AccountRecord> findBySignInName (Connection& c, const std::string& emailOrUserName);

// A new account; throws DatabaseError::Kind::uniqueViolation when the e-mail or the user name is taken.
std::int64_t create (Connection& c, const std::string& email, const std::string& userName, const std::string& passwordHash);

// Public profile fields; the caller has checked them.
void updateProfile (Connection& c, std::int64_t id, const std::optional<std::string>& name,
                    const std::optional<std::string>& headline, const std::optional<std::string>& url);
void setProfileImage (Connection& c, std::int64_t id, const std::string& storedName);

bool hasRole (Connection& c, std::int64_t id, const std::string& role);
// False when there is no such account.
bool grantRole (Connection& c, const std::string& email, const std::string& role);
bool revokeRole (Connection& c, const std::string& email, const std::string& role);
} // namespace AccountStore
} // namespace rivetta::service
