#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace rivetta::service::test
{
// Plain HTTP to the service, for the tests that need a request the program's own client never makes:
// another account's token, a header from a proxy, a body of any size.
class RawClient
{
public:
    struct Answer
    {
        int status = 0;
        std::string body;
        httplib::Headers headers;
        nlohmann::json json; // null when the body is not JSON

        bool has (const char* key) const { return json.is_object() && json.contains (key); }
        std::string text (const char* key) const { return has (key) && json[key].is_string() ? json[key].get<std::string>() : std::string(); }
    };

    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit RawClient (int port) : client ("127.0.0.1", port)
    {
        client.set_connection_timeout (10);
        client.set_read_timeout (30);
    }

    // A url-encoded form POST to the path ("customer/login/").
    Answer post (const std::string& path, const Fields& fields, const std::string& token = {}, const httplib::Headers& extra = {})
    {
        httplib::Params params;
        for (const auto& [name, value] : fields)
            params.emplace (name, value);
        auto headers = withToken (token, extra);
        return answerOf (client.Post (("/" + path).c_str(), headers, params));
    }

    // A multipart POST: the fields, then files as {name, file name, content type, bytes}.
    struct File
    {
        std::string name, fileName, contentType, bytes;
    };

    Answer postMultipart (const std::string& path, const Fields& fields, const std::vector<File>& files, const std::string& token = {})
    {
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : fields)
            items.push_back ({ name, value, "", "" });
        for (const auto& f : files)
            items.push_back ({ f.name, f.bytes, f.fileName, f.contentType });
        return answerOf (client.Post (("/" + path).c_str(), withToken (token, {}), items));
    }

    // A body as it stands, with its content type.
    Answer postBody (const std::string& path, const std::string& body, const std::string& contentType, const std::string& token = {})
    {
        return answerOf (client.Post (("/" + path).c_str(), withToken (token, {}), body, contentType.c_str()));
    }

    Answer get (const std::string& path)
    {
        return answerOf (client.Get (("/" + path).c_str()));
    }

private:
    static httplib::Headers withToken (const std::string& token, httplib::Headers headers)
    {
        if (! token.empty())
            headers.emplace ("Authorization", "Bearer " + token);
        return headers;
    }

    static Answer answerOf (const httplib::Result& result)
    {
        Answer a;
        if (! result)
            return a;
        a.status = result->status;
        a.body = result->body;
        a.headers = result->headers;
        a.json = nlohmann::json::parse (a.body, nullptr, false);
        if (a.json.is_discarded())
            a.json = nullptr;
        return a;
    }

    httplib::Client client;
};
} // namespace rivetta::service::test
