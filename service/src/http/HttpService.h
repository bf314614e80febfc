#pragma once

#include "accounts/Sessions.h"
#include "files/FileStore.h"
#include "storage/Database.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rivetta::service
{
struct ServiceOptions
{
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port, printed once the service listens
    std::string dataFolder, databaseUrl, tlsCertificate, tlsKey;
    // The address clients reach the service at (behind a reverse proxy); links in replies start with it.
    // Empty: the listening address.
    std::string publicUrl;
    // Addresses of reverse proxies whose "X-Forwarded-For" names the client.
    std::vector<std::string> trustedProxies;
    int threads = 16;
};

// What every request may use. It holds nothing of any request: all state lives in the database and the
// file store, which every process of a community shares.
class ServiceContext
{
public:
    ServiceContext (const ServiceOptions& o, Database& d, FileStore& f) : options (o), db (d), files (f) {}

    // The base address of links in replies, ending in "/".
    std::string publicBase() const;
    // Where a stored file is served ("<base>media/<name>"); empty for no file.
    std::string mediaUrl (const std::string& storedName) const;

    const ServiceOptions& options;
    Database& db;
    FileStore& files;
    int boundPort = 0;
};

// The largest request body taken at all, and the largest text field. A form sent url-encoded is limited
// to 8 KiB whole by the HTTP server itself.
inline constexpr std::size_t maxRequestBytes = 4 * 1024 * 1024;
inline constexpr std::size_t maxFieldBytes = 8 * 1024;

// One request as an endpoint sees it: its form, its client's address and, with a valid token, its session.
class Call
{
public:
    Call (const httplib::Request& q, httplib::Response& s, ServiceContext& c) : request (q), response (s), service (c) {}

    // A text field of the form (url-encoded or a multipart part without a file name).
    std::optional<std::string> field (const std::string& name) const;
    std::string fieldOr (const std::string& name, const std::string& fallback = {}) const;
    // An attached file of the form.
    const httplib::MultipartFormData* file (const std::string& name) const;

    void reply (const nlohmann::json& body, int status = 200);
    // {"error_message": message} with the status, plus any other keys given.
    void refuse (int status, const std::string& message, const nlohmann::json& extra = nlohmann::json::object());

    bool isSignedIn() const { return session.has_value(); }
    std::int64_t accountId() const { return session ? session->accountId : 0; }

    const httplib::Request& request;
    httplib::Response& response;
    ServiceContext& service;
    std::string address;
    std::optional<Session> session;
    std::string token;

private:
    friend class HttpService;
    // False (with the refusal written) when the form is not one to work on.
    bool readForm();

    std::map<std::string, std::string> fields;
};

enum class Access
{
    anyone,  // sign-up, sign-in, news, versions, the site, reports
    signedIn // a live session's token is needed
};

using Handler = std::function<void (Call&)>;

// The HTTP(S) server and its routes. Each area of the service adds its own routes to it.
class HttpService
{
public:
    explicit HttpService (ServiceContext& context);
    ~HttpService();

    // A path below the root ("customer/login/"), matched with or without its last "/". A pattern is a
    // regular expression of the whole path; its groups come as call.request.matches.
    void post (const std::string& path, Access access, Handler handler);
    void get (const std::string& path, Access access, Handler handler);
    void postPattern (const std::string& pattern, Access access, Handler handler);
    void getPattern (const std::string& pattern, Access access, Handler handler);

    // Takes the port (any free one for port 0) and answers it; 0 when it cannot.
    int bind();
    // Serves until stop() is called from another thread.
    bool run();
    void stop();

    // The client's address: the connection's, or, from a trusted proxy, the last address in its
    // "X-Forwarded-For" that is not itself a trusted proxy.
    static std::string clientAddress (const httplib::Request& request, const std::vector<std::string>& trustedProxies);

private:
    void dispatch (const httplib::Request& request, httplib::Response& response, Access access, const Handler& handler);
    static std::string routePattern (const std::string& path);

    ServiceContext& context;
    std::unique_ptr<httplib::Server> server;
};
} // namespace rivetta::service
