#pragma once

#include <string>

namespace rivetta::service::Secrets
{
// Once per process, before any other call; false when libsodium cannot start.
bool initialise();

// Argon2id in libsodium's own text form (algorithm, cost and salt included). At most a few hashes run at
// once: each takes its memory for a moment, and a burst of sign-ins must not exhaust the machine.
std::string hashPassword (const std::string& password);
bool verifyPassword (const std::string& storedHash, const std::string& password);
// Spends the time a real check would, for an account that does not exist.
void verifyAgainstNothing (const std::string& password);

// A new session token: 32 random bytes as 64 hex digits. Only its hash is ever kept.
std::string newToken();
// The form a token is kept and looked up in: its SHA-256, in hex.
std::string tokenHash (const std::string& token);

std::string sha256Hex (const std::string& bytes);
} // namespace rivetta::service::Secrets
