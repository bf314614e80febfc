/*
 * Runs an HTTP or HTTPS server on the loopback address inside the test process and plays the
 * online service to the code under test. A request is first read and recorded by receive; then
 * handle finds its route, lets a chooser alter a copy, waits if told to and writes the reply or
 * the scripted fault. Routes start from fixture files and can be replaced while the server runs,
 * so one mutex guards what the test thread and the server's threads share. The log capture and the
 * test fixture at the end point the program at this server and check that no account value reached
 * the log.
 */
#include "support/StandInService.h"
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace rivetta::test
{
namespace
{
// Routes, choosers and recorded requests are all matched through this key, so "/packs/", "packs"
// and " packs" mean the same path. Letter case still counts.
juce::String keyOf (const juce::String& path)
{
    auto key = path.trim();
    while (key.startsWithChar ('/'))
        key = key.substring (1);
    while (key.endsWithChar ('/'))
        key = key.dropLastCharacters (1);
    return key;
}

// Undoes URL escapes; JUCE also turns a plus sign into a space here, in paths as well as in form
// fields.
juce::String decode (const std::string& text)
{
    return juce::URL::removeEscapeChars (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

// name=value pairs joined by "&", in order.
void parseFields (const std::string& text, juce::StringArray& names, juce::StringArray& values)
{
    // The text is split before it is decoded, so an escaped "&" or "=" stays inside its value:
    // "a=1&b&c=x%26y" gives the names a, b, c and the values "1", "", "x&y". Only the first "=" of
    // a pair separates.
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('&', start);
        if (end == std::string::npos)
            end = text.size();
        const auto pair = text.substr (start, end - start);
        const auto eq = pair.find ('=');
        names.add (decode (pair.substr (0, eq)));
        values.add (eq == std::string::npos ? juce::String() : decode (pair.substr (eq + 1)));
        start = end + 1;
    }
}

std::string toStd (const juce::String& s) { return s.toStdString(); }

// Limit on the bytes kept from one uploaded file. The sizes in the record still count everything:
// a 3 MiB upload has size 3145728 but holds 1048576 bytes of data.
constexpr size_t maxKeptFileBytes = 1024 * 1024;

juce::String contentTypeFor (const juce::File& f)
{
    const auto ext = f.getFileExtension().toLowerCase();
    if (ext == ".json")
        return "application/json";
    if (ext == ".fx" || ext == ".xml")
        return "application/xml";
    return "application/octet-stream";
}

// A self-signed certificate for 127.0.0.1, made fresh for each server.
struct SelfSignedCertificate
{
    SelfSignedCertificate()
    {
        key = EVP_RSA_gen (2048);
        cert = X509_new();
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version (cert, 2);
        ASN1_INTEGER_set (X509_get_serialNumber (cert), 1);
        // Valid from now for 3600 seconds, which outlasts a test run that makes a new certificate
        // for each server.
        X509_gmtime_adj (X509_getm_notBefore (cert), 0);
        X509_gmtime_adj (X509_getm_notAfter (cert), 3600);
        X509_set_pubkey (cert, key);
        auto* name = X509_get_subject_name (cert);
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, which together with signing by its own key makes
        // the certificate self-signed.
        X509_set_issuer_name (cert, name);
        // Signing comes last because the signature covers every field set above; a later change
        // would make it invalid.
        X509_sign (cert, key, EVP_sha256());
    }

    ~SelfSignedCertificate()
    {
        X509_free (cert);
        EVP_PKEY_free (key);
    }

    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};
} // namespace

// Owns the server, its listening thread and everything scripted or recorded. Server threads run
// receive, handle and pause, while the test thread works through the outer class.
struct StandInService::Impl
{
    explicit Impl (bool useTls) : tls (useTls)
    {
        // a proxy in the environment must never see these requests
        static const bool direct = [] {
            // Done once per process, however many servers are made. Both spellings are set because
            // clients differ in which one they read.
            setenv ("no_proxy", "127.0.0.1", 1);
            setenv ("NO_PROXY", "127.0.0.1", 1);
            return true;
        }();
        juce::ignoreUnused (direct);

        // Fills the routes without the lock, which holds only because no server thread exists yet.
        loadFixtures();

        if (tls)
        {
            certificate = std::make_unique<SelfSignedCertificate>();
            server = std::make_unique<httplib::SSLServer> (certificate->cert, certificate->key);
        }
        else
        {
            server = std::make_unique<httplib::Server>();
        }

        // A delayed or stalled request occupies its worker for the whole wait, so the pool is
        // large enough to go on answering others meanwhile.
        server->new_task_queue = [] { return new httplib::ThreadPool (32); };

        server->Get (".*", [this] (const httplib::Request& req, httplib::Response& res) {
            handle (receive (req, {}), res);
        });

        // The reader form hands the body over in pieces, so receive decides how much of an upload
        // stays in memory.
        server->Post (".*", [this] (const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            handle (receive (req, &reader), res);
        });

        // The system picks a free port. Binding happens here and not on the thread, so the port is
        // known when the constructor returns.
        port = server->bind_to_any_port ("127.0.0.1");
        listener = std::thread ([this] { server->listen_after_bind(); });

        // Waits at most 200 times 5 ms, one second, for the listening thread to get going.
        for (int i = 0; i < 200 && ! server->is_running(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ~Impl() { stop(); }

    // Called explicitly and by both destructors; only the first call does the work, later ones
    // return at once.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            if (stopping)
                return;
            stopping = true;
        }
        // Sleeping handlers are woken before the join. The listening thread ends only after its
        // workers do, and a stalled one could otherwise hold it for up to 30 seconds.
        wake.notify_all();
        server->stop();
        if (listener.joinable())
            listener.join();
    }

    void loadFixtures()
    {
        const auto folder = juce::File (RIVETTA_TEST_SOURCE_DIR).getChildFile ("fixtures/service");
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        {
            Route route;
            f.loadFileAsData (route.body);
            route.contentType = contentTypeFor (f);
            const auto relative = f.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            // The key is the path below the fixture folder without its extension: "api/packs.json"
            // answers "api/packs". Two files that differ only in extension share a key, and the
            // one found last wins.
            routes[keyOf (relative.upToLastOccurrenceOf (".", false, false))] = route;
        }
    }

    Received receive (const httplib::Request& req, const httplib::ContentReader* reader)
    {
        Received r;
        r.method = req.method;
        // The raw target is preferred because it still has the query and its escapes.
        const auto target = req.target.empty() ? req.path : req.target;
        const auto q = target.find ('?');
        // Cut at "?" before decoding, so an escaped question mark stays part of the path. Without
        // a query the whole target is taken.
        r.path = decode (target.substr (0, q));
        r.target = juce::String::fromUTF8 (target.data(), (int) target.size());
        r.query = q == std::string::npos ? juce::String() : juce::String (target.substr (q + 1));

        for (const auto& [name, value] : req.headers)
            r.headers.set (name, value);

        if (reader != nullptr)
        {
            if (req.is_multipart_form_data())
            {
                (*reader) (
                    [&r] (const httplib::MultipartFormData& part) {
                        // Called once at the start of each part; the content that follows belongs
                        // to the part added last.
                        r.parts.add ({ part.name, part.filename, part.content_type, {}, 0, {} });
                        return true;
                    },
                    [&r] (const char* data, size_t size) {
                        auto& part = r.parts.getReference (r.parts.size() - 1);
                        part.size += (juce::int64) size;
                        r.bodySize += (juce::int64) size;
                        // A part without a file name is a plain field and is kept whole as text; a
                        // file is kept only up to the limit.
                        if (part.fileName.isEmpty())
                            part.value += juce::String::fromUTF8 (data, (int) size);
                        else if (part.data.getSize() < maxKeptFileBytes)
                            part.data.append (data, std::min (size, maxKeptFileBytes - part.data.getSize()));
                        return true;
                    });
            }
            else
            {
                std::string body;
                (*reader) ([&body] (const char* data, size_t size) {
                    body.append (data, size);
                    return true;
                });
                // Other bodies leave just their size in the record; form bodies are also kept as
                // text and split into fields.
                r.bodySize = (juce::int64) body.size();
                // Searched for, not compared, since the header may go on with a charset.
                if (req.get_header_value ("Content-Type").find ("application/x-www-form-urlencoded") != std::string::npos)
                {
                    parseFields (body, r.fieldNames, r.fieldValues);
                    r.body = juce::String::fromUTF8 (body.data(), (int) body.size());
                }
            }
        }

        // Recorded once the body has been read but before any reply, so a stalled request already
        // shows up among the requests. The lock is not held during the slow reading.
        const std::lock_guard<std::mutex> sl (lock);
        received.add (r);
        return r;
    }

    // Copies the route out, so the caller can change it while the test replaces the stored one.
    // When nothing is found, the caller's route is left untouched.
    bool findRoute (const juce::String& path, Route& route)
    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto found = routes.find (keyOf (path));
        if (found == routes.end())
            return false;
        route = found->second;
        return true;
    }

    Route routeFor (const juce::String& path)
    {
        Route found;
        if (findRoute (path, found))
            return found;

        Route missing;
        missing.status = 404;
        missing.contentType = "text/html";
        // 35 is the length of the page in bytes, without the terminating zero.
        missing.body.append ("<html><body>Not Found</body></html>", 35);
        return missing;
    }

    // Waits for the time to pass, a release (when released is watched) or the server's stop.
    void pause (int milliseconds, bool untilReleased)
    {
        std::unique_lock<std::mutex> sl (lock);
        // A count instead of a flag: a release frees those waiting now, and a later stall waits
        // afresh. If it is 2 on entry, the wait ends when it becomes 3.
        const auto generation = releases;
        wake.wait_for (sl, std::chrono::milliseconds (milliseconds), [&] {
            return stopping || (untilReleased && releases != generation);
        });
    }

    void handle (const Received& request, httplib::Response& res)
    {
        auto route = routeFor (request.path);
        {
            // The chooser is copied under the lock and called outside it, so it may itself call
            // setRoute or getRequests; the mutex is not recursive and would deadlock.
            std::function<bool (const Received&, Route&)> chooser;
            {
                const std::lock_guard<std::mutex> sl (lock);
                if (const auto found = choosers.find (keyOf (request.path)); found != choosers.end())
                    chooser = found->second;
            }
            // Changes apply to this one reply. For a path without a route the chooser starts from
            // the 404 page.
            if (chooser)
                chooser (request, route);
        }

        if (route.delayMs > 0)
            pause (route.delayMs, false);

        if (route.fault == Fault::stall)
        {
            // Counted for as long as the request is held. After a release, 30 seconds or the
            // server's stop it goes on to the ordinary reply below.
            ++stalled;
            pause (30000, true);
            --stalled;
        }

        const auto body = std::string (static_cast<const char*> (route.body.getData()), route.body.getSize());
        const auto type = toStd (route.contentType);

        switch (route.fault)
        {
            case Fault::htmlError:
                res.status = 500;
                res.set_content ("<!DOCTYPE html><html><body><h1>Internal Server Error</h1></body></html>", "text/html");
                break;

            case Fault::jsonError:
                res.status = 500;
                res.set_content (body.empty() ? std::string (R"({"error_message": "Server error"})") : body, "application/json");
                break;

            case Fault::malformedJson:
                // Status 200 with JSON that breaks off inside an object, so only parsing can
                // reveal the failure.
                res.status = 200;
                res.set_content (R"({"status": 1, "packs": [{"id": 7, "name": )", "application/json");
                break;

            case Fault::truncated:
            {
                res.status = route.status;
                const auto full = body.empty() ? std::string (2048, 'x') : body;
                // Announces the full length but sends only the first half: an empty route body
                // becomes 2048 bytes, of which 1024 go out. The text is captured by value because
                // the provider runs after handle has returned.
                res.set_content_provider (full.size(), type, [full] (size_t offset, size_t length, httplib::DataSink& sink) {
                    const auto half = full.size() / 2;
                    if (offset >= half)
                        return false; // the connection goes with the rest unsent
                    sink.write (full.data() + offset, std::min (length, half - offset));
                    return true;
                });
                break;
            }

            case Fault::redirect:
                // A 3xx status of the route is kept, anything else becomes 302: 307 stays, 200
                // does not.
                res.status = route.status >= 300 && route.status < 400 ? route.status : 302;
                res.set_header ("Location", toStd (route.location));
                break;

            case Fault::deepNesting:
                res.status = 200;
                res.set_content (std::string (100000, '['), "application/json");
                break;

            case Fault::none:
            case Fault::stall:
            default:
                res.status = route.status;
                res.set_content (body, type);
                break;
        }

        // Set after the switch, so fault replies carry the route's headers too.
        for (int i = 0; i < route.headers.size(); ++i)
            res.set_header (toStd (route.headers.getAllKeys()[i]), toStd (route.headers.getAllValues()[i]));
    }

    const bool tls;
    // Declared before the server, so it is destroyed after it.
    std::unique_ptr<SelfSignedCertificate> certificate;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = -1;

    // Guards stopping, releases, routes, choosers and received.
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    int releases = 0;
    std::atomic<int> stalled { 0 };
    std::map<juce::String, Route> routes;
    std::map<juce::String, std::function<bool (const Received&, Route&)>> choosers;
    juce::Array<Received> received;
};

StandInService::StandInService (bool tls) : impl (std::make_unique<Impl> (tls)) {}
StandInService::~StandInService() { impl->stop(); }

int StandInService::getPort() const noexcept { return impl->port; }

juce::String StandInService::getAddress() const
{
    // The host matches the name in the certificate, and the closing slash lets a path be appended
    // directly.
    return juce::String (impl->tls ? "https" : "http") + "://127.0.0.1:" + juce::String (impl->port) + "/";
}

// An empty function removes the path's chooser.
void StandInService::setChooser (const juce::String& path, std::function<bool (const Received&, Route&)> chooser)
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    if (chooser)
        impl->choosers[keyOf (path)] = std::move (chooser);
    else
        impl->choosers.erase (keyOf (path));
}

void StandInService::setRoute (const juce::String& path, Route route)
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    impl->routes[keyOf (path)] = std::move (route);
}

// Starts from a new route, so a fault, delay or headers set earlier for the path are dropped.
void StandInService::setReply (const juce::String& path, int status, const juce::String& body)
{
    Route route;
    route.status = status;
    route.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    setRoute (path, std::move (route));
}

void StandInService::setFile (const juce::String& path, const juce::MemoryBlock& bytes)
{
    Route route;
    route.body = bytes;
    route.contentType = "application/octet-stream";
    setRoute (path, std::move (route));
}

// Keeps the existing route's body, status and headers, which the JSON error and the truncated
// reply draw on. An unknown path starts from a default route.
void StandInService::setFault (const juce::String& path, Fault fault, const juce::String& location)
{
    Route route;
    impl->findRoute (path, route);
    route.fault = fault;
    route.location = location;
    setRoute (path, std::move (route));
}

juce::Array<StandInService::Received> StandInService::getRequests() const
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    return impl->received;
}

juce::Array<StandInService::Received> StandInService::getRequestsTo (const juce::String& path) const
{
    const auto key = keyOf (path);
    juce::Array<Received> matching;
    // Goes through getRequests, which takes the lock; holding it here as well would deadlock.
    for (const auto& r : getRequests())
        if (keyOf (r.path) == key)
            matching.add (r);
    return matching;
}

int StandInService::getNumRequests() const
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    return impl->received.size();
}

int StandInService::getNumStalled() const { return impl->stalled.load(); }

// Frees the requests stalled at this moment; plain delays run on.
void StandInService::release()
{
    {
        const std::lock_guard<std::mutex> sl (impl->lock);
        ++impl->releases;
    }
    impl->wake.notify_all();
}

void StandInService::stop() { impl->stop(); }

//==============================================================================
struct CapturedLog::Impl : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        text << message << "\n";
    }

    juce::CriticalSection lock;
    juce::String text;
    juce::Logger* previous = nullptr;
};

CapturedLog::CapturedLog() : impl (std::make_unique<Impl>())
{
    // Remembered before it is replaced, so the destructor can put it back. Nested captures must
    // therefore end in reverse order.
    impl->previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (impl.get());
}

CapturedLog::~CapturedLog() { juce::Logger::setCurrentLogger (impl->previous); }

juce::String CapturedLog::getText() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->text;
}

//==============================================================================
const juce::String StandInTest::secretEmail { "secret.player@example.org" };
// Digits only, because signIn stores it as a number while the log check looks for its text.
const juce::String StandInTest::secretId { "424242" };
const juce::String StandInTest::secretPassword { "hunter2-secret" };

void StandInTest::SetUp()
{
    ServiceTransport::setCurrent (nullptr);
    ServiceSettings::setLoopbackHttpAllowedForTests (true);
    ServiceSettings::setWebServiceEndpoint (service.getAddress());
}

// Puts back settings that outlive a single test, including the timeout scale a test may have
// changed.
void StandInTest::TearDown()
{
    ServiceSettings::setLoopbackHttpAllowedForTests (false);
    ServiceSettings::setTimeoutScaleForTests (1.0);
    ServiceSettings::reset();
    API_Adaptor::setAccountTree ({});

    // Read after the resets, so messages logged by them are checked too.
    const auto logged = log.getText();
    for (const auto& secret : { secretEmail, secretId, secretPassword })
        EXPECT_FALSE (logged.contains (secret)) << logged;
}

void StandInTest::signIn()
{
    account.setProperty ("email", secretEmail, nullptr);
    account.setProperty ("id", secretId.getIntValue(), nullptr);
    API_Adaptor::setAccountTree (account);
}

juce::URL StandInTest::request (const juce::String& path) { return API_Adaptor::makeRequestUrl (path); }

// Puts every account value into the request, the email under two names, so a logged URL or body
// would be caught in TearDown.
juce::URL StandInTest::withAccountFields (const juce::URL& url)
{
    return url.withParameter ("email", secretEmail)
        .withParameter ("user_email", secretEmail)
        .withParameter ("user_id", secretId)
        .withParameter ("password", secretPassword);
}
} // namespace rivetta::test
