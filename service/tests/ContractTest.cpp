// The service answers in the shapes the program reads: for each reply fixture of the endpoints served
// here (tests/fixtures/service/), the real reply to the matching request has every key of the fixture,
// with a value of the same JSON kind, all the way down.
#include "CommunityTest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace rivetta::service::test;
using nlohmann::json;

namespace
{
// A missing file leaves the text empty, and json::parse throws on empty text, so a wrong fixture
// name fails the test instead of comparing against nothing.
json readFixture (const std::string& name)
{
    std::ifstream in (std::string (RIVETTA_SERVICE_FIXTURES) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse (text.str());
}

// Integers and floating-point numbers share one kind, so a fixture's 3 accepts a reply's 3.5,
// while null matches only null.
std::string kindOf (const json& value)
{
    if (value.is_number())
        return "number";
    if (value.is_string())
        return "string";
    if (value.is_boolean())
        return "boolean";
    if (value.is_object())
        return "object";
    if (value.is_array())
        return "array";
    return "null";
}

// The keys of every element of a fixture's array in one object, so that every element of the reply is
// held to all of them.
json unionOfElements (const json& array)
{
    // The first value seen for a key wins: [{"a":1},{"a":"x","b":true}] gives {"a":1,"b":true}.
    // Elements that are not objects add nothing.
    auto all = json::object();
    for (const auto& element : array)
        if (element.is_object())
            for (const auto& [key, value] : element.items())
                if (! all.contains (key))
                    all[key] = value;
    return all;
}

// Walks the fixture, not the reply, so additional keys in a reply are accepted and values are
// never compared, only their kinds. The path grows on the way down, for example
// "marketing/get_news.json[0].headline", and tells where a mismatch lies.
void expectShape (const json& fixture, const json& reply, const std::string& where)
{
    // An ASSERT leaves only the current call. The caller goes on with its next key or element, so
    // one run can report several mismatches.
    ASSERT_EQ (kindOf (reply), kindOf (fixture)) << where << ": " << reply.dump().substr (0, 300);

    if (fixture.is_object())
    {
        for (const auto& [key, value] : fixture.items())
        {
            // This must come before the lookup below: operator[] on a constant json object
            // requires the key to exist.
            ASSERT_TRUE (reply.contains (key)) << where << " has no \"" << key << "\": " << reply.dump().substr (0, 300);
            expectShape (value, reply[key], where + "." + key);
        }
    }
    else if (fixture.is_array() && ! fixture.empty())
    {
        // An empty reply would pass the loop below without one comparison, so it is refused
        // whenever the fixture has elements. An empty fixture list asks only for a list.
        ASSERT_FALSE (reply.empty()) << where << " is an empty list";
        // Objects are merged because optional keys may be spread over several elements; for a list
        // of plain values the first one sets the kind for all.
        const auto element = fixture.front().is_object() ? unionOfElements (fixture) : fixture.front();
        for (std::size_t i = 0; i < reply.size(); ++i)
            expectShape (element, reply[i], where + "[" + std::to_string (i) + "]");
    }
}

class Contract : public CommunityTest
{
};

// What each request of the table needs.
enum class Needs
{
    nothing,
    token
};

// One request and the fixture its reply is held to. The fixture is a path below the fixture folder
// and also names the exchange in failure messages. Rows that leave out the files get an empty
// list, which later selects the plain post instead of the multipart one.
struct Exchange
{
    const char* fixture;
    const char* path;
    RawClient::Fields fields;
    Needs needs;
    std::vector<RawClient::File> files;
};

// the service goes by a picture's first bytes
const std::string tinyPng = std::string ("\x89PNG\r\n\x1a\n", 8) + "IHDR and the rest of a picture";
} // namespace

TEST_P (Contract, EveryReplyHasTheKeysOfItsFixture)
{
    // news with a picture, and an installer to offer, so that no optional part of a reply is missing
    const auto picture = scratch.path() + "/news.png";
    std::ofstream (picture, std::ios::binary) << tinyPng;
    ASSERT_EQ (service->command ({ "post-news", "--headline", "Spring Pack", "--body", "Forty new loops.", "--action", "Get it",
                                   "--action-url", "https://media.example.org/packs/spring.zip", "--image", picture })
                   .exitCode,
               0);
    ASSERT_EQ (service->command ({ "set-version", "8.28", "--download", "downloads/QM Rivetta.exe", "--date", "0" }).exitCode, 0);

    // Signed up before the table is built, because the rows below take its e-mail and password,
    // and its token goes with those marked Needs::token. The register row brings an e-mail of its
    // own, so it does not register this account twice.
    const auto account = signUp ("contract");
    // The rows run from top to bottom against the same service and database, so a row may see what
    // an earlier one changed.
    const std::vector<Exchange> exchanges {
        { "customer/register.json", "customer/register/", { { "email", "new@example.org" }, { "password", "a good password" }, { "user_name", "New" } }, Needs::nothing },
        { "customer/login.json", "customer/login/", { { "email", account.email }, { "password", account.password } }, Needs::nothing },
        { "registration/get_user_info.json", "registration/get_user_info/", { { "user_email", account.email } }, Needs::token },
        { "registration/set_user_info.json", "registration/set_user_info/", { { "user_email", account.email }, { "name", "Curator" } }, Needs::token },
        { "registration/upload_profile_image.json", "registration/upload_profile_image/", { { "user_email", account.email } }, Needs::token, { { "profile_image", "Profile Image.jpeg", "image/jpeg", tinyPng } } },
        { "marketing/get_news.json", "marketing/get_news/", { { "OS", "Windows" } }, Needs::nothing },
        { "updates/get_all_current_versions.json", "updates/get_all_current_versions/", { { "OS", "Windows" } }, Needs::nothing },
        { "usage/start_session.json", "usage/start_session/", { { "user_email", account.email }, { "product_name", "Rivetta" }, { "version", "8.28" }, { "OS", "Linux (64)" }, { "host", "QM Rivetta" }, { "region", "US en-US" } }, Needs::nothing },
        { "crashlogs/report_crash.json", "crashlogs/report_crash/", { { "product_name", "Rivetta" }, { "version", "8.28" }, { "OS", "Linux (64)" }, { "user_email", account.email } }, Needs::nothing, { { "crash_file", "crashLog", "text/plain", "a stack trace" } } },
        { "send_error_email.json", "send_error_email/", { { "subject", "ERROR" }, { "message", "Could not run installer" } }, Needs::nothing },
        { "site.json", "", { { "action", "checkUpdate" }, { "product", "QM Rivetta" }, { "os", "winPlug" } }, Needs::nothing },
    };

    for (const auto& e : exchanges)
    {
        // Adds the fixture's name to any failure inside this round, which the shared loop body
        // could not tell by itself.
        SCOPED_TRACE (e.fixture);
        const auto token = e.needs == Needs::token ? account.token : std::string();
        const auto answer = e.files.empty() ? client->post (e.path, e.fields, token) : client->postMultipart (e.path, e.fields, e.files, token);
        // Unlike a mismatch inside expectShape, a status other than 200 ends the whole test, and
        // the remaining exchanges are not tried.
        ASSERT_EQ (answer.status, 200) << answer.body;
        expectShape (readFixture (e.fixture), answer.json, e.fixture);
    }
}

TEST_P (Contract, TheFixturesOfTheseEndpointsAreAllCovered)
{
    // the store's fixtures belong to the store; every other fixture is one of the table above
    const std::vector<std::string> store { "audioclip", "clips", "pack", "presets", "customer/get_purchases.json" };
    // Kept by hand beside the table in the test above: a new exchange needs its fixture in both
    // places, or this test reports the file.
    const std::vector<std::string> covered { "customer/register.json", "customer/login.json", "registration/get_user_info.json",
                                             "registration/set_user_info.json", "registration/upload_profile_image.json", "marketing/get_news.json",
                                             "updates/get_all_current_versions.json", "usage/start_session.json", "crashlogs/report_crash.json",
                                             "send_error_email.json", "site.json" };

    namespace fs = std::filesystem;
    const fs::path root (RIVETTA_SERVICE_FIXTURES);
    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        if (! entry.is_regular_file())
            continue;
        // The generic form uses forward slashes on every platform, as the two lists do.
        const auto name = fs::relative (entry.path(), root).generic_string();
        // An entry is either a file or a folder. The added slash keeps a folder from matching a
        // longer name: "clips" covers "clips/a.json" but not "clipsets/a.json".
        const bool ofTheStore = std::any_of (store.begin(), store.end(), [&] (const std::string& s) { return name == s || name.rfind (s + "/", 0) == 0; });
        // EXPECT lets the walk continue, so all fixtures without an exchange are named in one run.
        if (! ofTheStore)
            EXPECT_NE (std::find (covered.begin(), covered.end(), name), covered.end()) << name << " has no exchange in the contract test";
    }
}

RIVETTA_ON_EVERY_BACKEND (Contract);
