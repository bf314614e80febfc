/*
 * Implements Connection and Database on libpq. execute() prepares each statement once per
 * connection under a generated name and sends the parameters beside the SQL, not inside it.
 * Results of statements and scripts alike go through collect(), which copies the rows into Values
 * and frees the PGresult, or throws a DatabaseError whose kind tells Database::transaction whether
 * to try again. Prepared statements live in the server session, so their cache belongs to the
 * connection and ends with it.
 */
#include "storage/PostgresDatabase.h"

#include <libpq-fe.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace rivetta::service
{
namespace
{
// Type ids of pg_type that come back as something other than text.
constexpr Oid boolOid = 16, byteaOid = 17, int8Oid = 20, int2Oid = 21, int4Oid = 23, float4Oid = 700,
              float8Oid = 701, numericOid = 1700;

// Advisory locks exclude each other only on equal keys, so every process must use this same
// number.
constexpr int migrationLockKey = 7232431;

// Sorts an SQLSTATE by whether running the transaction again can help. rfind at position 0 is a
// prefix test, so 08006 and 57P01 match by their first characters, while the other codes are
// compared whole.
DatabaseError::Kind kindOfState (const char* state)
{
    if (state == nullptr)
        return DatabaseError::Kind::transient; // no answer at all: the connection went
    const std::string s (state);
    if (s == "23505")
        return DatabaseError::Kind::uniqueViolation;
    // serialisation failure, deadlock, lock not available, connection faults, shutting down
    if (s == "40001" || s == "40P01" || s == "55P03" || s.rfind ("08", 0) == 0 || s.rfind ("57P", 0) == 0 || s == "53300")
        return DatabaseError::Kind::transient;
    return DatabaseError::Kind::other;
}

// Takes the place of libpq's default processor, which prints notices to stderr.
void ignoreNotice (void*, const char*) {}

// Owns its PGconn and the statements prepared on it. Neither is locked, so it relies on a lease
// giving it to one thread at a time.
class PostgresConnection : public Connection
{
public:
    explicit PostgresConnection (const std::string& url)
    {
        connection = PQconnectdb (url.c_str());
        if (connection == nullptr || PQstatus (connection) != CONNECTION_OK)
        {
            // The message is copied first because PQfinish frees the buffer it comes from. A
            // constructor that throws runs no destructor, so the connection has to be released
            // here.
            const std::string message = connection != nullptr ? PQerrorMessage (connection) : "out of memory";
            PQfinish (connection);
            connection = nullptr;
            throw DatabaseError (DatabaseError::Kind::transient, "Could not connect to PostgreSQL: " + message);
        }
        PQsetNoticeProcessor (connection, ignoreNotice, nullptr);
        executeScript ("SET client_encoding = 'UTF8'");
    }

    ~PostgresConnection() override { PQfinish (connection); }

    Dialect dialect() const override { return Dialect::postgresql; }

    Result execute (const std::string& sql, const std::vector<Value>& parameters) override
    {
        const auto& prepared = prepare (sql);
        if (prepared.count != (int) parameters.size())
            throw DatabaseError (DatabaseError::Kind::other, "Wrong number of parameters for: " + sql);

        // The arrays run parallel to the parameters. texts owns the bytes that pointers refers to,
        // so it gets its full size up front and must live until PQexecPrepared returns.
        std::vector<std::string> texts (parameters.size());
        std::vector<const char*> pointers (parameters.size(), nullptr);
        std::vector<int> lengths (parameters.size(), 0), formats (parameters.size(), 0);

        for (std::size_t i = 0; i < parameters.size(); ++i)
        {
            const auto& v = parameters[i];
            // The pointer stays null, which libpq sends as SQL NULL; an empty string gets a real
            // pointer and stays an empty string.
            if (std::holds_alternative<std::nullptr_t> (v))
                continue;
            if (const auto* n = std::get_if<std::int64_t> (&v))
                texts[i] = std::to_string (*n);
            else if (const auto* d = std::get_if<double> (&v))
            {
                char buffer[64];
                // 17 significant digits bring a double back to exactly the same value; the default
                // of six would not.
                std::snprintf (buffer, sizeof (buffer), "%.17g", *d);
                texts[i] = buffer;
            }
            else if (const auto* s = std::get_if<std::string> (&v))
                texts[i] = *s;
            else if (const auto* b = std::get_if<Blob> (&v))
            {
                texts[i] = b->bytes;
                // Format 1 sends the bytes as binary, so zero bytes survive and lengths[i] tells
                // where they end. For the text parameters libpq ignores the length.
                formats[i] = 1;
            }
            pointers[i] = texts[i].c_str();
            lengths[i] = (int) texts[i].size();
        }

        // The final 0 asks for results in text format, which valueOf() depends on.
        auto* res = PQexecPrepared (connection, prepared.name.c_str(), (int) parameters.size(), pointers.data(),
                                    lengths.data(), formats.data(), 0);
        return collect (res, sql);
    }

    void executeScript (const std::string& sql) override
    {
        auto* res = PQexec (connection, sql.c_str());
        collect (res, sql);
    }

    // The flag is unused: PostgreSQL locks rows as they are written, so there is no database-wide
    // write lock to take at the start.
    void begin (bool) override { executeScript ("BEGIN"); }
    void commit() override { executeScript ("COMMIT"); }

    void rollback() override
    {
        // When begin() itself failed no transaction is open, and there is nothing to roll back.
        if (PQtransactionStatus (connection) != PQTRANS_IDLE)
            executeScript ("ROLLBACK");
    }

    // Waits until the lock is free. The server releases it when the transaction ends, so begin()
    // must come first; outside a transaction it would be gone as soon as the statement finished.
    void lockForMigration() override { executeScript ("SELECT pg_advisory_xact_lock (" + std::to_string (migrationLockKey) + ")"); }

    bool isUsable() const override { return connection != nullptr && PQstatus (connection) == CONNECTION_OK; }

private:
    struct Prepared
    {
        std::string name;
        int count = 0;
    };

    const Prepared& prepare (const std::string& sql)
    {
        if (const auto found = statements.find (sql); found != statements.end())
            return found->second;

        Prepared p;
        const auto numbered = PostgresDatabase::numberParameters (sql, p.count);
        p.name = "s" + std::to_string (statements.size() + 1);
        // No parameter types are given, so the server infers them from the statement. collect()
        // throws if it is rejected, before the cache is touched, so a failed statement is prepared
        // anew next time.
        collect (PQprepare (connection, p.name.c_str(), numbered.c_str(), 0, nullptr), sql);
        return statements.emplace (sql, p).first->second;
    }

    Result collect (PGresult* res, const std::string& sql)
    {
        // libpq returns a null result when it is out of memory or could not send the command; that
        // counts as a fatal error.
        const auto status = res != nullptr ? PQresultStatus (res) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        {
            const char* state = res != nullptr ? PQresultErrorField (res, PG_DIAG_SQLSTATE) : nullptr;
            const std::string message = res != nullptr ? PQresultErrorMessage (res) : PQerrorMessage (connection);
            // A broken connection is transient whatever the state says, since a retry can lease
            // another one. The kind is settled before PQclear because state points into the
            // result.
            const auto kind = isUsable() ? kindOfState (state) : DatabaseError::Kind::transient;
            PQclear (res);
            throw DatabaseError (kind, message + " (in: " + sql.substr (0, 200) + ")");
        }

        Result result;
        const auto columns = PQnfields (res);
        const auto rows = PQntuples (res);
        for (int c = 0; c < columns; ++c)
            result.columns.emplace_back (PQfname (res, c));

        for (int r = 0; r < rows; ++r)
        {
            std::vector<Value> values;
            values.reserve ((std::size_t) columns);
            for (int c = 0; c < columns; ++c)
                values.push_back (valueOf (res, r, c));
            result.rows.emplace_back (std::move (values));
        }

        const char* affected = PQcmdTuples (res);
        // Commands without a row count, such as BEGIN, give an empty string here and are stored as
        // 0.
        result.rowsAffected = affected != nullptr && *affected != 0 ? std::atoll (affected) : 0;
        PQclear (res);
        return result;
    }

    static Value valueOf (PGresult* res, int row, int column)
    {
        // Asked first because PQgetvalue returns an empty string for a null, which would otherwise
        // pass for empty text or 0.
        if (PQgetisnull (res, row, column))
            return nullptr;

        const char* text = PQgetvalue (res, row, column);
        const auto length = (std::size_t) PQgetlength (res, row, column);

        switch (PQftype (res, column))
        {
            case int2Oid:
            case int4Oid:
            case int8Oid: return (std::int64_t) std::atoll (text);
            case float4Oid:
            case float8Oid:
            // A numeric becomes a double, so digits beyond a double's precision are lost. SUM over
            // a bigint column comes this way, while COUNT(*) is an int8 and stays whole.
            case numericOid: return std::atof (text);
            case boolOid: return (std::int64_t) (text[0] == 't' ? 1 : 0);
            case byteaOid:
            {
                std::size_t size = 0;
                // In text format a bytea arrives escaped. PQunescapeBytea allocates the decoded
                // copy, which PQfreemem must free; if it returns null, the Blob stays empty.
                auto* bytes = PQunescapeBytea (reinterpret_cast<const unsigned char*> (text), &size);
                Blob blob;
                if (bytes != nullptr)
                    blob.bytes.assign (reinterpret_cast<const char*> (bytes), size);
                PQfreemem (bytes);
                return blob;
            }
            default: return std::string (text, length);
        }
    }

    PGconn* connection = nullptr;
    // Keyed by the SQL as the caller wrote it, with "?". Entries stay as long as the connection,
    // so changing values belong in parameters, not in the text, where each would add another
    // statement.
    std::unordered_map<std::string, Prepared> statements;
};
} // namespace

PostgresDatabase::PostgresDatabase (std::string u) : url (std::move (u)) {}

std::string PostgresDatabase::describe() const
{
    // what follows "?" may name a password too, so it is left out whole
    auto shown = url.substr (0, url.find ('?'));
    const auto authorityStart = shown.find ("://") + 3;
    // Without a path, find gives npos and the authority runs to the end of the text.
    const auto authorityEnd = std::min (shown.find ('/', authorityStart), shown.size());
    const auto at = shown.rfind ('@', authorityEnd);
    if (at == std::string::npos || at < authorityStart)
        return shown;
    const auto colon = shown.find (':', authorityStart);
    if (colon != std::string::npos && colon < at)
        shown.replace (colon + 1, at - colon - 1, "***");
    return shown;
}

// Rewrites each "?" outside quotes as $1, $2 and so on, and leaves their number in count. "a = ?
// AND b = '?'" becomes "a = $1 AND b = '?'" with a count of 1, which execute() compares with the
// parameters it was given.
std::string PostgresDatabase::numberParameters (const std::string& sql, int& count)
{
    std::string out;
    out.reserve (sql.size() + 16);
    count = 0;
    char quote = 0;

    for (const auto c : sql)
    {
        if (quote != 0)
        {
            out += c;
            if (c == quote)
                quote = 0; // a doubled quote closes and opens again, which comes out the same
            continue;
        }
        if (c == '\'' || c == '"')
        {
            quote = c;
            out += c;
        }
        else if (c == '?')
            out += "$" + std::to_string (++count);
        else
            out += c;
    }
    return out;
}

std::unique_ptr<Connection> PostgresDatabase::connect() { return std::make_unique<PostgresConnection> (url); }
} // namespace rivetta::service
