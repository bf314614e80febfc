// The storage under the service: one interface, SQLite and PostgreSQL behind it, and the schema steps.
#include "BackendTest.h"

#include "storage/Database.h"
#include "storage/PostgresDatabase.h"
#include "storage/Schema.h"

#include <atomic>
#include <thread>

using namespace rivetta::service;
using namespace rivetta::service::test;

namespace
{
class Storage : public BackendTest
{
protected:
    std::unique_ptr<Database> db = Database::open (database.url());
};

int count (Database& db, const std::string& sql)
{
    return (int) db.transaction (false, [&] (Connection& c) { return c.execute (sql).front().integer (0); });
}
} // namespace

TEST_P (Storage, ValuesGoInAndComeBackAsTheyWere)
{
    db->transaction (true, [] (Connection& c) {
        c.executeScript (inDialect ("CREATE TABLE t (id {ID}, n BIGINT, r {REAL}, s TEXT, b {BLOB})", c.dialect()));
    });

    const std::string bytes ("\0\x01\xff\x80 'quote' ? \\", 16);
    const std::string text = "Robert'); DROP TABLE t;-- ? $1 \xc3\xa9\xe2\x82\xac";
    db->transaction (true, [&] (Connection& c) {
        c.execute ("INSERT INTO t (n, r, s, b) VALUES (?, ?, ?, ?)", { (std::int64_t) -9007199254740993LL, 0.5, text, Blob { bytes } });
        c.execute ("INSERT INTO t (n, r, s, b) VALUES (?, ?, ?, ?)", { nullptr, nullptr, std::string(), Blob {} });
    });

    const auto rows = db->transaction (false, [] (Connection& c) { return c.execute ("SELECT n, r, s, b FROM t ORDER BY id"); });
    ASSERT_EQ (rows.rows.size(), 2u);
    EXPECT_EQ (rows.rows[0].integer (0), -9007199254740993LL);
    EXPECT_EQ (rows.rows[0].real (1), 0.5);
    EXPECT_EQ (rows.rows[0].text (2), text);
    EXPECT_EQ (rows.rows[0].text (3), bytes);
    EXPECT_TRUE (rows.rows[1].isNull (0));
    EXPECT_TRUE (rows.rows[1].isNull (1));
    EXPECT_EQ (rows.rows[1].text (2), "");
    EXPECT_EQ (rows.rows[1].text (3), "");
}

TEST_P (Storage, AFailedTransactionLeavesNothing)
{
    db->transaction (true, [] (Connection& c) { c.executeScript ("CREATE TABLE t (k TEXT PRIMARY KEY)"); });

    EXPECT_THROW (db->transaction (true, [] (Connection& c) {
        c.execute ("INSERT INTO t (k) VALUES (?)", { std::string ("a") });
        throw std::runtime_error ("the work failed");
    }),
                  std::runtime_error);
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM t"), 0);

    // a clash on a unique key says so, and the pooled connection is fit for the next transaction
    db->transaction (true, [] (Connection& c) { c.execute ("INSERT INTO t (k) VALUES (?)", { std::string ("a") }); });
    try
    {
        db->transaction (true, [] (Connection& c) { c.execute ("INSERT INTO t (k) VALUES (?)", { std::string ("a") }); });
        FAIL() << "a second row with the same key went in";
    }
    catch (const DatabaseError& e)
    {
        EXPECT_EQ (e.kind, DatabaseError::Kind::uniqueViolation) << e.what();
    }
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM t"), 1);
}

TEST_P (Storage, OneCallRunsOneStatementWithItsParametersOnly)
{
    db->transaction (true, [] (Connection& c) { c.executeScript ("CREATE TABLE t (k TEXT)"); });

    // a second statement in the text is never run
    EXPECT_THROW (db->transaction (true, [] (Connection& c) { c.execute ("INSERT INTO t (k) VALUES ('a'); DROP TABLE t"); }), DatabaseError);
    // nor does a count of parameters that does not fit the statement
    EXPECT_THROW (db->transaction (true, [] (Connection& c) { c.execute ("INSERT INTO t (k) VALUES (?)", {}); }), DatabaseError);
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM t"), 0);
}

TEST_P (Storage, MigrationRunsEachStepOnceAcrossProcessesAtOnce)
{
    // eight services starting together on a new database: the steps run once, in one transaction each time
    std::vector<std::thread> starters;
    std::atomic<int> failures { 0 };
    for (int i = 0; i < 8; ++i)
        starters.emplace_back ([&] {
            try
            {
                auto own = Database::open (database.url());
                migrate (*own);
            }
            catch (const std::exception&)
            {
                ++failures;
            }
        });
    for (auto& t : starters)
        t.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (schemaVersion (*db), migrations().back().version);
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM schema_migrations"), (int) migrations().size());
    // the one-time welcome went in once
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM news"), 1);
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM product_versions"), 1);

    const auto again = migrate (*db);
    EXPECT_EQ (again.from, again.to);
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM news"), 1);
}

TEST_P (Storage, AFailingStepLeavesTheSchemaAsItWas)
{
    migrate (*db);
    const auto before = schemaVersion (*db);

    auto steps = migrations();
    steps.push_back ({ before + 1, "a table", [] (Connection& c) { c.executeScript ("CREATE TABLE added (k TEXT)"); } });
    steps.push_back ({ before + 2, "a broken step", [] (Connection& c) { c.executeScript ("CREATE TABLE added (k TEXT)"); } });

    EXPECT_THROW (migrate (*db, steps), DatabaseError);
    EXPECT_EQ (schemaVersion (*db), before);
    // the first new step went back with the second: the table is not there
    EXPECT_THROW (count (*db, "SELECT COUNT(*) FROM added"), DatabaseError);

    steps.pop_back();
    EXPECT_EQ (migrate (*db, steps).to, before + 1);
    EXPECT_EQ (count (*db, "SELECT COUNT(*) FROM added"), 0);
}

TEST_P (Storage, ANewerDatabaseIsRefused)
{
    migrate (*db);
    auto steps = migrations();
    steps.push_back ({ steps.back().version + 1, "from a newer service", [] (Connection&) {} });
    migrate (*db, steps);

    try
    {
        migrate (*db);
        FAIL() << "an older service ran on a newer database";
    }
    catch (const DatabaseError& e)
    {
        EXPECT_NE (std::string (e.what()).find ("newer than this service knows"), std::string::npos) << e.what();
    }
}

RIVETTA_ON_EVERY_BACKEND (Storage);

TEST (PostgresStatements, QuestionMarksInQuotesStayText)
{
    int count = 0;
    EXPECT_EQ (PostgresDatabase::numberParameters ("SELECT '?', \"a?\", ? FROM t WHERE x = ? AND y = 'it''s ?'", count),
               "SELECT '?', \"a?\", $1 FROM t WHERE x = $2 AND y = 'it''s ?'");
    EXPECT_EQ (count, 2);
}

TEST (PostgresStatements, ThePasswordOfAnAddressIsNeverShown)
{
    for (const auto& [url, shown] : std::vector<std::pair<std::string, std::string>> {
             { "postgresql://rivetta:s3cret@db.example.org:5432/community", "postgresql://rivetta:***@db.example.org:5432/community" },
             { "postgresql://rivetta@db.example.org/community?password=s3cret", "postgresql://rivetta@db.example.org/community" },
             { "postgresql:///community?host=/run/postgresql", "postgresql:///community" } })
        EXPECT_EQ (PostgresDatabase (url).describe(), shown);
}
