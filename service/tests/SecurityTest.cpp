// What the service refuses, and what it never lets out.
#include "CommunityTest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace rivetta::service::test;

namespace
{
class Security : public CommunityTest
{
protected:
    RawClient::Answer profile (const std::string& token, const RawClient::Fields& fields = {})
    {
        return client->post ("registration/get_user_info/", fields, token);
    }

    std::string nameOf (const Account& a) { return profile (a.token).text ("name"); }

    const std::string monthAgo = "31 * 24 * 60 * 60";
};

const std::string pngBytes = std::string ("\x89PNG\r\n\x1a\n", 8) + "the rest of a picture";
} // namespace

TEST_P (Security, AWrongPasswordAndAnUnknownAccountGetTheSameRefusal)
{
    const auto ann = signUp ("ann");

    const auto wrong = signIn (ann.email, ann.password + "x");
    const auto unknown = signIn ("nobody@example.org", ann.password);
    const auto unknownName = signIn ("nobody", ann.password);

    for (const auto* a : { &wrong, &unknown, &unknownName })
    {
        EXPECT_EQ (a->status, 401) << a->body;
        EXPECT_EQ (a->text ("error_message"), "Wrong e-mail, user name or password");
        EXPECT_FALSE (a->has ("session_token"));
        EXPECT_FALSE (a->has ("id"));
    }

    // the right one, by e-mail in any case or by user name
    for (const auto& name : { ann.email, std::string ("ANN@Example.org"), ann.userName })
    {
        const auto right = signIn (name, ann.password);
        EXPECT_EQ (right.status, 200) << name;
        EXPECT_EQ (right.json.value ("id", 0), ann.id);
        EXPECT_EQ (right.text ("session_token").size(), 64u);
    }
}

TEST_P (Security, ATokenActsForItsOwnAccountAlone)
{
    const auto ann = signUp ("ann");
    const auto bob = signUp ("bob");

    // changes for another account are refused, whichever field names it
    for (const auto& fields : std::vector<RawClient::Fields> { { { "user_email", bob.email }, { "name", "Taken over" } },
                                                               { { "user_id", std::to_string (bob.id) }, { "name", "Taken over" } },
                                                               { { "userId", std::to_string (bob.id) }, { "name", "Taken over" } },
                                                               { { "user_email", ann.email }, { "user_id", std::to_string (bob.id) }, { "name", "Taken over" } } })
    {
        const auto refused = client->post ("registration/set_user_info/", fields, ann.token);
        EXPECT_EQ (refused.status, 403) << refused.body;
        EXPECT_FALSE (refused.text ("error_message").empty());
    }
    const auto picture = client->postMultipart ("registration/upload_profile_image/", { { "user_email", bob.email } },
                                                { { "profile_image", "p.jpeg", "image/jpeg", pngBytes } }, ann.token);
    EXPECT_EQ (picture.status, 403);
    EXPECT_FALSE (picture.text ("errorMessage").empty()) << "the picture's reply is read under errorMessage";

    EXPECT_EQ (nameOf (bob), "bob");
    EXPECT_EQ (profile (bob.token).text ("profile_image"), "");

    // another account's profile by id: its public fields only; by e-mail: not at all
    const auto seen = profile (ann.token, { { "user_id", std::to_string (bob.id) } });
    EXPECT_EQ (seen.status, 200);
    EXPECT_EQ (seen.text ("name"), "bob");
    EXPECT_EQ (seen.json.value ("userId", 0), bob.id);
    for (const auto* hidden : { "email", "balance", "privileged", "session_token", "password", "password_hash" })
        EXPECT_FALSE (seen.has (hidden)) << hidden;
    EXPECT_EQ (profile (ann.token, { { "user_email", bob.email } }).status, 403);

    // its own profile in full
    const auto own = profile (ann.token, { { "user_email", ann.email } });
    EXPECT_EQ (own.text ("email"), ann.email);
    EXPECT_TRUE (own.has ("balance"));
    EXPECT_FALSE (own.has ("password_hash"));
}

TEST_P (Security, AnExpiredOrRevokedTokenIsRefused)
{
    const auto ann = signUp ("ann");
    EXPECT_EQ (profile (ann.token).status, 200);

    // unused for 29 days: still good, and used now
    database.query ("UPDATE sessions SET last_used_at = last_used_at - 29 * 24 * 60 * 60");
    EXPECT_EQ (profile (ann.token).status, 200);
    const auto touched = database.query ("SELECT MAX (last_used_at) - MIN (created_at) FROM sessions");
    EXPECT_GT (std::stoll (touched), -60) << "the use did not count";

    // unused for 31 days: over
    database.query ("UPDATE sessions SET last_used_at = last_used_at - " + monthAgo);
    const auto expired = profile (ann.token);
    EXPECT_EQ (expired.status, 401);
    EXPECT_EQ (expired.text ("error_message"), "Your session has ended; sign in again");

    // signed out: the token is revoked at once, and only that one
    const auto first = signIn (ann.email, ann.password).text ("session_token");
    const auto second = signIn (ann.email, ann.password).text ("session_token");
    EXPECT_NE (first, second);
    EXPECT_EQ (client->post ("customer/logout/", {}, first).status, 200);
    EXPECT_EQ (profile (first).status, 401);
    EXPECT_EQ (client->post ("customer/logout/", {}, first).status, 401);
    EXPECT_EQ (profile (second).status, 200);

    // tokens that were never given out
    for (const auto& forged : { std::string (64, 'a'), first.substr (0, 63), first + "0", std::string ("' OR '1'='1"), std::string() })
    {
        const auto answer = profile (forged);
        EXPECT_EQ (answer.status, 401) << forged;
    }

    // only the hash of a token is kept
    const auto kept = database.query ("SELECT token_hash FROM sessions");
    EXPECT_EQ (kept.find (second), std::string::npos);
}

TEST_P (Security, WithoutATokenOnlyThePublicRoadsAreOpen)
{
    const auto ann = signUp ("ann");

    for (const auto* path : { "registration/get_user_info/", "registration/set_user_info/", "registration/upload_profile_image/", "customer/logout/" })
    {
        const auto answer = client->post (path, { { "user_email", ann.email }, { "user_id", std::to_string (ann.id) }, { "name", "x" } });
        EXPECT_EQ (answer.status, 401) << path;
        EXPECT_EQ (answer.text ("error_message"), "Sign in first") << path;
    }
    EXPECT_EQ (nameOf (ann), "ann");

    for (const auto* path : { "marketing/get_news/", "updates/get_all_current_versions/", "usage/start_session/", "send_error_email/", "crashlogs/report_crash/" })
        EXPECT_EQ (client->post (path, { { "OS", "Windows" } }).status, 200) << path;
    EXPECT_EQ (client->get ("").status, 200);
    EXPECT_EQ (client->get ("products/QMRivetta").status, 200);
}

TEST_P (Security, SixFailedSignInsInAMinuteAreRefused)
{
    start ({ "--trusted-proxy", "127.0.0.1" });
    const auto ann = signUp ("ann");
    const auto from = [] (int i) { return httplib::Headers { { "X-Forwarded-For", "198.51.100." + std::to_string (i) } }; };

    // one account from five addresses: the sixth try is refused, even with the right password
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ (signIn (ann.email, "wrong password", from (i)).status, 401);
    const auto limited = signIn (ann.userName, ann.password, from (6));
    EXPECT_EQ (limited.status, 429);
    EXPECT_EQ (limited.text ("error_message"), "Too many failed sign-ins; try again in a minute");
    EXPECT_FALSE (limited.has ("session_token"));

    // one address trying five names: the sixth is refused, whatever it names
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ (signIn ("guess" + std::to_string (i) + "@example.org", "wrong password", from (7)).status, 401);
    const auto bob = signUp ("bob");
    EXPECT_EQ (signIn (bob.email, bob.password, from (7)).status, 429);
    EXPECT_EQ (signIn (bob.email, bob.password, from (8)).status, 200);

    // a minute later the account may try again
    database.query ("UPDATE rate_events SET at_ms = at_ms - 61000");
    EXPECT_EQ (signIn (ann.email, ann.password, from (9)).status, 200);
}

TEST_P (Security, TheForwardedAddressIsBelievedFromATrustedProxyOnly)
{
    const auto send = [&] (const std::string& forwarded) {
        return client->post ("send_error_email/", { { "subject", "s" }, { "message", "m" } }, {}, { { "X-Forwarded-For", forwarded } }).status;
    };

    EXPECT_EQ (send ("203.0.113.9"), 200);
    start ({ "--trusted-proxy", "127.0.0.1" });
    EXPECT_EQ (send ("203.0.113.7, 203.0.113.8"), 200);
    EXPECT_EQ (send ("not an address"), 200);

    // untrusted: the connection's own address; trusted: the nearest hop it names; nonsense: the proxy's
    EXPECT_EQ (database.query ("SELECT address FROM reports ORDER BY id"), "127.0.0.1\n203.0.113.8\n127.0.0.1\n");
}

TEST_P (Security, ReportsAreLimitedPerAddress)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (client->post ("send_error_email/", { { "subject", "ERROR" }, { "message", std::to_string (i) } }).status, 200) << i;
    const auto refused = client->post ("usage/start_session/", { { "product_name", "Rivetta" } });
    EXPECT_EQ (refused.status, 429);
    EXPECT_FALSE (refused.text ("error_message").empty());
    EXPECT_EQ (database.query ("SELECT COUNT(*) FROM reports"), "20\n");
}

TEST_P (Security, AnOversizedCrashLogIsCutAndAnOversizedRequestRefused)
{
    std::string log (2 * 1000 * 1000, 'x');
    log.replace (0, 12, "stack trace:");
    const auto cut = client->postMultipart ("crashlogs/report_crash/", { { "product_name", "Rivetta" } }, { { "crash_file", "crashLog", "text/plain", log } });
    EXPECT_EQ (cut.status, 200) << cut.body;
    EXPECT_EQ (database.query ("SELECT attachment_size, truncated, LENGTH (attachment) FROM reports"), "2000000|1|1000000\n");

    const auto huge = client->postMultipart ("crashlogs/report_crash/", {}, { { "crash_file", "crashLog", "text/plain", std::string (5 * 1024 * 1024, 'y') } });
    EXPECT_EQ (huge.status, 413);
    EXPECT_FALSE (huge.text ("error_message").empty()) << huge.body;
    EXPECT_EQ (database.query ("SELECT COUNT(*) FROM reports"), "1\n");
}

TEST_P (Security, HostileTextIsStoredAsSentOrRefusedNeverAFault)
{
    const auto ann = signUp ("ann");
    const std::vector<std::string> hostile { "'; DROP TABLE accounts; --", "\" OR 1=1 --", "%' OR '1'='1", "\\'\\\"?$1:name@", "Robert'); DELETE FROM sessions;--",
                                             std::string (10 * 1024, 'x'), std::string (10 * 1024, '\''), "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" };

    const std::vector<std::pair<std::string, std::vector<std::string>>> fieldsOf {
        { "customer/register/", { "email", "password", "user_name" } },
        { "customer/login/", { "email", "password" } },
        { "registration/get_user_info/", { "user_email", "user_id" } },
        { "registration/set_user_info/", { "user_email", "user_id", "name", "headline", "url" } },
        { "usage/start_session/", { "user_email", "product_name", "version", "OS", "host", "region" } },
        { "send_error_email/", { "subject", "message" } },
        { "marketing/get_news/", { "OS" } },
        { "updates/get_all_current_versions/", { "OS" } },
        { "", { "action", "product", "os" } },
    };

    int answered = 0;
    for (const auto& [path, names] : fieldsOf)
        for (const auto& name : names)
            for (const auto& text : hostile)
            {
                const auto answer = client->post (path, { { name, text } }, ann.token);
                EXPECT_TRUE (answer.status == 200 || (answer.status >= 400 && answer.status < 500)) << path << " " << name << ": " << answer.status;
                EXPECT_TRUE (answer.has ("error_message") || answer.status == 200) << path << " " << name << ": " << answer.body.substr (0, 200);
                answered += answer.status == 200;
            }
    EXPECT_GT (answered, 0);

    // what a profile keeps comes back exactly as sent
    for (const auto& text : { hostile[0], hostile[1], hostile[3], hostile[7] })
    {
        ASSERT_EQ (client->post ("registration/set_user_info/", { { "name", text }, { "headline", text } }, ann.token).status, 200);
        const auto shown = profile (ann.token);
        EXPECT_EQ (shown.text ("name"), text);
        EXPECT_EQ (shown.text ("headline"), text);
    }
    // and what is too long for it is refused as a whole
    EXPECT_EQ (client->post ("registration/set_user_info/", { { "name", std::string (65, 'n') } }, ann.token).status, 400);
    EXPECT_EQ (client->post ("registration/set_user_info/", { { "url", "javascript:alert(1)" } }, ann.token).status, 400);

    // the tables are all there, with what they held
    EXPECT_EQ (database.query ("SELECT COUNT(*) FROM accounts"), "1\n");
    EXPECT_EQ (profile (ann.token).status, 200);
    EXPECT_EQ (signIn (ann.email, ann.password).status, 200);
}

TEST_P (Security, ThePasswordIsInNoLogFileOrReply)
{
    const std::string password = "Unmistakable-Pass-7f3a9";
    const auto made = client->post ("customer/register/", { { "email", "pat@example.org" }, { "password", password }, { "user_name", "pat" } });
    ASSERT_EQ (made.status, 200);
    const auto token = made.text ("session_token");

    std::vector<std::string> replies { made.body };
    replies.push_back (signIn ("pat", password).body);
    replies.push_back (signIn ("pat", password + "!").body);
    replies.push_back (client->post ("customer/register/", { { "email", "pat@example.org" }, { "password", password }, { "user_name", "pat2" } }).body);
    replies.push_back (profile (token).body);
    replies.push_back (client->post ("send_error_email/", { { "subject", "s" }, { "message", "m" } }, token).body);
    replies.push_back (client->post ("customer/logout/", {}, token).body);

    for (const auto& r : replies)
        EXPECT_EQ (r.find (password), std::string::npos) << r;
    EXPECT_EQ (service->log().find (password), std::string::npos);

    // nor in any file of the service, its database (and write-ahead log) included
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator (scratch.path()))
    {
        if (! entry.is_regular_file())
            continue;
        std::ifstream in (entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ (bytes.str().find (password), std::string::npos) << entry.path();
        EXPECT_EQ (bytes.str().find (token), std::string::npos) << entry.path();
    }
    for (const auto* table : { "accounts", "sessions", "reports", "rate_events" })
    {
        const auto rows = database.query (std::string ("SELECT * FROM ") + table);
        EXPECT_EQ (rows.find (password), std::string::npos) << table;
        EXPECT_EQ (rows.find (token), std::string::npos) << table;
    }
    EXPECT_NE (database.query ("SELECT password_hash FROM accounts").find ("$argon2id$"), std::string::npos);
}

TEST_P (Security, SignUpChecksItsFields)
{
    const auto ann = signUp ("ann");
    const auto refusal = [&] (const std::string& email, const std::string& user, const std::string& password) {
        const auto a = client->post ("customer/register/", { { "email", email }, { "password", password }, { "user_name", user } });
        return std::to_string (a.status) + " " + a.text ("error_message");
    };

    EXPECT_EQ (refusal ("no-at.example.org", "u1", "long enough"), "400 Invalid Email");
    EXPECT_EQ (refusal ("a b@example.org", "u1", "long enough"), "400 Invalid Email");
    EXPECT_EQ (refusal ("a@nodot", "u1", "long enough"), "400 Invalid Email");
    EXPECT_EQ (refusal ("u@example.org", "with-hyphen", "long enough"), "400 User Name Invalid");
    EXPECT_EQ (refusal ("u@example.org", "", "long enough"), "400 User Name Invalid");
    EXPECT_EQ (refusal ("u@example.org", "u1", "short"), "400 The password must have at least 8 characters");
    EXPECT_EQ (refusal ("ANN@example.org", "u1", "long enough"), "409 An account with this e-mail exists already; sign in instead");
    EXPECT_EQ (refusal ("u@example.org", "ANN", "long enough"), "409 This user name is taken");
    EXPECT_EQ (database.query ("SELECT COUNT(*) FROM accounts"), "1\n");
    EXPECT_FALSE (ann.token.empty());
}

TEST_P (Security, APictureMustBeASmallJpegOrPng)
{
    const auto ann = signUp ("ann");
    const auto upload = [&] (const std::string& bytes) {
        return client->postMultipart ("registration/upload_profile_image/", { { "user_email", ann.email } },
                                      { { "profile_image", "Profile Image.jpeg", "image/jpeg", bytes } }, ann.token);
    };

    const auto notAPicture = upload ("<html>not a picture</html>");
    EXPECT_EQ (notAPicture.status, 400);
    EXPECT_EQ (notAPicture.text ("errorMessage"), "The picture must be a JPEG or PNG image");
    const auto tooLarge = upload (pngBytes + std::string (1024 * 1024, 'p'));
    EXPECT_EQ (tooLarge.status, 413);
    EXPECT_EQ (profile (ann.token).text ("profile_image"), "");

    const auto kept = upload (pngBytes);
    ASSERT_EQ (kept.status, 200);
    const auto address = profile (ann.token).text ("profile_image");
    EXPECT_EQ (address, kept.text ("profile_image"));
    ASSERT_EQ (address.rfind (service->address() + "media/", 0), 0u) << address;
    const auto served = client->get (address.substr (service->address().size()));
    EXPECT_EQ (served.status, 200);
    EXPECT_EQ (served.body, pngBytes);

    // stored files are reached by their names alone
    for (const auto* path : { "media/../rivetta.sqlite3", "media/%2e%2e/rivetta.sqlite3", "media/0000.png", "media/x" })
        EXPECT_EQ (client->get (path).status, 404) << path;
}

RIVETTA_ON_EVERY_BACKEND (Security);
