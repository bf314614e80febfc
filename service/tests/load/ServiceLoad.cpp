// A bounded load on the real service, on 127.0.0.1 only: simulated clients sign in and then mix what
// the program asks most (its profile, another account's, the news, the versions, the update check) until
// the time is up. Prints requests per second and latencies; fails on any failed request.
//
//   rivetta_service_load [--clients 200] [--seconds 30] [--backend sqlite|postgresql] [--processes 1|2]
//                        [--threads 16]
#include "RawClient.h"
#include "ServiceHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace rivetta::service::test;
using Clock = std::chrono::steady_clock;

namespace
{
enum Kind
{
    signIn,
    ownProfile,
    otherProfile,
    news,
    versions,
    updateCheck,
    kinds
};

const char* const kindNames[kinds] = { "sign-in", "own profile", "other profile", "news", "versions", "update check" };

struct Sample
{
    Kind kind;
    double ms;
    bool ok;
};

struct Options
{
    int clients = 200, seconds = 30, processes = 1, threads = 16;
    Backend backend = Backend::sqlite;
};

// The address each simulated client comes from, as a proxy in front of the service names it.
std::string addressOf (int client) { return "10.77." + std::to_string (client / 250) + "." + std::to_string (client % 250 + 1); }

class Client
{
public:
    Client (int port, int index) : http ("127.0.0.1", port), from ({ { "X-Forwarded-For", addressOf (index) } })
    {
        // a new connection per request, as the program makes them
        http.set_keep_alive (false);
        http.set_connection_timeout (30);
        http.set_read_timeout (60);
        http.set_write_timeout (30);
    }

    // The status of one form POST; 0 when nothing came back.
    int post (const std::string& path, const httplib::Params& fields, std::string* body = nullptr)
    {
        auto headers = from;
        if (! token.empty())
            headers.emplace ("Authorization", "Bearer " + token);
        const auto result = http.Post (("/" + path).c_str(), headers, fields);
        if (! result)
            return 0;
        if (body != nullptr)
            *body = result->body;
        return result->status;
    }

    std::string token;

private:
    httplib::Client http;
    httplib::Headers from;
};

std::int64_t numberIn (const std::string& body, const char* key)
{
    const auto j = nlohmann::json::parse (body, nullptr, false);
    return j.is_object() && j.contains (key) && j[key].is_number_integer() ? j[key].get<std::int64_t>() : 0;
}

std::string textIn (const std::string& body, const char* key)
{
    const auto j = nlohmann::json::parse (body, nullptr, false);
    return j.is_object() && j.contains (key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

double percentile (std::vector<double>& values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = std::min (values.size() - 1, (std::size_t) (p * (double) (values.size() - 1) + 0.5));
    return values[index];
}

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key (argv[i]), value (argv[i + 1]);
        if (key == "--clients")
            o.clients = std::max (1, std::atoi (value.c_str()));
        else if (key == "--seconds")
            o.seconds = std::max (1, std::atoi (value.c_str()));
        else if (key == "--processes")
            o.processes = std::clamp (std::atoi (value.c_str()), 1, 8);
        else if (key == "--threads")
            o.threads = std::max (1, std::atoi (value.c_str()));
        else if (key == "--backend" && (value == "sqlite" || value == "postgresql"))
            o.backend = value == "sqlite" ? Backend::sqlite : Backend::postgresql;
        else
            return false;
    }
    return argc % 2 == 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (! parse (argc, argv, o))
    {
        std::cerr << "usage: rivetta_service_load [--clients N] [--seconds S] [--backend sqlite|postgresql] [--processes N] [--threads N]\n";
        return 2;
    }

    ScratchFolder scratch;
    TestDatabase database (o.backend, scratch);
    std::vector<std::unique_ptr<RunningService>> services;
    RunningService::Settings settings;
    settings.threads = o.threads;
    settings.dataFolder = scratch.path() + "/shared-data";
    settings.extraArguments = { "--trusted-proxy", "127.0.0.1" };
    for (int i = 0; i < o.processes; ++i)
        services.push_back (std::make_unique<RunningService> (database, scratch, settings));
    const auto portFor = [&] (int client) { return services[(std::size_t) client % services.size()]->port(); };

    // the accounts exist before the clock starts
    std::vector<std::int64_t> ids ((std::size_t) o.clients, 0);
    {
        std::atomic<int> next { 0 }, failed { 0 };
        std::vector<std::thread> makers;
        for (int t = 0; t < 16; ++t)
            makers.emplace_back ([&] {
                for (int i; (i = next++) < o.clients;)
                {
                    Client c (portFor (i), i);
                    std::string body;
                    const auto name = "load" + std::to_string (i);
                    if (c.post ("customer/register/", { { "email", name + "@example.org" }, { "password", "load password " + name }, { "user_name", name } }, &body) != 200)
                        ++failed;
                    ids[(std::size_t) i] = numberIn (body, "id");
                }
            });
        for (auto& t : makers)
            t.join();
        if (failed > 0)
        {
            std::cerr << failed << " accounts could not be made\n"
                      << services.front()->log().substr (0, 4000);
            return 1;
        }
    }

    std::mutex samplesLock;
    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds (o.seconds);

    std::vector<std::thread> clients;
    for (int i = 0; i < o.clients; ++i)
        clients.emplace_back ([&, i] {
            std::minstd_rand random ((unsigned) i * 7919u + 17u);
            std::vector<Sample> mine;
            Client c (portFor (i), i);
            const auto name = "load" + std::to_string (i);

            const auto timed = [&] (Kind kind, const std::string& path, const httplib::Params& fields, std::string* body = nullptr) {
                const auto before = Clock::now();
                const auto status = c.post (path, fields, body);
                mine.push_back ({ kind, std::chrono::duration<double, std::milli> (Clock::now() - before).count(), status == 200 });
            };

            // the program starts over the first seconds, not all in one instant
            std::this_thread::sleep_until (start + std::chrono::milliseconds ((std::int64_t) i * std::min (5000, o.seconds * 200) / o.clients));

            std::string body;
            timed (signIn, "customer/login/", { { "email", name }, { "password", "load password " + name } }, &body);
            c.token = textIn (body, "session_token");

            while (Clock::now() < end)
            {
                const auto pick = random() % 100;
                if (pick < 40)
                    timed (ownProfile, "registration/get_user_info/", { { "user_email", name + "@example.org" } });
                else if (pick < 50)
                    timed (otherProfile, "registration/get_user_info/", { { "user_id", std::to_string (ids[random() % ids.size()]) } });
                else if (pick < 75)
                    timed (news, "marketing/get_news/", { { "OS", "Windows" } });
                else if (pick < 90)
                    timed (versions, "updates/get_all_current_versions/", { { "OS", "Windows" } });
                else
                    timed (updateCheck, "", { { "action", "checkUpdate" }, { "product", "QM Rivetta" }, { "os", "winPlug" } });
            }

            const std::lock_guard<std::mutex> sl (samplesLock);
            samples.insert (samples.end(), mine.begin(), mine.end());
        });
    for (auto& t : clients)
        t.join();
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    std::vector<double> all, perKind[kinds];
    int failures = 0;
    for (const auto& s : samples)
    {
        all.push_back (s.ms);
        perKind[s.kind].push_back (s.ms);
        failures += s.ok ? 0 : 1;
    }

    std::printf ("%s, %d service process%s of %d threads, %d clients, %.1f s\n", nameOf (o.backend), o.processes, o.processes == 1 ? "" : "es",
                 o.threads, o.clients, elapsed);
    std::printf ("requests %zu, failed %d, %.0f requests/s, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", samples.size(), failures,
                 (double) samples.size() / elapsed, percentile (all, 0.5), percentile (all, 0.99), percentile (all, 1.0));
    for (int k = 0; k < kinds; ++k)
        std::printf ("  %-14s %7zu  p50 %7.1f ms  p99 %7.1f ms\n", kindNames[k], perKind[k].size(), percentile (perKind[k], 0.5),
                     percentile (perKind[k], 0.99));

    for (auto& s : services)
        if (! s->isRunning())
        {
            std::cerr << "a service process ended during the load:\n"
                      << s->log().substr (0, 4000);
            return 1;
        }
    return failures == 0 && ! samples.empty() ? 0 : 1;
}
