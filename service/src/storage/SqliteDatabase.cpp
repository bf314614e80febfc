#include "storage/SqliteDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <unordered_map>

namespace rivetta::service
{
namespace
{
constexpr int busyTimeoutMs = 15000;

// Call it straight after the failure: sqlite3_errmsg describes the latest failed call on the
// handle, so other work in between could replace the message.
[[noreturn]] void fail (sqlite3* db, int code, const std::string& what)
{
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff gives 5, SQLITE_BUSY. Constraints are compared by full code, since UNIQUE (2067) and
    // NOT NULL (1299) both reduce to 19.
    const auto primary = code & 0xff;
    auto kind = DatabaseError::Kind::other;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        kind = DatabaseError::Kind::transient;
    else if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        kind = DatabaseError::Kind::uniqueViolation;
    throw DatabaseError (kind, what + ": " + (db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (code)));
}

bool onlyBlanks (const char* text)
{
    for (; text != nullptr && *text != 0; ++text)
        if (! std::isspace ((unsigned char) *text))
            return false;
    return true;
}

class SqliteConnection : public Connection
{
public:
    explicit SqliteConnection (const std::string& file)
    {
        const auto code = sqlite3_open_v2 (file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK)
        {
            // A failed open usually still leaves a handle, which holds the message, so the text is
            // copied before the handle is closed. The destructor does not run when a constructor
            // throws, hence the close here.
            const std::string message = db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (code);
            sqlite3_close (db);
            db = nullptr;
            throw DatabaseError (DatabaseError::Kind::other, "Could not open " + file + ": " + message);
        }

        sqlite3_busy_timeout (db, busyTimeoutMs);
        // Without extended codes a duplicate key would arrive as plain SQLITE_CONSTRAINT, and
        // fail() could not recognise it as a unique violation.
        sqlite3_extended_result_codes (db, 1);
        // The busy time-out is set first because changing the journal mode may have to wait for a
        // lock. Foreign key enforcement belongs to the connection, not the file, so each new
        // connection asks for it.
        executeScript ("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    }

    ~SqliteConnection() override
    {
        // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
        // ones.
        for (auto& [sql, statement] : statements)
            sqlite3_finalize (statement);
        sqlite3_close (db);
    }

    Dialect dialect() const override { return Dialect::sqlite; }

    Result execute (const std::string& sql, const std::vector<Value>& parameters) override
    {
        auto* statement = prepare (sql);
        // A cached statement may carry state from a call that threw. Binding needs a reset
        // statement, and a reset alone keeps the old bindings.
        sqlite3_reset (statement);
        sqlite3_clear_bindings (statement);

        if ((int) parameters.size() != sqlite3_bind_parameter_count (statement))
            throw DatabaseError (DatabaseError::Kind::other, "Wrong number of parameters for: " + sql);

        for (std::size_t i = 0; i < parameters.size(); ++i)
            bind (statement, (int) i + 1, parameters[i]);

        Result result;
        const auto columns = sqlite3_column_count (statement);
        for (int c = 0; c < columns; ++c)
            result.columns.emplace_back (sqlite3_column_name (statement, c));

        for (;;)
        {
            const auto code = sqlite3_step (statement);
            if (code == SQLITE_DONE)
                break;
            if (code != SQLITE_ROW)
            {
                // The reset ends the failed statement so that it holds no lock, and it reports the
                // same error again, so fail() still finds the right message.
                sqlite3_reset (statement);
                fail (db, code, "Statement failed");
            }

            std::vector<Value> values;
            values.reserve ((std::size_t) columns);
            for (int c = 0; c < columns; ++c)
                values.push_back (columnValue (statement, c));
            result.rows.emplace_back (std::move (values));
        }

        // Counts the latest INSERT, UPDATE or DELETE on this connection; a SELECT does not change
        // it, so read it only after a write.
        result.rowsAffected = sqlite3_changes64 (db);
        sqlite3_reset (statement);
        sqlite3_clear_bindings (statement);
        return result;
    }

    void executeScript (const std::string& sql) override
    {
        char* error = nullptr;
        const auto code = sqlite3_exec (db, sql.c_str(), nullptr, nullptr, &error);
        if (code != SQLITE_OK)
        {
            const std::string message = error != nullptr ? error : "";
            sqlite3_free (error);
            const auto primary = code & 0xff;
            throw DatabaseError (primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? DatabaseError::Kind::transient
                                                                                    : DatabaseError::Kind::other,
                                 "Script failed: " + message);
        }
    }

    // BEGIN IMMEDIATE takes the write lock at once, so any waiting happens here. A plain BEGIN
    // takes no lock until its first statement.
    void begin (bool forWriting) override { executeScript (forWriting ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override { executeScript ("COMMIT"); }

    void rollback() override
    {
        // SQLite rolls back by itself after some errors, and a ROLLBACK with no open transaction
        // would then fail and hide the first error.
        if (! sqlite3_get_autocommit (db))
            executeScript ("ROLLBACK");
    }

    // BEGIN IMMEDIATE already holds the one write lock of the file.
    void lockForMigration() override {}

    bool isUsable() const override { return db != nullptr; }

private:
    // The cache matches the exact text and keeps entries until the connection closes, so values
    // belong in parameters, not in the SQL.
    sqlite3_stmt* prepare (const std::string& sql)
    {
        if (const auto found = statements.find (sql); found != statements.end())
            return found->second;

        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        const auto code = sqlite3_prepare_v3 (db, sql.c_str(), (int) sql.size() + 1, SQLITE_PREPARE_PERSISTENT, &statement, &tail);
        if (code != SQLITE_OK)
            fail (db, code, "Could not prepare: " + sql);

        // one statement per call: a second one would run unseen
        if (! onlyBlanks (tail))
        {
            sqlite3_finalize (statement);
            throw DatabaseError (DatabaseError::Kind::other, "More than one statement in: " + sql);
        }

        statements.emplace (sql, statement);
        return statement;
    }

    // SQLITE_TRANSIENT makes SQLite copy text and bytes, so the parameters need not outlive the
    // call.
    void bind (sqlite3_stmt* statement, int index, const Value& value)
    {
        int code = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t> (value))
            code = sqlite3_bind_null (statement, index);
        else if (const auto* i = std::get_if<std::int64_t> (&value))
            code = sqlite3_bind_int64 (statement, index, *i);
        else if (const auto* d = std::get_if<double> (&value))
            code = sqlite3_bind_double (statement, index, *d);
        else if (const auto* s = std::get_if<std::string> (&value))
            code = sqlite3_bind_text64 (statement, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (const auto* b = std::get_if<Blob> (&value))
            code = sqlite3_bind_blob64 (statement, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
        if (code != SQLITE_OK)
            fail (db, code, "Could not bind a parameter");
    }

    static Value columnValue (sqlite3_stmt* statement, int column)
    {
        switch (sqlite3_column_type (statement, column))
        {
            case SQLITE_INTEGER: return (std::int64_t) sqlite3_column_int64 (statement, column);
            case SQLITE_FLOAT: return sqlite3_column_double (statement, column);
            case SQLITE_TEXT:
            {
                const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
                // The length is asked for after the text, since fetching the text may convert the
                // value; using it keeps embedded zero bytes.
                return std::string (text, (std::size_t) sqlite3_column_bytes (statement, column));
            }
            case SQLITE_BLOB:
            {
                const auto* bytes = static_cast<const char*> (sqlite3_column_blob (statement, column));
                const auto size = (std::size_t) sqlite3_column_bytes (statement, column);
                // SQLite returns a null pointer for a blob of length zero, which must stay an
                // empty Blob and not become NULL.
                return Blob { bytes != nullptr ? std::string (bytes, size) : std::string() };
            }
            default: return nullptr;
        }
    }

    sqlite3* db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
};
} // namespace

SqliteDatabase::SqliteDatabase (std::string f) : file (std::move (f))
{
    std::error_code ec;
    // A failure here is not thrown; if the folder is really unusable, opening the file in
    // connect() reports it.
    std::filesystem::create_directories (std::filesystem::path (file).parent_path(), ec);
}

std::unique_ptr<Connection> SqliteDatabase::connect() { return std::make_unique<SqliteConnection> (file); }
} // namespace rivetta::service
