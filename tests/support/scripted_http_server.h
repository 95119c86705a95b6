#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/recorded_request.h"

namespace engine::test {

// What the server sends back for one request.
struct ScriptedAnswer {
    int status = 200;
    std::string body{};
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};  // waited before answering (cut short when the server stops)
    NameValueList headers{};             // extra headers, e.g. {"Location", "/elsewhere"}
    bool chunked = false;                // send the body chunked, without a Content-Length
};

// A real HTTP server on 127.0.0.1 (a free port picked by the system) that answers with scripted
// answers and records every request it receives. It serves on its own threads from construction
// until destruction. Destroy the HTTP clients that talk to it first: a connection a client keeps
// open holds one of the server's worker threads for up to a second after the client is gone.
//
//   ScriptedHttpServer server;
//   server.Answer("POST", "/tullo/api/getWallPost", {.body = R"({"status":"1","result":[]})"});
//   client.PostForm(server.Url("/tullo/api/getWallPost"), {{"user_id", "u-1"}});
//   ... server.Requests()[0].Field("user_id") == "u-1"
//
// A request nothing is scripted for gets 404 with a text body naming the method and path.
class ScriptedHttpServer {
  public:
    using Responder = std::function<ScriptedAnswer(const RecordedRequest&)>;

    // Throws std::runtime_error when no port can be bound.
    ScriptedHttpServer();
    ~ScriptedHttpServer();

    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int Port() const;
    std::string BaseUrl() const;                   // "http://127.0.0.1:PORT"
    std::string Url(std::string_view path) const;  // BaseUrl() + path; path starts with '/'

    // The standing answer for every request with that method and exact path (the query is
    // ignored); replaces an earlier one.
    void Answer(std::string method, std::string path, ScriptedAnswer answer);
    // A standing answer computed per request; runs on a server thread.
    void AnswerWith(std::string method, std::string path, Responder responder);
    // One answer for the next request only; several queue up in order and all go before the
    // standing answer.
    void AnswerOnce(std::string method, std::string path, ScriptedAnswer answer);

    // Requests are recorded as they arrive, before their answer's delay.
    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(std::string_view path) const;
    std::size_t RequestCount() const;
    // Waits until at least `count` requests have arrived; false when the cap passes first.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds cap) const;
    void ClearRequests();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::test
