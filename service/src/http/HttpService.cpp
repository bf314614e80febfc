/*
 * Runs the HTTP server and passes each routed request through dispatch(), which reads the fields,
 * resolves the session, checks access and calls the handler, turning exceptions into JSON errors.
 * The Call object carries the request, its fields, the session and the reply through these steps.
 * bind() must come before run(), which listens on the socket it opened; it also sets boundPort,
 * which publicBase() needs when no public address is configured.
 */
#include "http/HttpService.h"
#include "Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>

namespace rivetta::service
{
namespace
{
// Query parameters, form fields and multipart text parts count together towards this limit.
constexpr std::size_t maxFields = 100;

// The address in one canonical text form; empty when the text is not an IP address.
std::string canonicalAddress (const std::string& text)
{
    const auto t = Text::trim (text);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton (AF_INET, t.c_str(), bytes) == 1)
        return inet_ntop (AF_INET, bytes, out, sizeof (out)) != nullptr ? out : "";
    if (inet_pton (AF_INET6, t.c_str(), bytes) == 1)
    {
        // an IPv4 address seen through an IPv6 socket is that IPv4 address
        static const unsigned char mapped[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
        if (std::equal (mapped, mapped + 12, bytes))
            return inet_ntop (AF_INET, bytes + 12, out, sizeof (out)) != nullptr ? out : "";
        return inet_ntop (AF_INET6, bytes, out, sizeof (out)) != nullptr ? out : "";
    }
    return {};
}

const char* reasonFor (int status)
{
    switch (status)
    {
        case 400: return "Bad request";
        case 401: return "Not signed in";
        case 403: return "Not allowed";
        case 404: return "Not found";
        case 405: return "Method not allowed";
        case 408: return "The request took too long";
        case 413: return "The request is too large";
        case 414: return "The address is too long";
        case 429: return "Too many requests; try again later";
        case 503: return "The service is busy; try again shortly";
        // Statuses not listed fall into two groups: 502 is put down to the service, 409 reads
        // "Refused".
        default: return status >= 500 ? "Something went wrong on the service" : "Refused";
    }
}

// Keeps the log lines of requests that finish together on different threads from mixing.
std::mutex logLock;

// One line per request: never its fields, its query or its headers, which may hold account data.
void logRequest (const httplib::Request& request, const httplib::Response& response, const std::string& address)
{
    const auto now = std::time (nullptr);
    std::tm utc {};
    gmtime_r (&now, &utc);
    char when[32];
    std::strftime (when, sizeof (when), "%Y-%m-%dT%H:%M:%SZ", &utc);

    const std::lock_guard<std::mutex> sl (logLock);
    std::cerr << when << " " << address << " " << request.method << " " << request.path << " " << response.status << "\n";
}
} // namespace

//==============================================================================
std::string ServiceContext::publicBase() const
{
    auto base = options.publicUrl;
    if (base.empty())
    {
        // A wildcard host is good for listening but names no host to connect to, so the loopback
        // address takes its place.
        const auto host = options.host == "0.0.0.0" || options.host == "::" ? std::string ("127.0.0.1") : options.host;
        // Brackets keep an IPv6 address apart from the port: "::1" on 8080 becomes "[::1]:8080".
        // The bound port is used because the configured one may be 0.
        const auto shownHost = host.find (':') != std::string::npos ? "[" + host + "]" : host;
        base = std::string (options.tlsCertificate.empty() ? "http" : "https") + "://" + shownHost + ":" + std::to_string (boundPort);
    }
    // Callers append paths without a leading slash, so the base has to end in one.
    if (base.back() != '/')
        base += '/';
    return base;
}

std::string ServiceContext::mediaUrl (const std::string& storedName) const
{
    return storedName.empty() ? std::string() : publicBase() + "media/" + storedName;
}

//==============================================================================
std::optional<std::string> Call::field (const std::string& name) const
{
    const auto found = fields.find (name);
    if (found == fields.end())
        return std::nullopt;
    return found->second;
}

std::string Call::fieldOr (const std::string& name, const std::string& fallback) const { return field (name).value_or (fallback); }

const httplib::MultipartFormData* Call::file (const std::string& name) const
{
    // Several parts may share a name; the first with a file name is taken. Parts without one are
    // text, which readForm() collects.
    const auto range = request.files.equal_range (name);
    for (auto i = range.first; i != range.second; ++i)
        if (! i->second.filename.empty())
            return &i->second;
    return nullptr;
}

void Call::reply (const nlohmann::json& body, int status)
{
    response.status = status;
    // invalid UTF-8 never reaches a reply (fields are checked), but a stored file name could hold any byte
    response.set_content (body.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

// The members of extra are kept, but error_message is set last and replaces one of that name.
// Anything but an object is dropped.
void Call::refuse (int status, const std::string& message, const nlohmann::json& extra)
{
    auto body = extra.is_object() ? extra : nlohmann::json::object();
    body["error_message"] = message;
    reply (body, status);
}

// False means that a refusal is already in the response, so the caller must return without writing
// another reply.
bool Call::readForm()
{
    std::size_t count = 0;

    const auto take = [&] (const std::string& name, const std::string& value) {
        // Counted before the test: the 100th field passes and the 101st is refused.
        if (++count > maxFields)
        {
            refuse (413, "Too many fields");
            return false;
        }
        if (! Text::isValidUtf8 (name) || ! Text::isValidUtf8 (value))
        {
            refuse (400, "Fields must be UTF-8 text");
            return false;
        }
        if (value.size() > maxFieldBytes)
        {
            // Cutting at 64 bytes can split a UTF-8 character; reply() then puts in a replacement
            // character instead of throwing.
            refuse (413, "The field \"" + name.substr (0, 64) + "\" is too long");
            return false;
        }
        // one value a name: a second would leave open which of them the service went by
        if (! fields.emplace (name, value).second)
        {
            refuse (400, "The field \"" + name.substr (0, 64) + "\" was sent twice");
            return false;
        }
        return true;
    };

    // The query and a URL-encoded body share this map, so a name given in both counts as sent
    // twice.
    for (const auto& [name, value] : request.params)
        if (! take (name, value))
            return false;

    for (const auto& [name, part] : request.files)
        if (part.filename.empty() && ! take (name, part.content))
            return false;

    return true;
}

//==============================================================================
HttpService::HttpService (ServiceContext& c) : context (c)
{
    if (! context.options.tlsCertificate.empty())
        server = std::make_unique<httplib::SSLServer> (context.options.tlsCertificate.c_str(), context.options.tlsKey.c_str());
    else
        server = std::make_unique<httplib::Server>();

    // A setting of zero or below still gives one worker, without which no request would be
    // handled.
    const auto threads = std::max (1, context.options.threads);
    server->new_task_queue = [threads] { return new httplib::ThreadPool ((std::size_t) threads); };

    server->set_payload_max_length (maxRequestBytes);
    server->set_read_timeout (15);
    server->set_write_timeout (15);
    // A kept-alive connection holds its worker thread while it waits, so the wait is short.
    server->set_keep_alive_timeout (2);
    server->set_default_headers ({ { "X-Content-Type-Options", "nosniff" }, { "Cache-Control", "no-store" } });

    // whatever the server refuses by itself (too large, unknown path) still answers in the service's form
    server->set_error_handler ([] (const httplib::Request&, httplib::Response& response) {
        // Handlers' own refusals come through here as well, since this runs for error statuses in
        // general; a body they have set must stay.
        if (response.body.empty())
        {
            const nlohmann::json body { { "error_message", reasonFor (response.status) } };
            response.set_content (body.dump(), "application/json; charset=utf-8");
        }
    });

    // Reached by what dispatch() lets through: exceptions not derived from std::exception, and
    // those thrown outside its try block, as while the client address is worked out.
    server->set_exception_handler ([] (const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
        std::cerr << "Unexpected failure in " << request.method << " " << request.path << "\n";
        response.status = 500;
        const nlohmann::json body { { "error_message", reasonFor (500) } };
        response.set_content (body.dump(), "application/json; charset=utf-8");
    });

    const auto proxies = context.options.trustedProxies;
    // The logger gets no Call, so it works out the client address again, by the same rule as
    // dispatch().
    server->set_logger ([proxies] (const httplib::Request& request, const httplib::Response& response) {
        logRequest (request, response, clientAddress (request, proxies));
    });
}

HttpService::~HttpService() = default;

// Builds a regular expression that matches the plain path, with a final slash made optional:
// "updates/v1.2/" becomes "/updates/v1\.2/?".
std::string HttpService::routePattern (const std::string& path)
{
    std::string pattern = "/";
    for (const auto c : path)
    {
        if (std::string ("\\^$.|?*+()[]{}").find (c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    // An empty path stays a bare "/", whose slash is not optional.
    if (pattern.size() > 1 && pattern.back() == '/')
        pattern += '?';
    return pattern;
}

void HttpService::post (const std::string& path, Access access, Handler handler) { postPattern (routePattern (path), access, std::move (handler)); }
void HttpService::get (const std::string& path, Access access, Handler handler) { getPattern (routePattern (path), access, std::move (handler)); }

void HttpService::postPattern (const std::string& pattern, Access access, Handler handler)
{
    server->Post (pattern, [this, access, handler] (const httplib::Request& q, httplib::Response& s) { dispatch (q, s, access, handler); });
}

void HttpService::getPattern (const std::string& pattern, Access access, Handler handler)
{
    server->Get (pattern, [this, access, handler] (const httplib::Request& q, httplib::Response& s) { dispatch (q, s, access, handler); });
}

void HttpService::dispatch (const httplib::Request& request, httplib::Response& response, Access access, const Handler& handler)
{
    Call call (request, response, context);
    call.address = clientAddress (request, context.options.trustedProxies);

    try
    {
        // Runs before the session lookup, so a malformed form costs no database query.
        if (! call.readForm())
            return;

        call.token = Sessions::tokenOfHeader (request.get_header_value ("Authorization"));
        // Open routes resolve the session too, so their handlers can recognise a signed-in caller.
        // There a token without a session is no reason to refuse.
        if (! call.token.empty())
            call.session = Sessions::resolve (context.db, call.token);

        if (access == Access::signedIn && ! call.session)
            return call.refuse (401, call.token.empty() ? "Sign in first" : "Your session has ended; sign in again");

        handler (call);
    }
    catch (const DatabaseError& e)
    {
        // The cause goes to the log alone; the caller gets the general text and is asked to wait
        // two seconds. refuse() sets status and body anew, replacing what the handler had written
        // of them.
        std::cerr << "Database fault in " << request.path << ": " << e.what() << "\n";
        response.set_header ("Retry-After", "2");
        call.refuse (503, reasonFor (503));
    }
    catch (const std::exception& e)
    {
        std::cerr << "Failure in " << request.path << ": " << e.what() << "\n";
        call.refuse (500, reasonFor (500));
    }
}

std::string HttpService::clientAddress (const httplib::Request& request, const std::vector<std::string>& trustedProxies)
{
    const auto direct = canonicalAddress (request.remote_addr);
    const auto isTrusted = [&] (const std::string& address) {
        return std::any_of (trustedProxies.begin(), trustedProxies.end(), [&] (const std::string& p) { return canonicalAddress (p) == address; });
    };

    // Any client can send X-Forwarded-For, so it counts only when the connection itself comes from
    // a listed proxy. A peer address that cannot be parsed is returned as it came.
    if (direct.empty() || ! isTrusted (direct))
        return direct.empty() ? request.remote_addr : direct;

    // right to left: the nearest hop a trusted proxy did not add is the client
    std::vector<std::string> hops;
    std::stringstream forwarded (request.get_header_value ("X-Forwarded-For"));
    for (std::string hop; std::getline (forwarded, hop, ',');)
        hops.push_back (canonicalAddress (hop));

    // With proxy P listed and connecting, the header "X, C, P" gives C: P is skipped, C is not
    // listed, and X, which C may have made up, is never looked at.
    for (auto i = hops.rbegin(); i != hops.rend(); ++i)
    {
        if (i->empty())
            break; // a hop that is no address: nothing before it can be believed
        if (! isTrusted (*i))
            return *i;
    }
    // Reached when the header is missing, names listed proxies alone or has an unreadable hop
    // before a client is found; the proxy's own address then stands for the client.
    return direct;
}

int HttpService::bind()
{
    const auto& o = context.options;
    // Port 0 lets the system choose a free port. A failed bind gives -1 either way, which is
    // stored and answered as 0.
    const auto port = o.port == 0 ? server->bind_to_any_port (o.host) : (server->bind_to_port (o.host, o.port) ? o.port : -1);
    context.boundPort = port > 0 ? port : 0;
    return context.boundPort;
}

// Blocks its thread until the server stops, so stop() has to be called from elsewhere.
bool HttpService::run() { return server->listen_after_bind(); }
void HttpService::stop() { server->stop(); }
} // namespace rivetta::service
