#pragma once

#include "support/TempDataRoot.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace rivetta::test
{
// A real HTTP server on 127.0.0.1 (a free port) standing in for the maker's web service. It answers the
// service's request paths from the JSON fixtures in tests/fixtures/service/ ("presets/get_preset/" from
// presets/get_preset.json, the site root "/site/" from site.json) and anything a test sets per path:
// status, body, headers and delay, or a fault. Every request is recorded with its method, path, query,
// headers and form fields in the order sent. Requests never leave 127.0.0.1.
class StandInService
{
public:
    enum class Fault
    {
        none,
        stall,         // held until release() or stop(), at most 30 s, then answered as set
        htmlError,     // 500 with an HTML page
        jsonError,     // 500 with the route's JSON body, or {"error_message": "Server error"}
        malformedJson, // 200 with JSON that breaks off
        truncated,     // the route's body announced in full, half of it sent, then the connection closed
        redirect,      // 302 to the route's location
        deepNesting    // 200 with 100000 "["
    };

    struct Route
    {
        int status = 200;
        juce::MemoryBlock body;
        juce::String contentType { "application/json" };
        juce::StringPairArray headers;
        int delayMs = 0;
        Fault fault = Fault::none;
        juce::String location;
    };

    struct Part
    {
        juce::String name, fileName, contentType, value; // value only for parts without a file name
        juce::int64 size = 0;
        juce::MemoryBlock data; // parts with a file name: their first megabyte
    };

    struct Received
    {
        juce::String method, path, query; // path with its leading "/"
        juce::String target;              // the request line's target as sent, escapes and all
        juce::String body;                // a url-encoded body as sent
        juce::StringPairArray headers;
        juce::StringArray fieldNames, fieldValues; // url-encoded fields of the body, in order
        juce::Array<Part> parts;                   // multipart parts, in order
        juce::int64 bodySize = 0;

        juce::String field (const juce::String& name) const { return fieldValues[fieldNames.indexOf (name)]; }
    };

    // With tls, an https server with a self-signed certificate made now, which no client trusts.
    explicit StandInService (bool tls = false);
    ~StandInService();

    int getPort() const noexcept;
    // "http://127.0.0.1:<port>/" (or https).
    juce::String getAddress() const;

    // What a path answers ("presets/get_preset/" or "media/a.wav"; slashes around it do not matter).
    void setRoute (const juce::String& path, Route route);
    void setReply (const juce::String& path, int status, const juce::String& body);
    void setFile (const juce::String& path, const juce::MemoryBlock& bytes);
    void setFault (const juce::String& path, Fault fault, const juce::String& location = {});
    // Lets the request choose its answer: the chooser may change the path's route for this request (its
    // answer, or a fault) and is called on the server's thread. An empty chooser removes it.
    void setChooser (const juce::String& path, std::function<bool (const Received&, Route&)> chooser);

    juce::Array<Received> getRequests() const;
    juce::Array<Received> getRequestsTo (const juce::String& path) const;
    int getNumRequests() const;
    // Requests held by a stall right now.
    int getNumStalled() const;
    // Lets every stalled request go on; later ones stall again.
    void release();

    // Stops the server: stalled requests go, and the port is closed. Called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (StandInService)
};

// Captures every line written to juce::Logger while it lives.
class CapturedLog
{
public:
    CapturedLog();
    ~CapturedLog();

    juce::String getText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Fixture: a fresh data root and a stand-in service that the web client reaches over plain http on
// 127.0.0.1 (the test switch is on for the test's duration). Every line logged meanwhile is checked for
// the account values below.
class StandInTest : public DataRootTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs the account tree in with the secret values.
    void signIn();

    // The endpoint followed by the path.
    static juce::URL request (const juce::String& path);
    // A request carrying every account field, so that a log line that showed a field would show them.
    static juce::URL withAccountFields (const juce::URL& url);

    static const juce::String secretEmail, secretId, secretPassword;

    CapturedLog log;
    StandInService service;
    juce::ValueTree account { "userData" };
};
} // namespace rivetta::test
