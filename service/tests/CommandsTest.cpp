// The command line: serving, and the administration commands on the same database.
#include "CommunityTest.h"

#include <fstream>

using namespace rivetta::service::test;

namespace
{
// SetUp has already started the service on the test's own database, so these commands work beside
// a running service and the client sees their effect without a restart.
class Commands : public CommunityTest
{
protected:
    CommandResult run (const std::vector<std::string>& arguments) { return service->command (arguments); }

    bool mentions (const CommandResult& r, const std::string& text) { return r.output.find (text) != std::string::npos; }
};

// Only the eight signature bytes are those of a real PNG; the text after them just makes the
// content recognisable when it is fetched again.
const std::string pngBytes = std::string ("\x89PNG\r\n\x1a\n", 8) + "a news picture";
} // namespace

TEST_P (Commands, ANewDatabaseWelcomesAndOffersTheCurrentVersion)
{
    const auto news = client->post ("marketing/get_news/", { { "OS", "Windows" } });
    // The size is asserted before any indexing, so a wrong reply ends the test with its body
    // printed instead of reading an element that is not there.
    ASSERT_EQ (news.json.size(), 1u) << news.body;
    EXPECT_EQ (news.json[0].value ("headline", ""), "Welcome to the community");

    const auto versions = client->post ("updates/get_all_current_versions/", { { "OS", "Windows" } });
    ASSERT_EQ (versions.json.size(), 1u);
    EXPECT_EQ (versions.json[0].value ("product", ""), "QM Rivetta");
    EXPECT_EQ (versions.json[0].value ("version", ""), RIVETTA_SERVICE_PRODUCT_VERSION);
    // The fallback "?" differs from the expected empty text, so a reply without the key fails too.
    EXPECT_EQ (versions.json[0].value ("download", "?"), "");

    // with no installer to offer, the program's own check finds nothing to download
    const auto check = client->post ("", { { "action", "checkUpdate" }, { "product", "QM Rivetta" }, { "os", "winPlug" } });
    EXPECT_EQ (check.status, 200);
    EXPECT_FALSE (check.has ("update")) << check.body;
}

TEST_P (Commands, PostedNewsComesFirstWithItsPicture)
{
    const auto picture = scratch.path() + "/spring.png";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream (picture, std::ios::binary) << pngBytes;

    const auto posted = run ({ "post-news", "--headline", "Spring Pack", "--body", "Forty new loops.", "--action", "Get it", "--action-url",
                               "https://media.example.org/spring.zip", "--image", picture });
    ASSERT_EQ (posted.exitCode, 0) << posted.output;
    // The welcome item of a new database is number 1, which makes this one 2; the withdrawals
    // below rely on that number.
    EXPECT_TRUE (mentions (posted, "Posted news item 2"));

    const auto news = client->post ("marketing/get_news/", {});
    ASSERT_EQ (news.json.size(), 2u);
    // The newest item leads the list, so the welcome has moved to index 1.
    const auto& item = news.json[0];
    EXPECT_EQ (item.value ("headline", ""), "Spring Pack");
    EXPECT_EQ (item.value ("body", ""), "Forty new loops.");
    EXPECT_EQ (item.value ("action", ""), "Get it");
    EXPECT_EQ (item.value ("action_url", ""), "https://media.example.org/spring.zip");
    const auto image = item.value ("news_image", "");
    // rfind with start position 0 can match only at the beginning, so this tests that the link
    // starts with the service's own media address.
    ASSERT_EQ (image.rfind (service->address() + "media/", 0), 0u) << image;
    // The client takes paths relative to the service, so the address is cut off first. Comparing
    // the bytes shows that the picture came through the command, the database and HTTP unchanged.
    EXPECT_EQ (client->get (image.substr (service->address().size())).body, pngBytes);

    const auto listed = run ({ "list-news" });
    EXPECT_TRUE (mentions (listed, "Spring Pack"));
    EXPECT_EQ (run ({ "withdraw-news", "2" }).exitCode, 0);
    EXPECT_EQ (client->post ("marketing/get_news/", {}).json.size(), 1u);
    // The item is already gone, so withdrawing it a second time has to fail rather than pass as
    // done.
    EXPECT_NE (run ({ "withdraw-news", "2" }).exitCode, 0);

    // what is not a picture is not posted
    const auto text = scratch.path() + "/notes.txt";
    std::ofstream (text) << "not a picture";
    EXPECT_NE (run ({ "post-news", "--headline", "h", "--body", "b", "--image", text }).exitCode, 0);
    // A headline without a body is refused as well.
    EXPECT_NE (run ({ "post-news", "--headline", "h" }).exitCode, 0);
}

TEST_P (Commands, SetVersionChangesWhatTheUpdateCheckAnswers)
{
    const auto set = run ({ "set-version", "8.29", "--download", "downloads/QM Rivetta 8.29.exe", "--date", "1900000000" });
    ASSERT_EQ (set.exitCode, 0) << set.output;

    const auto versions = client->post ("updates/get_all_current_versions/", {});
    // Still one entry: setting a version replaces the current one of the product instead of adding
    // to the list.
    ASSERT_EQ (versions.json.size(), 1u);
    EXPECT_EQ (versions.json[0].value ("version", ""), "8.29");
    // The same relative download is read in two forms: the version list puts the service's address
    // in front of it, while the update check further down returns the path as it was given.
    EXPECT_EQ (versions.json[0].value ("download", ""), service->address() + "downloads/QM Rivetta 8.29.exe");

    const auto check = client->post ("", { { "action", "checkUpdate" }, { "product", "QM Rivetta" }, { "os", "winPlug" } });
    ASSERT_TRUE (check.has ("update")) << check.body;
    EXPECT_EQ (check.json["update"].value ("date", 0LL), 1900000000LL);
    EXPECT_EQ (check.json["update"].value ("path", ""), "downloads/QM Rivetta 8.29.exe");

    const auto page = client->get ("products/QMRivetta");
    EXPECT_EQ (page.status, 200);
    EXPECT_NE (page.body.find ("8.29"), std::string::npos);
    EXPECT_EQ (client->get ("products/Unknown").status, 404);

    // an installer elsewhere is listed, but the program's own check only downloads from its site
    ASSERT_EQ (run ({ "set-version", "8.30", "--download", "https://downloads.example.org/r.exe" }).exitCode, 0);
    EXPECT_FALSE (client->post ("", { { "action", "checkUpdate" }, { "product", "QM Rivetta" } }).has ("update"));
    // A version that is a word is turned away.
    EXPECT_NE (run ({ "set-version", "eight" }).exitCode, 0);
}

TEST_P (Commands, ACuratorIsToldSoAtSignIn)
{
    const auto ann = signUp ("ann");
    // Each fallback is the opposite of the expected value: true where false is expected here,
    // false where true is expected after the grant. A reply that lacks the key therefore fails in
    // both cases.
    EXPECT_EQ (signIn (ann.email, ann.password).json.value ("privileged", true), false);

    const auto granted = run ({ "grant-curator", "ANN@example.org" });
    ASSERT_EQ (granted.exitCode, 0) << granted.output;
    EXPECT_EQ (signIn (ann.email, ann.password).json.value ("privileged", false), true);

    EXPECT_EQ (run ({ "grant-curator", "ann@example.org", "--revoke" }).exitCode, 0);
    // Signing in again after each change shows that the reply follows the current state of the
    // account.
    EXPECT_EQ (signIn (ann.email, ann.password).json.value ("privileged", true), false);

    const auto unknown = run ({ "grant-curator", "nobody@example.org" });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (mentions (unknown, "there is no account with the e-mail nobody@example.org"));
}

TEST_P (Commands, ListReportsShowsWhatWasSent)
{
    // The three reports are sent in a fixed order to a new database, so the session is number 1,
    // the error 2 and the crash 3, the numbers that --show uses below.
    const auto ann = signUp ("ann");
    // Only this request carries the token, which is what ties the session to ann's account.
    ASSERT_EQ (client->post ("usage/start_session/", { { "product_name", "Rivetta" }, { "version", "8.28" }, { "OS", "Linux (64)" }, { "host", "QM Rivetta" } }, ann.token).status, 200);
    ASSERT_EQ (client->post ("send_error_email/", { { "subject", "ERROR" }, { "message", "Could not run installer" } }).status, 200);
    ASSERT_EQ (client->postMultipart ("crashlogs/report_crash/", { { "product_name", "Rivetta" }, { "user_email", "ann@example.org" } },
                                      { { "crash_file", "crashLog", "text/plain", "Stack trace:\n  #0 somewhere" } })
                   .status,
               200);

    const auto list = run ({ "list-reports" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (mentions (list, "session"));
    EXPECT_TRUE (mentions (list, "\"ERROR\""));
    // "Stack trace:" is 12 bytes, the line break 1, the two spaces 2 and "#0 somewhere" 12,
    // together 27.
    EXPECT_TRUE (mentions (list, "crash log of 27 bytes"));
    EXPECT_FALSE (mentions (run ({ "list-reports", "--kind", "crash" }), "\"ERROR\""));

    const auto crash = run ({ "list-reports", "--show", "3" });
    EXPECT_TRUE (mentions (crash, "#0 somewhere"));
    // The crash was sent without a token, so its address is just what the sender typed and is
    // shown as a claim; the session below names the account itself.
    EXPECT_TRUE (mentions (crash, "claimed e-mail: ann@example.org"));
    const auto session = run ({ "list-reports", "--show", "1" });
    EXPECT_TRUE (mentions (session, "Account: " + std::to_string (ann.id)));
}

TEST_P (Commands, TheServiceStopsCleanlyOnItsSignal)
{
    // The stop comes before the log is read, because the closing line is written only as the
    // service ends.
    EXPECT_EQ (service->stop(), 0);
    EXPECT_NE (service->log().find ("rivetta-service stopped"), std::string::npos) << service->log();
}

// A TEST_P body runs only once its suite is instantiated; this gives every test above one run on
// SQLite and one on PostgreSQL.
RIVETTA_ON_EVERY_BACKEND (Commands);

// A plain TEST without the fixture: help and usage errors need no database and no running service.
TEST (CommandLine, EveryCommandExplainsItself)
{
    for (const auto* command : { "serve", "migrate", "post-news", "list-news", "withdraw-news", "set-version", "grant-curator", "list-reports" })
    {
        const auto help = runServiceProgram ({ command, "--help" });
        EXPECT_EQ (help.exitCode, 0) << command;
        EXPECT_NE (help.output.find (std::string ("rivetta-service ") + command), std::string::npos) << help.output;
        // The database option has to appear in the help of each command, as they can all be
        // pointed at one.
        EXPECT_NE (help.output.find ("--database URL"), std::string::npos) << command;
    }

    const auto overview = runServiceProgram ({ "--help" });
    EXPECT_EQ (overview.exitCode, 0);
    EXPECT_NE (overview.output.find ("rivetta-service grant-curator EMAIL"), std::string::npos);

    // Exit code 2 stands for a wrong call: no command, an unknown command, an unknown option or an
    // unusable value. Help that was asked for ends with 0.
    EXPECT_EQ (runServiceProgram ({}).exitCode, 2);
    EXPECT_EQ (runServiceProgram ({ "fly" }).exitCode, 2);
    const auto unknown = runServiceProgram ({ "migrate", "--colour", "blue", "--data", "/tmp" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_NE (unknown.output.find ("takes no option --colour"), std::string::npos) << unknown.output;
    EXPECT_EQ (runServiceProgram ({ "serve", "--listen", "nowhere", "--data", "/tmp" }).exitCode, 2);
}
