#pragma once
// The HTTP front end. It decodes requests (forms, multipart bodies), hands them to Api,
// sends its answers, serves the wall's pictures and /healthz, and logs one line per
// request. All of RESTinio lives behind this header in http_server.cpp.
//
//   GET  /healthz                  200 "ok" when the storage answers
//   GET  /tullo/api/generateId     GET  /tullo/api/getClothes
//   POST /tullo/api/getWallPost, wallPostlikeDislike, couponValidate, productPurchase
//        (application/x-www-form-urlencoded, or multipart/form-data text fields)
//   POST /tullo/api/addWallPost    (multipart/form-data: "user_id", file part "post_image")
//   GET  /tullo/media/NAME.png     a posted picture
//   GET  /play/...                 the game's web build (web_site.h), HEAD too
//
// getClothes is served from the kept encoded answer (catalogue_cache.h), pictures and the
// web build from their files (sendfile). Likes are answered from the like batcher's thread once the
// transaction that stored them has committed (like_batcher.h). A request body past
// maxBodyInMemoryBytes is written to a temporary file in the picture folder as it arrives
// (restinio_patches/) and read from that file mapped (mapped_file.h).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "server/client_address.h"
#include "server/settings.h"

namespace server {

class Api;
class MediaStore;
class RequestLog;

struct HttpServerOptions {
    ListenAddress listen;
    // A larger body, chunked or not, ends the connection without an answer.
    std::uint64_t maxBodyBytes = 10u << 20;
    // A larger body is written to a temporary file in the picture folder as it arrives, so a
    // request being received holds about this much memory however large and slow its body.
    std::uint64_t maxBodyInMemoryBytes = 64u << 10;
    // Until a request's head (request line and headers) has arrived, from the end of the
    // previous answer (or from the connection's start): idle and trickling connections are
    // closed after this.
    std::chrono::milliseconds headerTimeout{5'000};
    // From the head's arrival: its body and the answer, and sending the answer.
    std::chrono::milliseconds requestTimeout{30'000};
    // Further connections wait in the kernel's backlog until one closes.
    std::size_t maxConnections = 4096;
    // Connections one peer address may hold open at once; more are closed as soon as they
    // are accepted. 0: no limit. (Behind a reverse proxy, the proxy is that one peer.)
    std::size_t maxConnectionsPerAddress = 0;
    // Proxies whose X-Forwarded-For names the client (client_address.h).
    TrustedProxies trustedProxies;
    // Serving threads, each with an event loop of its own (http_server.cpp); no more than
    // maxConnections, each of which holds a share of that limit.
    unsigned threads = 2;
    // Where the game's web build may be, in order of preference (web_site.h); none: /play/
    // answers 404 saying how to install it.
    std::vector<std::filesystem::path> webRoots;
};

class HttpServer {
  public:
    HttpServer(HttpServerOptions options, Api& api, MediaStore& media, RequestLog& log);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts serving on its own threads. `onBound` runs with the bound port after
    // the bind and before the first connection is accepted. Throws std::runtime_error
    // naming the address when it cannot listen.
    void Start(std::function<void(std::uint16_t)> onBound = {});
    std::uint16_t Port() const;
    // Stops accepting, closes connections and waits for the threads. Idempotent.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
