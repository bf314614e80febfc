#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Starts the real rivetta-service for a test: on a free port of 127.0.0.1, with a data folder and a
// database of the test's own, on SQLite or on PostgreSQL. Links nothing of the service, and no JUCE, so
// the service's own tests and the program's client tests both use it.
namespace rivetta::service::test
{
enum class Backend
{
    sqlite,
    postgresql
};

const char* nameOf (Backend backend);

// So a failing test names its database in the report.
inline void PrintTo (Backend backend, std::ostream* out) { *out << nameOf (backend); }

// A folder of the test's own under the system's temporary folder, removed with everything in it.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// The libpq address of the PostgreSQL server the tests may make databases on: RIVETTA_TEST_POSTGRESQL,
// else the one the test run started (service/tests/postgresql-for-tests.sh). Empty when there is none.
std::string postgresqlServer();

// A database for one test. For PostgreSQL a new database on the tests' server, dropped at the end.
class TestDatabase
{
public:
    TestDatabase (Backend backend, const ScratchFolder& scratch);
    ~TestDatabase();

    Backend backend() const { return kind; }
    // What the service's --database takes.
    const std::string& url() const { return address; }
    // Runs SQL on it (a test's own look at the tables or a change the service would never make, such as
    // moving a session's last use back a month). The rows come back one a line, columns split by "|".
    std::string query (const std::string& sql) const;

private:
    Backend kind;
    std::string address, adminAddress, name;
};

struct CommandResult
{
    int exitCode = -1;
    std::string output; // standard output and error together
};

class RunningService
{
public:
    struct Settings
    {
        std::vector<std::string> extraArguments;
        int threads = 8;
        // the data folder, when several services share one; empty: one of its own
        std::string dataFolder;
    };

    RunningService (const TestDatabase& database, const ScratchFolder& scratch);
    RunningService (const TestDatabase& database, const ScratchFolder& scratch, Settings settings);
    // Stops it (SIGTERM, then SIGKILL after 10 s).
    ~RunningService();

    bool isRunning() const;
    int port() const { return listeningPort; }
    // "http://127.0.0.1:<port>/"
    std::string address() const;
    const std::string& dataFolder() const { return data; }
    // Everything it printed so far.
    std::string log() const;
    // Stops it and answers its exit code.
    int stop();

    // An administration command on the same database and data folder ("post-news", "--headline", …).
    CommandResult command (const std::vector<std::string>& arguments) const;

private:
    const TestDatabase& database;
    std::string data, logFile;
    int pid = -1, listeningPort = 0;
};

// Runs the service program with these arguments and waits for it.
CommandResult runServiceProgram (const std::vector<std::string>& arguments);
// Where the service program is.
std::string serviceProgram();
} // namespace rivetta::service::test
