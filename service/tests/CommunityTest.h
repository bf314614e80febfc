#pragma once

#include "BackendTest.h"
#include "RawClient.h"

namespace rivetta::service::test
{
// The service running on the test's database, and plain HTTP to it.
class CommunityTest : public BackendTest
{
protected:
    struct Account
    {
        std::string email, userName, password, token;
        std::int64_t id = 0;
    };

    // Starts the service with these arguments added (a test that needs other ones calls it again).
    void start (std::vector<std::string> extra = {})
    {
        client.reset();
        service.reset();
        RunningService::Settings settings;
        settings.extraArguments = std::move (extra);
        service = std::make_unique<RunningService> (database, scratch, settings);
        client = std::make_unique<RawClient> (service->port());
    }

    void SetUp() override { start(); }

    Account signUp (const std::string& userName)
    {
        Account a { userName + "@example.org", userName, "pass-" + userName + "-word" };
        const auto answer = client->post ("customer/register/", { { "email", a.email }, { "password", a.password }, { "user_name", a.userName } });
        EXPECT_EQ (answer.status, 200) << answer.body;
        a.token = answer.text ("session_token");
        a.id = answer.has ("id") ? answer.json["id"].get<std::int64_t>() : 0;
        return a;
    }

    RawClient::Answer signIn (const std::string& name, const std::string& password, const httplib::Headers& headers = {})
    {
        return client->post ("customer/login/", { { "email", name }, { "password", password } }, {}, headers);
    }

    std::unique_ptr<RunningService> service;
    std::unique_ptr<RawClient> client;
};
} // namespace rivetta::service::test
