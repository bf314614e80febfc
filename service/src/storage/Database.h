#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace rivetta::service
{
// Bytes kept as they are (crash logs, pictures), never read as text.
struct Blob
{
    std::string bytes;
};

// One SQL value. Statements are written once for both databases: parameters are "?" (in order), and only
// these types cross the interface, so each implementation maps them to its own.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

class Row
{
public:
    explicit Row (std::vector<Value> v) : values (std::move (v)) {}

    std::size_t size() const noexcept { return values.size(); }
    bool isNull (std::size_t column) const;
    // A missing or null column reads as 0 or as empty text.
    std::int64_t integer (std::size_t column) const;
    double real (std::size_t column) const;
    std::string text (std::size_t column) const;
    const Value& operator[] (std::size_t column) const { return values.at (column); }

private:
    std::vector<Value> values;
};

struct Result
{
    std::vector<std::string> columns;
    std::vector<Row> rows;
    std::int64_t rowsAffected = 0;

    bool empty() const noexcept { return rows.empty(); }
    const Row& front() const { return rows.front(); }
};

enum class Dialect
{
    sqlite,
    postgresql
};

// A database fault. Transient ones (a busy database, a serialisation conflict, a lost connection) are
// worth trying the whole transaction again; a unique-key clash says which constraint it hit.
class DatabaseError : public std::runtime_error
{
public:
    enum class Kind
    {
        other,
        transient,
        uniqueViolation
    };

    DatabaseError (Kind k, const std::string& message) : std::runtime_error (message), kind (k) {}
    const Kind kind;
};

// One open connection, used by one thread at a time.
class Connection
{
public:
    virtual ~Connection() = default;

    virtual Dialect dialect() const = 0;
    // Runs one statement with its "?" parameters bound in order.
    virtual Result execute (const std::string& sql, const std::vector<Value>& parameters = {}) = 0;
    // Runs several statements without parameters (schema changes).
    virtual void executeScript (const std::string& sql) = 0;

    // A write transaction takes the database's write lock at once (SQLite: BEGIN IMMEDIATE), so two
    // writers never deadlock on upgrading a read lock.
    virtual void begin (bool forWriting) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Serialises schema migrations across every process that uses the database, until the transaction ends.
    virtual void lockForMigration() = 0;
    // False once the connection is broken; the pool then drops it.
    virtual bool isUsable() const = 0;
};

// A database shared by any number of service processes. Connections are pooled per process.
class Database
{
public:
    // "sqlite:///absolute/file", a bare file path, or "postgresql://…" / "postgres://…" (libpq's form,
    // "?host=/socket/folder" for a local socket).
    static std::unique_ptr<Database> open (const std::string& url);
    // The file of SQLite's embedded default in the data folder.
    static std::string defaultUrlForDataFolder (const std::string& dataFolder);

    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    // The address with any password taken out, for messages.
    virtual std::string describe() const = 0;

    class Lease
    {
    public:
        Lease (Database& d, std::unique_ptr<Connection> c) : db (&d), connection (std::move (c)) {}
        Lease (Lease&&) = default;
        ~Lease();
        Connection* operator->() const { return connection.get(); }
        Connection& operator*() const { return *connection; }

    private:
        Database* db;
        std::unique_ptr<Connection> connection;
    };

    // A pooled connection for the caller's use; it goes back to the pool when the lease ends.
    Lease lease();

    // Runs the work in one transaction and commits it; a transient fault rolls back and runs it again (a
    // few times, with a short pause), any other fault rolls back and is thrown on.
    template <typename Work>
    auto transaction (bool forWriting, Work&& work) -> decltype (work (std::declval<Connection&>()));

protected:
    virtual std::unique_ptr<Connection> connect() = 0;

private:
    void giveBack (std::unique_ptr<Connection> connection);
    static void pauseBeforeRetry (int attempt);

    std::mutex poolLock;
    std::vector<std::unique_ptr<Connection>> idle;
};

template <typename Work>
auto Database::transaction (bool forWriting, Work&& work) -> decltype (work (std::declval<Connection&>()))
{
    constexpr int attempts = 8;

    for (int attempt = 1;; ++attempt)
    {
        auto connection = lease();
        try
        {
            connection->begin (forWriting);
            if constexpr (std::is_void_v<decltype (work (*connection))>)
            {
                work (*connection);
                connection->commit();
                return;
            }
            else
            {
                auto result = work (*connection);
                connection->commit();
                return result;
            }
        }
        catch (const DatabaseError& e)
        {
            if (connection->isUsable())
            {
                try
                {
                    connection->rollback();
                }
                catch (const DatabaseError&)
                {
                }
            }
            if (e.kind != DatabaseError::Kind::transient || attempt == attempts)
                throw;
        }
        catch (...)
        {
            if (connection->isUsable())
                connection->rollback();
            throw;
        }
        pauseBeforeRetry (attempt);
    }
}
} // namespace rivetta::service
