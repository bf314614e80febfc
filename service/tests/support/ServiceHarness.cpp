/*
 * Launches the service program as a child process for tests, and makes the folders and databases
 * it runs on. Each launch goes through spawn, which sends the child's output to a file; the port,
 * start-up errors and a command's output are all read back from there. A test makes a
 * ScratchFolder, then a TestDatabase, then a RunningService. The service keeps a reference to the
 * database, so destruction in reverse order stops the process before its database and files go.
 */
#include "ServiceHarness.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace rivetta::service::test
{
namespace
{
// A missing or empty file gives an empty string, so a log can be polled before the child has
// written to it.
std::string readWhole (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins the process id, a counter and up to 24 random bits, as in 4711_1_a3f09c. The counter
// separates names made in one process. Lower-case letters, digits and underscores let the name
// stand unquoted in SQL.
std::string randomSuffix()
{
    static std::atomic<int> counter { 0 };
    std::random_device device;
    std::ostringstream s;
    s << getpid() << "_" << ++counter << "_" << std::hex << (device() & 0xffffff);
    return s.str();
}

// Starts the program with its output going to the file; answers its process id.
int spawn (const std::vector<std::string>& arguments, const std::string& outputFile)
{
    std::vector<char*> argv;
    // argv holds bare pointers into this copy and into the caller's strings, so both must live
    // until posix_spawn returns.
    const auto program = serviceProgram();
    argv.push_back (const_cast<char*> (program.c_str()));
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptor 1 is opened first and then copied to 2, so output and errors share one open file.
    // The other way round, errors would go to the test's own output.
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    // the test's own blocked signals must not reach the service
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attributes, &none);
    sigset_t defaults;
    sigemptyset (&defaults);
    // An ignored signal stays ignored across exec, so these go back to their defaults; otherwise a
    // test that ignores SIGTERM would pass that on to the service.
    sigaddset (&defaults, SIGPIPE);
    sigaddset (&defaults, SIGTERM);
    sigaddset (&defaults, SIGINT);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    // Without these flags the mask and the defaults set above are not applied.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const auto failed = posix_spawn (&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (failed != 0)
        throw std::runtime_error ("Could not start " + program);
    return pid;
}

// Blocks until the child ends, and waits again when a signal interrupts it. A child killed by
// signal 9 gives 128 + 9 = 137, as in a shell; -1 means the wait itself failed.
int waitForExit (int pid)
{
    int status = 0;
    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

// libpq's address with another database in it ("postgresql:///postgres?host=…" → "…///name?host=…").
std::string withDatabase (const std::string& url, const std::string& name)
{
    const auto authority = url.find ("://");
    if (authority == std::string::npos)
        throw std::runtime_error ("Not a postgresql:// address: " + url);
    const auto pathStart = url.find ('/', authority + 3);
    const auto query = url.find ('?');
    const auto head = pathStart == std::string::npos ? url.substr (0, query) : url.substr (0, pathStart);
    return head + "/" + name + (query == std::string::npos ? std::string() : url.substr (query));
}

std::string runPostgres (const std::string& url, const std::string& sql)
{
    // libpq gives back a connection object even when connecting fails, and PQfinish must free it.
    // The message belongs to that object, so it is copied first.
    auto* connection = PQconnectdb (url.c_str());
    if (PQstatus (connection) != CONNECTION_OK)
    {
        const std::string message = PQerrorMessage (connection);
        PQfinish (connection);
        throw std::runtime_error ("Could not connect to the tests' PostgreSQL: " + message);
    }

    auto* result = PQexec (connection, sql.c_str());
    const auto status = PQresultStatus (result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    {
        const std::string message = PQresultErrorMessage (result);
        PQclear (result);
        PQfinish (connection);
        throw std::runtime_error ("PostgreSQL refused \"" + sql + "\": " + message);
    }

    std::string rows;
    for (int r = 0; r < PQntuples (result); ++r)
    {
        for (int c = 0; c < PQnfields (result); ++c)
            rows += (c > 0 ? "|" : "") + std::string (PQgetvalue (result, r, c));
        rows += "\n";
    }
    PQclear (result);
    PQfinish (connection);
    return rows;
}

std::string runSqlite (const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a file that does not exist is an error, so a query works once the
    // service has made the database. sqlite3_close is needed even after a failed open.
    if (sqlite3_open_v2 (file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    {
        sqlite3_close (db);
        throw std::runtime_error ("Could not open " + file);
    }
    // The service may hold the lock while it writes; this waits up to 10 s for it instead of
    // failing at once.
    sqlite3_busy_timeout (db, 10000);

    std::string rows;
    char* error = nullptr;
    const auto code = sqlite3_exec (
        db, sql.c_str(), [] (void* out, int columns, char** values, char**) {
            auto& text = *static_cast<std::string*> (out);
            for (int c = 0; c < columns; ++c)
                text += (c > 0 ? "|" : "") + std::string (values[c] != nullptr ? values[c] : "");
            text += "\n";
            return 0;
        },
        &rows, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free (error);
    sqlite3_close (db);
    if (code != SQLITE_OK)
        throw std::runtime_error ("SQLite refused \"" + sql + "\": " + message);
    return rows;
}
} // namespace

const char* nameOf (Backend backend) { return backend == Backend::sqlite ? "SQLite" : "PostgreSQL"; }

std::string serviceProgram() { return RIVETTA_SERVICE_EXE; }

ScratchFolder::ScratchFolder()
{
    // mkdtemp writes the name it made over the six X's in the string's own buffer, so pattern
    // holds the real path afterwards.
    auto pattern = (fs::temp_directory_path() / "rivetta-service-test.XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("Could not make a scratch folder");
    folder = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    fs::remove_all (folder, ec);
}

std::string postgresqlServer()
{
    if (const auto* given = std::getenv ("RIVETTA_TEST_POSTGRESQL"); given != nullptr && *given != 0)
        return given;
    auto started = readWhole (RIVETTA_TEST_POSTGRESQL_STATE "/url");
    // A trailing newline would become part of the address. A missing file leaves the address
    // empty.
    while (! started.empty() && (started.back() == '\n' || started.back() == ' '))
        started.pop_back();
    return started;
}

TestDatabase::TestDatabase (Backend backend, const ScratchFolder& scratch) : kind (backend)
{
    if (kind == Backend::sqlite)
    {
        address = "sqlite://" + scratch.path() + "/test.sqlite3";
        return;
    }

    adminAddress = postgresqlServer();
    if (adminAddress.empty())
        throw std::runtime_error ("No PostgreSQL server for the tests: set RIVETTA_TEST_POSTGRESQL, or run the tests through ctest, "
                                  "which starts one (service/tests/postgresql-for-tests.sh)");
    name = "rivetta_test_" + randomSuffix();
    runPostgres (adminAddress, "CREATE DATABASE " + name);
    // adminAddress is kept beside the new address because PostgreSQL cannot drop the database a
    // session is connected to.
    address = withDatabase (adminAddress, name);
}

TestDatabase::~TestDatabase()
{
    if (kind != Backend::postgresql || name.empty())
        return;
    try
    {
        // FORCE ends sessions that are still connected, which would otherwise make the drop fail.
        // Errors are swallowed because an exception leaving a destructor ends the program.
        runPostgres (adminAddress, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    catch (const std::exception&)
    {
    }
}

std::string TestDatabase::query (const std::string& sql) const
{
    return kind == Backend::sqlite ? runSqlite (address.substr (9), sql) : runPostgres (address, sql);
}

//==============================================================================
RunningService::RunningService (const TestDatabase& db, const ScratchFolder& scratch) : RunningService (db, scratch, Settings()) {}

RunningService::RunningService (const TestDatabase& db, const ScratchFolder& scratch, Settings settings) : database (db)
{
    data = settings.dataFolder.empty() ? scratch.path() + "/data-" + randomSuffix() : settings.dataFolder;
    logFile = scratch.path() + "/service-" + randomSuffix() + ".log";

    // Port 0 lets the system choose a free port, so services can run side by side; the real number
    // is read from the log below.
    std::vector<std::string> arguments { "serve", "--listen", "127.0.0.1:0", "--data", data, "--database", database.url(),
                                         "--threads", std::to_string (settings.threads) };
    arguments.insert (arguments.end(), settings.extraArguments.begin(), settings.extraArguments.end());
    pid = spawn (arguments, logFile);

    // the service prints its address once it takes requests
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    const std::string marker = "rivetta-service listening on http://127.0.0.1:";
    for (;;)
    {
        const auto text = log();
        if (const auto at = text.find (marker); at != std::string::npos)
        {
            listeningPort = std::atoi (text.c_str() + at + marker.size());
            break;
        }
        if (! isRunning() || std::chrono::steady_clock::now() > deadline)
        {
            // A constructor that throws runs no destructor, so a child still alive would be left
            // behind without this.
            stop();
            throw std::runtime_error ("rivetta-service did not start:\n" + text);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

RunningService::~RunningService() { stop(); }

bool RunningService::isRunning() const
{
    if (pid <= 0)
        return false;
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == 0;
}

std::string RunningService::address() const { return "http://127.0.0.1:" + std::to_string (listeningPort) + "/"; }

std::string RunningService::log() const { return readWhole (logFile); }

int RunningService::stop()
{
    // A second call, such as the destructor's after a test's own stop(), ends here.
    if (pid <= 0)
        return -1;

    kill (pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int status = 0;
    for (;;)
    {
        const auto done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    pid = -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

CommandResult RunningService::command (const std::vector<std::string>& arguments) const
{
    auto all = arguments;
    // The command is a process of its own beside the service, and reaches the same tables and
    // files through these two options.
    all.insert (all.end(), { "--data", data, "--database", database.url() });
    return runServiceProgram (all);
}

CommandResult runServiceProgram (const std::vector<std::string>& arguments)
{
    // spawn appends to its file, so a fresh name keeps old output out of the result.
    const auto output = (fs::temp_directory_path() / ("rivetta-service-command-" + randomSuffix() + ".out")).string();
    CommandResult result;
    result.exitCode = waitForExit (spawn (arguments, output));
    result.output = readWhole (output);
    std::error_code ec;
    fs::remove (output, ec);
    return result;
}
} // namespace rivetta::service::test
