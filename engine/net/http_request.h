#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace engine {

class HttpClient;

// The outcome of one HTTP transfer, shared between the HttpClient that runs it and whoever
// awaits it. The client fills it in exactly once, from HttpClient::Poll() on the main thread, and
// never touches it again; readers look at it only after IsDone() turns true.
class HttpRequest {
  public:
    HttpRequest(std::string method, std::string url);

    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool IsDone() const { return done_; }

    // Empty when the transfer completed. An HTTP error status is not a transfer error: a 500 with
    // a body leaves this empty and delivers status and body.
    const std::string& Error() const { return error_; }

    // The HTTP status of the final answer (after redirects); 0 when no answer arrived.
    long Status() const { return status_; }

    // The body as received. Empty while not done and whenever Error() is not empty (a transfer
    // that broke off or grew past the size limit delivers no partial body).
    const std::string& Body() const { return body_; }

    // The same body as raw bytes, for picture downloads. Valid as long as this request lives.
    std::span<const std::uint8_t> Bytes() const;

    // False only when nothing of the request was sent (no connection, no such host, refused
    // before sending): sending it again cannot make the server act twice. True once any of it
    // went out, whether or not an answer came back.
    bool MayHaveReachedServer() const { return sent_; }

    const std::string& Url() const { return url_; }
    const std::string& Method() const { return method_; }

  private:
    friend class HttpClient;

    // Marks the request done. A non-empty error discards the body.
    void Finish(long status, std::string body, std::string error, bool sent);

    std::string method_;
    std::string url_;
    std::string body_;
    std::string error_;
    long status_ = 0;
    bool sent_ = false;
    bool done_ = false;
};

}  // namespace engine
