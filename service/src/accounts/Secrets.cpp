/*
 * Wraps libsodium for password hashes, session tokens and SHA-256 digests. Password work, both
 * hashing and checking, first takes one of a few process-wide slots and waits when none is free.
 * Tokens go through plain SHA-256 instead, because a token is looked up by its hash and so must
 * give the same text each time.
 */
#include "accounts/Secrets.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace rivetta::service::Secrets
{
namespace
{
// Each hash holds crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB) while it runs.
constexpr int maxHashesAtOnce = 4;

class HashSlots
{
public:
    void take()
    {
        std::unique_lock<std::mutex> sl (lock);
        // A fifth caller sleeps here until one of the four running hashes gives its slot back.
        freed.wait (sl, [this] { return inUse < maxHashesAtOnce; });
        ++inUse;
    }

    void give()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            --inUse;
        }
        // Notified after the lock is released, so the woken thread can take it at once; one freed
        // slot serves one waiter.
        freed.notify_one();
    }

private:
    std::mutex lock;
    std::condition_variable freed;
    int inUse = 0;
};

HashSlots& slots()
{
    static HashSlots s;
    return s;
}

// Ties a slot to a scope, so it is given back even when hashPassword() throws.
struct Slot
{
    Slot() { slots().take(); }
    ~Slot() { slots().give(); }
};

std::string toHex (const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex also writes a terminating zero: 32 bytes need 65 characters, and pop_back()
    // leaves 64.
    std::string hex (size * 2 + 1, '\0');
    sodium_bin2hex (hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

const std::string& hashOfNothing()
{
    // Made on first use and kept. Its own slot is free again before verifyPassword() takes one, so
    // a caller does not hold two.
    static const std::string hash = hashPassword ("no account has this password");
    return hash;
}
} // namespace

bool initialise() { return sodium_init() >= 0; }

std::string hashPassword (const std::string& password)
{
    char out[crypto_pwhash_STRBYTES];
    const Slot slot;
    if (crypto_pwhash_str (out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                           crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error ("Out of memory while hashing a password");
    return out;
}

bool verifyPassword (const std::string& storedHash, const std::string& password)
{
    const Slot slot;
    return crypto_pwhash_str_verify (storedHash.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstNothing (const std::string& password) { verifyPassword (hashOfNothing(), password); }

std::string newToken()
{
    unsigned char bytes[32];
    randombytes_buf (bytes, sizeof (bytes));
    return toHex (bytes, sizeof (bytes));
}

std::string sha256Hex (const std::string& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    return toHex (digest, sizeof (digest));
}

std::string tokenHash (const std::string& token) { return sha256Hex (token); }
} // namespace rivetta::service::Secrets
