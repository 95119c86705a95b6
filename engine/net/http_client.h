#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/http_request.h"
#include "engine/net/http_transport.h"

namespace engine {

// Whether the server may act on a request more than once. libcurl sends a request again, silently,
// when the kept-alive connection it reused turns out dead after the request was written; that is
// harmless for a read, but a request the server acts on (a purchase, a like, an issued id) would
// then be acted on twice. Requests marked No travel on a connection of their own that is closed
// afterwards, so a drop is a failure, never a resend.
enum class Idempotent { Yes, No };

struct HttpClientOptions {
    // An answer body larger than this is abandoned: the request fails with an error saying so.
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
};

// HTTP(S) requests, driven from the main thread by one Poll() a frame; nothing here ever blocks
// the caller. The platform's HttpTransport (http_transport.h) carries them; the rules below are
// the client's and hold on every platform.
//
// Each call queues its transfer at once and returns the request; the transfer goes on the wire
// from the next Poll(). Any number may be in flight; Poll() marks them done in the order they
// complete. The client sets no time limit of its own (the transport's defaults apply), follows
// at most five redirects and only to http/https, adds no headers but the body's content type (no
// "Expect: 100-continue"), and sends each POST once (Idempotent::No).
// Addresses with any other scheme fail on the next Poll() without reaching the transport.
// When an answer arrived but was refused (a redirect elsewhere, a body past the limit) the
// request has an error and keeps that answer's status. Use one client from one thread.
class HttpClient {
  public:
    using Options = HttpClientOptions;

    // On the platform's transport.
    explicit HttpClient(Options options = {});
    // On a transport of the caller's (tests).
    explicit HttpClient(std::unique_ptr<HttpTransport> transport, Options options = {});
    // Transfers still in flight are abandoned: their requests end done, with an error saying so.
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A GET reads; one that makes the server act (issue something new) passes Idempotent::No.
    std::shared_ptr<HttpRequest> Get(std::string url, Idempotent idempotent = Idempotent::Yes);

    // application/x-www-form-urlencoded; the fields in the order given, names and values
    // percent-escaped (a space as %20; form_encoding.h).
    std::shared_ptr<HttpRequest> PostForm(std::string url,
                                          std::vector<std::pair<std::string, std::string>> fields);

    // multipart/form-data: the text fields in order, then the file part.
    std::shared_ptr<HttpRequest> PostMultipart(std::string url,
                                               std::vector<std::pair<std::string, std::string>> textFields,
                                               FilePart file);

    // Once a frame: moves every transfer along and marks the finished ones done.
    void Poll();

    // Requests started and not yet marked done.
    std::size_t InFlight() const;

    // Polls, sleeping in the transport between polls, until nothing is in flight (true) or the cap of real
    // time has passed (false). For tests and scripted runs; never call it from a frame.
    bool WaitIdle(std::chrono::milliseconds cap);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
