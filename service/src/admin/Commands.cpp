/*
 * Runs the service's command line: it picks a command, checks its options, opens and migrates the
 * database and does the work. runCommand() is the way in; its table maps a name to a function and
 * the options that function accepts, while a second table holds the help texts. The functions
 * return the process's exit code, and exceptions that leave them become a message in runCommand().
 * Most commands do a short transaction or two and end, but serve() stays, running the HTTP server
 * beside a signal thread and a tidying thread that have to be joined before its objects go.
 */
#include "admin/Commands.h"
#include "Clock.h"
#include "ProductInfo.h"
#include "Text.h"
#include "accounts/AccountEndpoints.h"
#include "accounts/AccountStore.h"
#include "accounts/Secrets.h"
#include "admin/CommandLine.h"
#include "content/NewsEndpoints.h"
#include "content/SiteEndpoints.h"
#include "limits/RateLimits.h"
#include "reports/ReportEndpoints.h"
#include "storage/Schema.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace rivetta::service
{
namespace
{
namespace fs = std::filesystem;

// Help for one command. The name must equal the one in runCommand()'s table, since the help found
// by that name is used there without a null check.
struct CommandHelp
{
    const char* name;
    const char* synopsis;
    const char* description;
};

// Appended by printHelp() to the text of whichever command is explained, so the entries below
// leave these two options out of their descriptions.
const char* const databaseOptions = "  --data DIR        the service's data folder (its SQLite database and stored files)\n"
                                    "  --database URL    sqlite:///absolute/file or postgresql://user@host/db (libpq's form;\n"
                                    "                    postgresql:///db?host=/socket/folder for a local socket);\n"
                                    "                    default: the SQLite file rivetta.sqlite3 in the data folder\n";

// Usage lists the commands in this order. A new command needs an entry here and one in
// runCommand().
const CommandHelp commands[] = {
    { "serve", "serve --listen HOST:PORT --data DIR [--database URL] [--tls-cert FILE --tls-key FILE]\n"
               "      [--public-url URL] [--trusted-proxy ADDRESS]... [--threads N]",
      "Serves the program's web service. Port 0 takes any free port. Prints \"rivetta-service listening on <address>\"\n"
      "once it takes requests, and stops on SIGINT or SIGTERM. The schema is brought up to date first.\n"
      "  --listen HOST:PORT  where to listen (127.0.0.1:8080; [::1]:8080; 0.0.0.0:443)\n"
      "  --tls-cert FILE     serve https with this certificate chain (PEM), with --tls-key\n"
      "  --tls-key FILE      the certificate's private key (PEM)\n"
      "  --public-url URL    the address clients reach the service at, when a reverse proxy stands in\n"
      "                      front (links in replies start with it); default: the listening address\n"
      "  --trusted-proxy A   a reverse proxy's address: its X-Forwarded-For names the client (repeatable)\n"
      "  --threads N         requests served at once (16)\n" },
    { "migrate", "migrate --data DIR [--database URL]", "Brings the database's schema up to date and prints its version.\n" },
    { "post-news", "post-news --data DIR [--database URL] --headline TEXT --body TEXT\n"
                   "      [--action TEXT --action-url URL] [--image FILE | --image-url URL]",
      "Posts a news item; the newest come first in the program's news list. --image copies a JPEG or PNG\n"
      "into the service's stored files; --action adds a button that opens --action-url (a link ending in\n"
      ".zip installs that pack into the program's library).\n" },
    { "list-news", "list-news --data DIR [--database URL]", "Lists the news items, newest first, with their ids.\n" },
    { "withdraw-news", "withdraw-news ID --data DIR [--database URL]", "Takes a news item off the list.\n" },
    { "set-version", "set-version VERSION --data DIR [--database URL] [--product NAME] [--download URL-OR-PATH]\n"
                     "      [--sha256 HEX] [--date SECONDS]",
      "Sets what the update check answers for a product (default \"QM Rivetta\"): its current version, the\n"
      "installer's address (a web address, or a path below the site root, which the program's own update\n"
      "check downloads), the installer's SHA-256 (the program starts no installer that does not match it)\n"
      "and its release time (seconds since 1970; default now).\n" },
    { "grant-curator", "grant-curator EMAIL --data DIR [--database URL] [--revoke]",
      "Gives the account the curator role (the program then offers it the curator tools), or takes it\n"
      "away with --revoke. The account's next sign-in shows the change.\n" },
    { "list-reports", "list-reports --data DIR [--database URL] [--kind session|crash|error] [--limit N] [--show ID]",
      "Lists the reports the program sent (newest first, 50 unless --limit), or prints one report whole\n"
      "with its crash log (--show).\n" },
};

// The stream is a parameter because the same text is an answer on standard output when asked for
// and a complaint on standard error when the command is missing or unknown.
void printUsage (std::ostream& out)
{
    out << "rivetta-service: the web service of " << productName << " (accounts, news, updates and reports).\n\n"
        << "Commands:\n";
    for (const auto& c : commands)
        out << "  rivetta-service " << c.synopsis << "\n";
    out << "\nrivetta-service COMMAND --help explains a command.\n";
}

// The pointer leads into the static table and stays valid for the whole run; null when no name
// matches.
const CommandHelp* findCommand (const std::string& name)
{
    for (const auto& c : commands)
        if (name == c.name)
            return &c;
    return nullptr;
}

int printHelp (const CommandHelp& c)
{
    std::cout << "rivetta-service " << c.synopsis << "\n\n"
              << c.description << databaseOptions;
    return 0;
}

// Returns the exit code, so that a caller can report and leave in one statement. Code 2 covers
// wrong usage as well as failed work; serve() uses 1 for a server that ended badly.
int fail (const std::string& message)
{
    std::cerr << "rivetta-service: " << message << "\n";
    return 2;
}

// Owns the open database. dataFolder is empty when the command was given --database alone, so code
// that stores files has to check it first.
struct Opened
{
    std::unique_ptr<Database> db;
    std::string dataFolder;
};

// The database a command works on, migrated; a message when there is none.
std::optional<Opened> openDatabase (const CommandLine& args, std::string& problem)
{
    // The message is set for missing options; an exception from opening or migrating passes
    // through to runCommand().
    Opened o;
    o.dataFolder = args.optionOr ("data", "");
    auto url = args.optionOr ("database", "");

    if (! o.dataFolder.empty())
    {
        std::error_code ec;
        fs::create_directories (o.dataFolder, ec);
        // Made absolute, so that a later change of working directory does not matter: "../store"
        // given in /srv/data becomes /srv/store.
        o.dataFolder = fs::absolute (o.dataFolder, ec).lexically_normal().string();
    }
    // An explicit --database wins over the SQLite file in the data folder, while the folder is
    // still returned as the place for stored files.
    if (url.empty())
    {
        if (o.dataFolder.empty())
        {
            problem = "give the data folder (--data DIR) or the database (--database URL)";
            return std::nullopt;
        }
        url = Database::defaultUrlForDataFolder (o.dataFolder);
    }

    o.db = Database::open (url);
    // Done for the listing commands too, so the queries below can count on the current schema.
    migrate (*o.db);
    return o;
}

// Reads the whole file into memory, in binary mode so that no byte is changed. An empty file gives
// an empty string, which postNews() then refuses as no image.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("Could not read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The time is in UTC, though the text does not say so: 0 gives "1970-01-01 00:00:00". gmtime_r
// fills a local struct instead of the shared one that gmtime uses.
std::string timeText (std::int64_t seconds)
{
    const auto t = (std::time_t) seconds;
    std::tm utc {};
    gmtime_r (&t, &utc);
    char text[32];
    std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

//==============================================================================
// Serving: the HTTP server, a thread that waits for the stop signals and one that tidies the database.
class Stopper
{
public:
    void stop()
    {
        {
            // The flag changes under the lock, so a thread that has just tested it and is about to
            // sleep cannot miss the wake-up. It is not reset, so a second stop() does no harm.
            const std::lock_guard<std::mutex> sl (lock);
            stopped = true;
        }
        wake.notify_all();
    }

    // False once stop() was called; otherwise waits up to the time.
    bool waitFor (std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> sl (lock);
        // wait_for answers the flag's value on return, whether it was woken or ran out of time,
        // and does not sleep at all when the flag is already set.
        return ! wake.wait_for (sl, time, [this] { return stopped; });
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool stopped = false;
};

// Splits the address into the host and port of options. These may already be written when the
// answer is false, as for port 70000, so the caller must then give them up.
bool parseListen (const std::string& text, ServiceOptions& options)
{
    std::string host, port;
    if (! text.empty() && text.front() == '[')
    {
        // The brackets keep an IPv6 address's own colons apart from the port's: "[::1]:8080" has
        // "]:" at 4, which gives the host "::1" and the port "8080".
        const auto close = text.find ("]:");
        if (close == std::string::npos)
            return false;
        host = text.substr (1, close - 1);
        port = text.substr (close + 2);
    }
    else
    {
        const auto colon = text.rfind (':');
        if (colon == std::string::npos)
            return false;
        host = text.substr (0, colon);
        port = text.substr (colon + 1);
    }
    // Digits alone and at most five of them keep std::stoi from throwing: 99999 still fits an int
    // and is refused by the range check below. Port 0 passes.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of ("0123456789") != std::string::npos)
        return false;
    options.host = host;
    options.port = std::stoi (port);
    return options.port <= 65535;
}

// Checks the options first, then blocks the signals, opens the database, registers the routes and
// binds, and starts its own threads last. Returns after the server has ended and both threads are
// joined.
int serve (const CommandLine& args)
{
    ServiceOptions options;
    if (! parseListen (args.optionOr ("listen", "127.0.0.1:8080"), options))
        return fail ("--listen wants HOST:PORT, such as 127.0.0.1:8080");

    options.tlsCertificate = args.optionOr ("tls-cert", "");
    options.tlsKey = args.optionOr ("tls-key", "");
    // Both or neither: one without the other is refused, so the server does not start with half a
    // TLS setup.
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        return fail ("https needs both --tls-cert and --tls-key");
    options.publicUrl = args.optionOr ("public-url", "");
    if (! options.publicUrl.empty() && ! Text::isWebAddress (options.publicUrl))
        return fail ("--public-url wants an http:// or https:// address");
    options.trustedProxies = args.options ("trusted-proxy");
    // atoi gives 0 for text that is no number, which max raises to one thread.
    options.threads = std::max (1, std::atoi (args.optionOr ("threads", "16").c_str()));

    // Needed even with --database, because uploaded files live in the folder and not in the
    // database.
    if (! args.option ("data"))
        return fail ("serve needs its data folder (--data DIR)");

    // The stop signals are taken by one thread alone; every thread started from here on blocks them.
    sigset_t signals;
    // A new thread inherits the signal mask of the one that starts it, so this has to come before
    // anything that may start threads. A thread left unblocked could receive SIGTERM with its
    // default action, which ends the process without the orderly stop below.
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal (SIGPIPE, SIG_IGN);

    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);
    options.dataFolder = opened->dataFolder;

    // Each of these is built on earlier ones, and destruction runs in reverse, so the server goes
    // before the context, the file store and the database.
    FileStore files (options.dataFolder);
    ServiceContext context (options, *opened->db, files);
    HttpService http (context);
    addAccountRoutes (http);
    addNewsRoutes (http);
    addReportRoutes (http);
    addSiteRoutes (http);

    // Bound before the threads below exist: returning past a std::thread that is still joinable
    // would terminate the process.
    if (http.bind() == 0)
        return fail ("could not listen on " + args.optionOr ("listen", "127.0.0.1:8080"));

    Stopper stopper;
    // sigwait hands over the blocked signal in an ordinary thread, where taking locks and stopping
    // the server are allowed; a signal handler could do neither.
    std::thread signalWaiter ([&] {
        int received = 0;
        sigwait (&signals, &received);
        http.stop();
        stopper.stop();
    });

    // Ended sessions and old rate events go from time to time; any process may do it.
    std::thread tidier ([&] {
        // The first round comes ten minutes after the start. stop() wakes the wait early, so
        // shutting down does not have to sit out the rest of it.
        while (stopper.waitFor (std::chrono::minutes (10)))
        {
            try
            {
                context.db.transaction (true, [] (Connection& c) {
                    RateLimits::prune (c);
                    Sessions::prune (c);
                });
            }
            catch (const std::exception& e)
            {
                // An exception that left the thread's function would terminate the process, so a
                // failed round is logged and the next one tries again.
                std::cerr << "Tidying the database failed: " << e.what() << "\n";
            }
        }
    });

    // Printed after bind(), since a requested port 0 has no real number before that. std::endl
    // flushes, so a program reading through a pipe sees the line at once.
    std::cout << "rivetta-service listening on " << context.publicBase() << " (database " << context.db.describe() << ")" << std::endl;
    const bool served = http.run();

    // Repeats what the signal thread did when a signal ended the server, and is what stops the
    // tidier when run() returned by itself. The tidier uses the context, so it must be joined
    // before that is destroyed.
    stopper.stop();
    tidier.join();
    // the waiter may still wait for a signal when the server stopped by itself
    pthread_kill (signalWaiter.native_handle(), SIGTERM);
    // A thread's handle stays valid until it is joined, so the signal has to be sent before this.
    // A waiter woken that way still calls http.stop(), which must therefore bear being called
    // after run() has returned.
    signalWaiter.join();

    std::cout << "rivetta-service stopped" << std::endl;
    return served ? 0 : 1;
}

// The work is already done inside openDatabase(); what is left is to print the version reached.
int migrateCommand (const CommandLine& args)
{
    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);
    std::cout << "Schema version " << schemaVersion (*opened->db) << "\n";
    return 0;
}

// The texts are checked before the database is opened, the image after it, because storing a file
// needs the data folder that openDatabase() worked out.
int postNews (const CommandLine& args)
{
    NewsItem item;
    item.headline = args.optionOr ("headline", "");
    item.body = args.optionOr ("body", "");
    item.action = args.optionOr ("action", "");
    item.actionUrl = args.optionOr ("action-url", "");
    if (item.headline.empty() || item.body.empty())
        return fail ("post-news needs --headline and --body");
    if (! item.action.empty() && ! Text::isWebAddress (item.actionUrl))
        return fail ("--action needs an --action-url (an http:// or https:// address)");
    for (const auto* text : { &item.headline, &item.body, &item.action, &item.actionUrl })
        if (! Text::isValidUtf8 (*text))
            return fail ("the texts must be UTF-8");

    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);

    // When both are given, --image wins and --image-url is not looked at.
    if (const auto image = args.option ("image"))
    {
        if (opened->dataFolder.empty())
            return fail ("--image needs the data folder (--data DIR), where stored files are kept");
        const auto bytes = readFile (*image);
        // The content decides, not the file's name: PNG by its eight-byte signature, JPEG by its
        // first two bytes. The casts matter where char is signed, since 0xff would otherwise
        // compare as -1 and not match.
        const bool png = bytes.rfind ("\x89PNG\r\n\x1a\n", 0) == 0;
        const bool jpeg = bytes.size() > 3 && (unsigned char) bytes[0] == 0xff && (unsigned char) bytes[1] == 0xd8;
        if (! png && ! jpeg)
            return fail ("--image must be a PNG or JPEG file");
        // Stored before the item is written, so if put() throws, no item is posted that refers to
        // a missing picture.
        item.image = FileStore (opened->dataFolder).put (bytes, png ? "png" : "jpg");
    }
    else if (const auto address = args.option ("image-url"))
    {
        if (! Text::isWebAddress (*address))
            return fail ("--image-url wants an http:// or https:// address");
        item.image = *address;
    }

    const auto id = opened->db->transaction (true, [&] (Connection& c) { return News::post (c, item); });
    std::cout << "Posted news item " << id << "\n";
    return 0;
}

int listNews (const CommandLine& args)
{
    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);
    const auto found = opened->db->transaction (false, [] (Connection& c) {
        // Withdrawn items are listed too and marked below; the id settles the order of items
        // posted in the same second.
        return c.execute ("SELECT id, posted_at, headline, withdrawn_at FROM news ORDER BY posted_at DESC, id DESC");
    });
    for (const auto& row : found.rows)
        std::cout << row.integer (0) << "  " << timeText (row.integer (1)) << "  " << row.text (2) << (row.isNull (3) ? "" : "  (withdrawn)") << "\n";
    return 0;
}

int withdrawNews (const CommandLine& args)
{
    if (args.arguments().size() != 1)
        return fail ("withdraw-news takes the item's id");
    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);
    // atoll reads leading digits and gives 0 when there are none, so a word in place of an id is
    // looked up as item 0.
    const auto id = std::atoll (args.arguments().front().c_str());
    const auto done = opened->db->transaction (true, [&] (Connection& c) { return News::withdraw (c, id); });
    if (! done)
        return fail ("there is no news item " + args.arguments().front() + " on the list");
    std::cout << "Withdrew news item " << id << "\n";
    return 0;
}

// Everything given is checked before the database is opened, so a refused value leaves the stored
// version as it was.
int setVersion (const CommandLine& args)
{
    if (args.arguments().size() != 1)
        return fail ("set-version takes the version (8.29)");

    ProductVersion v;
    v.product = args.optionOr ("product", productName);
    v.version = args.arguments().front();
    v.download = args.optionOr ("download", "");
    v.releasedAt = args.option ("date") ? std::atoll (args.option ("date")->c_str()) : Clock::seconds();
    // Lower-cased before the check, so a checksum typed in capitals passes and is kept in one
    // form. Leaving it out is allowed and stores an empty text.
    v.sha256 = Text::lowerAscii (args.optionOr ("sha256", ""));
    if (! v.sha256.empty() && (v.sha256.size() != 64 || v.sha256.find_first_not_of ("0123456789abcdef") != std::string::npos))
        return fail ("--sha256 wants the installer's SHA-256 as 64 hex digits");

    // "8.29" passes; "8.29b" and "v8.29" do not.
    if (v.version.empty() || v.version.find_first_not_of ("0123456789.") != std::string::npos)
        return fail ("a version is digits and dots (8.29)");
    if (! v.download.empty() && (! Text::isValidUtf8 (v.download) || Text::hasControlCharacters (v.download)))
        return fail ("--download wants an address or a path below the site root");

    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);
    opened->db->transaction (true, [&] (Connection& c) { Versions::set (c, v); });
    std::cout << v.product << " " << v.version << " is the current version\n";
    return 0;
}

int grantCurator (const CommandLine& args)
{
    if (args.arguments().size() != 1)
        return fail ("grant-curator takes the account's e-mail");
    const auto email = args.arguments().front();
    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);

    const bool revoke = args.flag ("revoke");
    // Both branches answer whether the account exists, so repeating a grant, or revoking a role
    // that is not held, still reports success. The lookup and the change share one transaction.
    const auto found = opened->db->transaction (true, [&] (Connection& c) {
        return revoke ? AccountStore::revokeRole (c, email, AccountStore::curatorRole) : AccountStore::grantRole (c, email, AccountStore::curatorRole);
    });
    if (! found)
        return fail ("there is no account with the e-mail " + email);
    std::cout << email << (revoke ? " is no longer a curator\n" : " is a curator\n");
    return 0;
}

// Has two modes: --show prints one report whole and returns, and otherwise one line per report is
// printed.
int listReports (const CommandLine& args)
{
    std::string problem;
    auto opened = openDatabase (args, problem);
    if (! opened)
        return fail (problem);
    auto& db = *opened->db;

    // --kind and --limit have no effect together with --show.
    if (const auto show = args.option ("show"))
    {
        const auto id = std::atoll (show->c_str());
        const auto found = db.transaction (false, [&] (Connection& c) {
            // Columns are read by position below, from 0 for kind to 14 for truncated, so a new
            // one belongs at the end.
            return c.execute ("SELECT kind, received_at, address, claimed_email, account_id, product, version, os, host, region, subject, message, "
                              "attachment, attachment_size, truncated FROM reports WHERE id = ?",
                              { id });
        });
        if (found.empty())
            return fail ("there is no report " + *show);
        const auto& r = found.front();
        std::cout << "Report " << id << " (" << r.text (0) << ") at " << timeText (r.integer (1)) << " from " << r.text (2) << "\n"
                  << "Account: " << (r.isNull (4) ? std::string ("none") : std::to_string (r.integer (4))) << "  claimed e-mail: " << r.text (3) << "\n"
                  << "Product: " << r.text (5) << " " << r.text (6) << " on " << r.text (7) << "  host: " << r.text (8) << "  region: " << r.text (9) << "\n";
        if (! r.text (10).empty())
            std::cout << "Subject: " << r.text (10) << "\n";
        if (! r.text (11).empty())
            std::cout << "Message: " << r.text (11) << "\n";
        // A null attachment means that the report came without a log, which is different from an
        // empty one.
        if (! r.isNull (12))
            std::cout << "Crash log (" << r.integer (13) << " bytes" << (r.integer (14) != 0 ? ", cut" : "") << "):\n"
                      << r.text (12) << "\n";
        return 0;
    }

    const auto kind = args.optionOr ("kind", "");
    // At least one row: "--limit 0" and a limit that is no number both become 1.
    const auto limit = (std::int64_t) std::max (1, std::atoi (args.optionOr ("limit", "50").c_str()));
    const auto found = db.transaction (false, [&] (Connection& c) {
        // The kind is bound as a parameter and not checked against a list, so one that no report
        // has prints nothing and is no error.
        if (kind.empty())
            return c.execute ("SELECT id, kind, received_at, address, product, version, subject, attachment_size FROM reports ORDER BY id DESC LIMIT ?", { limit });
        return c.execute ("SELECT id, kind, received_at, address, product, version, subject, attachment_size FROM reports WHERE kind = ? ORDER BY id DESC LIMIT ?",
                          { kind, limit });
    });
    for (const auto& r : found.rows)
    {
        std::cout << r.integer (0) << "  " << r.text (1) << "  " << timeText (r.integer (2)) << "  " << r.text (3) << "  " << r.text (4) << " " << r.text (5);
        if (! r.text (6).empty())
            std::cout << "  \"" << r.text (6) << "\"";
        if (r.integer (7) > 0)
            std::cout << "  crash log of " << r.integer (7) << " bytes";
        std::cout << "\n";
    }
    return 0;
}

// One row of the dispatch table. An option missing from its list is refused before run is called,
// so a command that learns a new option must name it here as well.
struct Known
{
    const char* command;
    int (*run) (const CommandLine&);
    std::vector<std::string> options;
};

const std::vector<std::string> dbOptions { "data", "database", "help" };

// Adds the options common to all commands: three names of its own give a list of six, and an empty
// list gives the common three.
std::vector<std::string> with (std::vector<std::string> extra)
{
    extra.insert (extra.end(), dbOptions.begin(), dbOptions.end());
    return extra;
}
} // namespace

// Decides in a fixed order: general help, unknown command, the command's help, badly formed words,
// unknown options, and then the command itself. The earlier steps touch neither libsodium nor the
// database.
int runCommand (int argc, const char* const* argv)
{
    const std::vector<Known> known {
        { "serve", serve, with ({ "listen", "tls-cert", "tls-key", "public-url", "trusted-proxy", "threads" }) },
        { "migrate", migrateCommand, with ({}) },
        { "post-news", postNews, with ({ "headline", "body", "action", "action-url", "image", "image-url" }) },
        { "list-news", listNews, with ({}) },
        { "withdraw-news", withdrawNews, with ({}) },
        { "set-version", setVersion, with ({ "product", "download", "sha256", "date" }) },
        { "grant-curator", grantCurator, with ({ "revoke" }) },
        { "list-reports", listReports, with ({ "kind", "limit", "show" }) },
    };

    // These two take no value. A new option of that kind must be added here, or the parser would
    // swallow the word after it as its value.
    const CommandLine args (argc, argv, { "help", "revoke" });

    if (args.command().empty() || args.command() == "help")
    {
        // A name that is not in the table falls through to the general usage.
        if (args.command() == "help" && ! args.arguments().empty())
            if (const auto* c = findCommand (args.arguments().front()))
                return printHelp (*c);
        // Running with no words at all is a mistake: standard error and code 2. Asking with "help"
        // or --help is not: standard output and code 0.
        printUsage (args.command().empty() && ! args.flag ("help") ? std::cerr : std::cout);
        return args.command().empty() && ! args.flag ("help") ? 2 : 0;
    }

    const auto entry = std::find_if (known.begin(), known.end(), [&] (const Known& k) { return args.command() == k.command; });
    if (entry == known.end())
    {
        printUsage (std::cerr);
        return fail ("no command \"" + args.command() + "\"");
    }
    // Comes before the option checks, so a command line with another mistake in it can still be
    // answered with help.
    if (args.flag ("help"))
        return printHelp (*findCommand (args.command()));
    // An option without its value was not stored, so unknownOption() cannot see it, and this is
    // the check that catches it.
    if (! args.problem().empty())
        return fail (args.problem());
    if (const auto unknown = args.unknownOption (entry->options); ! unknown.empty())
        return fail (args.command() + " takes no option --" + unknown + " (rivetta-service " + args.command() + " --help)");

    // Comes before any command, since serving needs password hashes and tokens.
    if (! Secrets::initialise())
        return fail ("libsodium could not start");

    // Exceptions from the command's own thread end here as a message and code 2; threads that
    // serve() starts have to catch theirs.
    try
    {
        return entry->run (args);
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
} // namespace rivetta::service
