#pragma once
// What moves HTTP requests over the wire for HttpClient: libcurl on the desktop
// (engine/net/desktop), the browser's fetch on the web (engine/net/web). The client decides
// everything the game relies on (which addresses may be sent, which requests need a connection
// of their own, the headers, the body, the size limit, the messages) and hands the transport one
// finished description per request; the transport sends each one exactly once, as described,
// and reports how it ended. It never resends a request on its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// The file part of a multipart POST.
struct FilePart {
    std::string fieldName{};
    std::string fileName{};
    std::string contentType{};  // left out of the part when empty
    std::vector<std::uint8_t> bytes{};
};

using TransferId = std::uint64_t;

struct TransferSpec {
    enum class Body { None, Form, Multipart };

    TransferId id = 0;
    std::string method;  // "GET" or "POST"
    std::string url;     // always http:// or https://: the client refuses anything else
    Body body = Body::None;
    // Body::Form: the encoded application/x-www-form-urlencoded body, sent as it stands.
    std::string formBody;
    // Body::Multipart: the text fields in order, then the file part.
    std::vector<std::pair<std::string, std::string>> textFields;
    FilePart file;
    // Header lines to add ("Content-Type: ..."). Nothing else is added that the transport can
    // leave out: no "Expect: 100-continue", no headers of its own choosing.
    std::vector<std::string> headers;
    // The request may make the server act: it goes on a connection of its own, never reused and
    // closed afterwards, so a dropped connection is a failure and never a silent resend.
    bool freshConnection = false;
    // An answer body larger than this ends the transfer as Failure::TooLarge.
    std::size_t maxBodyBytes = 0;
    // Redirects followed at most, and only to http/https.
    int maxRedirects = 5;
};

struct TransferOutcome {
    enum class Failure { None, TooLarge, OutOfMemory, Other };

    TransferId id = 0;
    Failure failure = Failure::None;
    // Failure::Other: what went wrong and what to do, for instance
    // "Could not resolve host: x; check the host name and the network connection".
    std::string detail;
    long status = 0;   // the final answer's status; 0 when none arrived
    std::string body;  // the whole answer body when failure is None
    // False only when nothing of the request was written to a connection.
    bool sent = true;
};

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;

    // Queues the transfer; it goes on the wire no later than the next Poll. Returns "" when
    // queued, otherwise why it could not be (the request was not sent), for instance
    // "libcurl could not create a transfer (out of memory?); try again later".
    virtual std::string Start(TransferSpec spec) = 0;

    // Moves every queued transfer along without blocking and appends those that ended, in the
    // order they ended, to `finished`. A transfer is reported exactly once.
    virtual void Poll(std::vector<TransferOutcome>& finished) = 0;

    // Blocks for at most `cap` or until a transfer may have moved on, whichever comes first.
    // A transport that cannot block (the browser's main thread) returns at once.
    virtual void Wait(std::chrono::milliseconds cap) = 0;

    // Drops every transfer still queued or running, reporting none of them.
    virtual void AbandonAll() = 0;
};

// The platform's transport; throws std::runtime_error when it cannot start.
std::unique_ptr<HttpTransport> MakePlatformHttpTransport();

}  // namespace engine
