/*
 * Holds the parts of storage that do not depend on the database in use: lenient reads of row
 * values, the choice of implementation from an address, and the connection pool. A Lease carries
 * an idle connection, or a new one from connect(), and its destructor returns it through
 * giveBack(). poolLock guards the idle list; a leased connection is out of that list and belongs
 * to its holder alone. Leases keep a plain pointer to the Database, so it must outlive them.
 */
#include "storage/Database.h"
#include "storage/PostgresDatabase.h"
#include "storage/SqliteDatabase.h"

#include <chrono>
#include <random>
#include <thread>

namespace rivetta::service
{
bool Row::isNull (std::size_t column) const
{
    return column >= values.size() || std::holds_alternative<std::nullptr_t> (values[column]);
}

std::int64_t Row::integer (std::size_t column) const
{
    if (column >= values.size())
        return 0;
    const auto& v = values[column];
    if (const auto* i = std::get_if<std::int64_t> (&v))
        return *i;
    // The fraction is dropped, not rounded: 2.9 reads as 2.
    if (const auto* d = std::get_if<double> (&v))
        return (std::int64_t) *d;
    if (const auto* s = std::get_if<std::string> (&v))
    {
        try
        {
            // Leading digits are enough, so "12abc" reads as 12. Text without a leading number, or
            // one out of range, throws and reads as 0.
            return std::stoll (*s);
        }
        catch (const std::exception&)
        {
            return 0;
        }
    }
    return 0;
}

double Row::real (std::size_t column) const
{
    if (column >= values.size())
        return 0.0;
    const auto& v = values[column];
    if (const auto* d = std::get_if<double> (&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t> (&v))
        return (double) *i;
    if (const auto* s = std::get_if<std::string> (&v))
    {
        try
        {
            return std::stod (*s);
        }
        catch (const std::exception&)
        {
            return 0.0;
        }
    }
    return 0.0;
}

std::string Row::text (std::size_t column) const
{
    if (column >= values.size())
        return {};
    const auto& v = values[column];
    if (const auto* s = std::get_if<std::string> (&v))
        return *s;
    if (const auto* b = std::get_if<Blob> (&v))
        return b->bytes;
    if (const auto* i = std::get_if<std::int64_t> (&v))
        return std::to_string (*i);
    if (const auto* d = std::get_if<double> (&v))
        return std::to_string (*d);
    return {};
}

//==============================================================================
std::unique_ptr<Database> Database::open (const std::string& url)
{
    if (url.rfind ("postgresql://", 0) == 0 || url.rfind ("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase> (url);

    std::string file = url;
    if (url.rfind ("sqlite://", 0) == 0)
        file = url.substr (9);
    if (file.empty() || file.front() != '/')
        throw DatabaseError (DatabaseError::Kind::other,
                             "The database must be sqlite:///absolute/path or postgresql://...: " + url);
    return std::make_unique<SqliteDatabase> (file);
}

std::string Database::defaultUrlForDataFolder (const std::string& dataFolder)
{
    auto folder = dataFolder;
    // "/srv/data//" becomes "/srv/data"; the size check keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return "sqlite://" + folder + "/rivetta.sqlite3";
}

Database::Lease::~Lease()
{
    // Moving a lease leaves the old one with a null connection, so only the last holder gives it
    // back.
    if (connection != nullptr)
        db->giveBack (std::move (connection));
}

Database::Lease Database::lease()
{
    {
        const std::lock_guard<std::mutex> sl (poolLock);
        if (! idle.empty())
        {
            auto c = std::move (idle.back());
            idle.pop_back();
            return Lease (*this, std::move (c));
        }
    }
    // The block above has released poolLock by now, so a slow connect does not hold up threads
    // that lease or return other connections.
    return Lease (*this, connect());
}

void Database::giveBack (std::unique_ptr<Connection> connection)
{
    // a broken connection is dropped; the next lease opens a fresh one
    if (! connection->isUsable())
        return;

    // more idle connections than this are closed rather than kept
    constexpr std::size_t maxIdle = 64;
    const std::lock_guard<std::mutex> sl (poolLock);
    if (idle.size() < maxIdle)
        idle.push_back (std::move (connection));
}

void Database::pauseBeforeRetry (int attempt)
{
    // spread apart, so that writers that clashed do not clash again at once
    thread_local std::minstd_rand random (std::random_device {}());
    // The base doubles with each attempt: 10 ms after the first, 40 ms after the third, and 320 ms
    // from the sixth on. The jitter adds up to the same again, and the cap keeps the shift small.
    const auto base = 5 << std::min (attempt, 6);
    std::uniform_int_distribution<int> jitter (0, base);
    std::this_thread::sleep_for (std::chrono::milliseconds (base + jitter (random)));
}
} // namespace rivetta::service
