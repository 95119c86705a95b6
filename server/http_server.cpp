// The only source file that includes RESTinio (it is slow to compile; see http_server.h).
#include "server/http_server.h"

#include <restinio/all.hpp>
#include <restinio/helpers/file_upload.hpp>
#include <restinio/helpers/multipart_body.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/answer.h"
#include "server/api.h"
#include "server/form.h"
#include "server/like_batcher.h"
#include "server/mapped_file.h"
#include "server/media_store.h"
#include "server/request_log.h"
#include "server/web_site.h"
#include "server/work_pool.h"

namespace server {

namespace {

// Counts the open connections of each peer address: RESTinio asks it before it serves a
// new connection and tells it when one opens and closes.
class ConnectionsPerAddress {
  public:
    explicit ConnectionsPerAddress(std::size_t limit) : limit_(limit) {}

    restinio::ip_blocker::inspection_result_t inspect(
        const restinio::ip_blocker::incoming_info_t& incoming) noexcept {
        if (limit_ == 0) return restinio::ip_blocker::allow();
        std::lock_guard lock(mutex_);
        const auto found = open_.find(incoming.remote_endpoint().address());
        const bool full = found != open_.end() && found->second >= limit_;
        return full ? restinio::ip_blocker::deny() : restinio::ip_blocker::allow();
    }

    void state_changed(const restinio::connection_state::notice_t& notice) noexcept {
        if (limit_ == 0) return;
        const auto address = notice.remote_endpoint().address();
        const auto cause = notice.cause();
        std::lock_guard lock(mutex_);
        if (restinio::get_if<restinio::connection_state::accepted_t>(&cause) != nullptr) {
            try {
                ++open_[address];
            } catch (...) {
                // Out of memory: this connection goes uncounted rather than ending the process.
            }
        } else if (restinio::get_if<restinio::connection_state::closed_t>(&cause) != nullptr) {
            const auto found = open_.find(address);
            if (found != open_.end() && --found->second == 0) open_.erase(found);
        }
    }

  private:
    std::size_t limit_;
    std::mutex mutex_;
    std::map<restinio::asio_ns::ip::address, std::size_t> open_;
};

// The connection limiter, the per-address count and its listener are compile-time choices
// in RESTinio.
struct ServerTraits : restinio::traits_t<restinio::asio_timer_manager_t, restinio::null_logger_t> {
    static constexpr bool use_connection_count_limiter = true;
    using ip_blocker_t = ConnectionsPerAddress;
    using connection_state_listener_t = ConnectionsPerAddress;
    // Each event loop is run by one thread (EventLoop below), which serialises a connection's
    // handlers by itself: no strand. Answers from other threads (likes, uploads) still reach
    // a connection through its loop, which RESTinio dispatches them to; but the thread that
    // answered may be the one that frees the connection, so RESTinio's connection limiter
    // keeps its mutex (restinio_patches/connection_count_limiter.hpp.patch).
    using strand_t = restinio::noop_strand_t;
};
using RestinioServer = restinio::http_server_t<ServerTraits>;

// RESTinio keeps its connection counter in the acceptor, which it destroys before its
// event loop; connections still open at that point would then release a freed counter.
// Shutting the event loop down first (asio keeps that step protected) destroys them while
// the acceptor is still there.
class ServerContext : public restinio::asio_ns::io_context {
  public:
    using restinio::asio_ns::io_context::io_context;
    using restinio::asio_ns::io_context::shutdown;
};
using Request = restinio::request_handle_t;

// One serving thread with an event loop of its own, as each of nginx's workers has: its own
// io_context, RESTinio server (acceptor, timers, connection limit) and thread. A connection
// stays on the loop that accepted it, so its handlers never wait for another thread's or
// move between cores, and a loop never wakes the others. Every loop accepts from the one
// listening socket (the first loop's, the others through copies of its descriptor), so the
// kernel hands a new connection to whichever loop is waiting for one: a busy loop, or one at
// its share of the connection limit, takes none.
struct EventLoop {
    std::shared_ptr<ServerContext> context;  // outlives the server
    std::unique_ptr<RestinioServer> server;
    std::unique_ptr<restinio::on_pool_runner_t<RestinioServer>> runner;
};

std::string ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The bytes of a request's body: RESTinio's string, or, for a body larger than the size held
// in memory, the temporary file it was written to as it arrived (body_file_t,
// restinio_patches/), mapped for reading. Throws std::system_error (answered as a storage
// failure) when that file could not be written or mapped: the body is lost.
class RequestBody {
  public:
    explicit RequestBody(const Request& req) {
        const restinio::body_file_t& file = req->body_file();
        if (!file.used()) {
            bytes_ = req->body();
            return;
        }
        if (file.error() != 0) {
            throw std::system_error(file.error(), std::generic_category(),
                                    "writing a request body's temporary file in the picture folder");
        }
        mapping_.emplace(file.fd(), file.size(), "a request body's temporary file");
        bytes_ = mapping_->Bytes();
    }

    std::string_view Bytes() const { return bytes_; }

  private:
    std::optional<MappedFile> mapping_;
    std::string_view bytes_;
};

// The decoded body of a form or upload request.
struct DecodedBody {
    Form form;
    std::optional<std::string_view> picture;  // the "post_image" file part, pointing into the request body
    std::optional<std::string> problem;       // set when the body cannot be decoded
};

bool IsMultipart(const Request& req) {
    const auto type = req->header().opt_value_of(restinio::http_field::content_type);
    if (!type) return false;
    const auto parsed = restinio::http_field_parsers::content_type_value_t::try_parse(*type);
    return parsed && restinio::impl::is_equal_caseless(parsed->media_type.type, "multipart");
}

DecodedBody DecodeUrlEncoded(std::string_view body) {
    DecodedBody decoded;
    // Relaxed: accepts what HTTP clients send unescaped and reads '+' and %20 as spaces.
    auto params = restinio::try_parse_query<restinio::parse_query_traits::relaxed>(body);
    if (!params) {
        decoded.problem =
            "the body is not valid application/x-www-form-urlencoded text; percent-encode the field values";
        return decoded;
    }
    for (const auto& [name, value] : *params) decoded.form.Add(std::string(name), std::string(value));
    return decoded;
}

DecodedBody DecodeMultipart(const Request& req, std::string_view body) {
    namespace mp = restinio::multipart_body;
    namespace hfp = restinio::http_field_parsers;
    DecodedBody decoded;
    const auto boundary = mp::detect_boundary_for_multipart_body(*req, "multipart", "form-data");
    if (!boundary) {
        decoded.problem = "expected a multipart/form-data body with a valid boundary";
        return decoded;
    }
    const auto parts = mp::split_multipart_body(body, *boundary);
    if (parts.empty()) {
        decoded.problem = "the multipart/form-data body is malformed or incomplete";
        return decoded;
    }
    for (const auto part : parts) {
        auto parsed = mp::try_parse_part(part);
        if (!parsed) {
            decoded.problem = "a part of the multipart/form-data body is malformed";
            return decoded;
        }
        const auto disposition = parsed->fields.opt_value_of(restinio::http_field::content_disposition);
        if (!disposition) continue;
        const auto value = hfp::content_disposition_value_t::try_parse(*disposition);
        if (!value || !restinio::impl::is_equal_caseless(value->value, "form-data")) continue;
        const auto name = hfp::find_first(value->parameters, "name");
        if (!name) continue;
        const bool isFile = hfp::find_first(value->parameters, "filename").has_value() ||
                            hfp::find_first(value->parameters, "filename*").has_value();
        if (isFile) {
            // The client's file name and content type are not trusted or used.
            if (*name == "post_image" && !decoded.picture) decoded.picture = parsed->body;
        } else {
            decoded.form.Add(std::string(*name), std::string(parsed->body));
        }
    }
    return decoded;
}

DecodedBody DecodeBody(const Request& req, std::string_view body) {
    return IsMultipart(req) ? DecodeMultipart(req, body) : DecodeUrlEncoded(body);
}

// Dispatch's result for a request that is answered later, from another thread.
constexpr int kAnsweredLater = 0;

// Pictures checked at once, and waiting to be: CPU on these threads only, and a large body is
// mapped (its pages in memory) only while one of them decodes and checks it.
constexpr std::size_t kUploadThreads = 2;
constexpr std::size_t kUploadsQueued = 32;

constexpr std::size_t kConcurrentAccepts = 16;

int Send(const Request& req, Answer answer) {
    req->create_response(restinio::http_status_line_t{
                             restinio::http_status_code_t{static_cast<std::uint16_t>(answer.httpStatus)},
                             ReasonPhrase(answer.httpStatus)})
        .append_header(restinio::http_field::content_type, std::move(answer.contentType))
        .append_header(restinio::http_field::cache_control, "no-store")
        .append_header("X-Content-Type-Options", "nosniff")
        .set_body(std::move(answer.body))
        .done();
    return answer.httpStatus;
}

int SendMethodNotAllowed(const Request& req, std::string_view allowed) {
    Answer answer = Failure(405, "use " + std::string(allowed) + " for this address");
    req->create_response(restinio::status_method_not_allowed())
        .append_header(restinio::http_field::content_type, std::move(answer.contentType))
        .append_header(restinio::http_field::allow, std::string(allowed))
        .set_body(std::move(answer.body))
        .done();
    return 405;
}

enum class Endpoint {
    GenerateId,
    GetClothes,
    GetWallPost,
    LikeDislike,
    CouponValidate,
    ProductPurchase,
    AddWallPost
};

std::optional<Endpoint> FindEndpoint(std::string_view name) {
    // Names are matched exactly, case and all.
    if (name == "generateId") return Endpoint::GenerateId;
    if (name == "getClothes") return Endpoint::GetClothes;
    if (name == "getWallPost") return Endpoint::GetWallPost;
    if (name == "wallPostlikeDislike") return Endpoint::LikeDislike;
    if (name == "couponValidate") return Endpoint::CouponValidate;
    if (name == "productPurchase") return Endpoint::ProductPurchase;
    if (name == "addWallPost") return Endpoint::AddWallPost;
    return std::nullopt;
}

}  // namespace

struct HttpServer::Impl {
    Impl(HttpServerOptions o, Api& a, MediaStore& m, RequestLog& l)
        : options(std::move(o)), api(a), media(m), log(l) {}

    using Started = std::chrono::steady_clock::time_point;

    restinio::request_handling_status_t Handle(const Request& req) noexcept;
    int Dispatch(const Request& req, Started started);
    int ServeApi(const Request& req, Endpoint endpoint, Started started);
    int ServeLike(const Request& req, const Form& form, Started started);
    int ServePicture(const Request& req, std::string_view name);
    int ServeWeb(const Request& req);
    std::string Client(const Request& req) const;
    void LogRequest(const Request& req, int status, Started started) noexcept;
    int StorageFailed(const Request& req, const std::exception& error) noexcept;
    // Runs `answer` (which sends the answer and gives its status), answering a failure itself.
    int Guarded(const Request& req, const std::function<int()>& answer) noexcept;
    int ServeUpload(const Request& req, Started started);
    // The settings of one event loop, less its port and bind hook.
    restinio::server_settings_t<ServerTraits> LoopSettings(std::shared_ptr<ConnectionsPerAddress> connectionsPerAddress,
                                                           std::size_t maxConnections);
    // Starts one more event loop on its own thread; throws what RESTinio reports when it
    // cannot listen.
    void StartLoop(restinio::server_settings_t<ServerTraits> settings);
    // Stops the loops, closes their listening sockets, stops the likes and uploads, then
    // drops the connections still open.
    void StopLoops();

    HttpServerOptions options;
    Api& api;
    MediaStore& media;
    RequestLog& log;
    std::function<void(std::uint16_t)> onBound;
    std::atomic<std::uint16_t> port{0};
    int listeningSocket = -1;  // the first loop's, owned by its acceptor
    WebSite web{options.webRoots};
    // Likes are stored in batches, one commit for all that wait (see like_batcher.h);
    // stopped after the serving threads and before the connections are dropped.
    std::unique_ptr<LikeBatcher> likes;
    // Uploads are checked and stored here (ServeUpload); stopped like the batcher.
    std::unique_ptr<WorkPool> uploads;

    // One per serving thread; the first binds the listening socket, the others accept on
    // copies of it.
    std::vector<EventLoop> loops;
    std::mutex stopMutex;
    bool running = false;
};

restinio::request_handling_status_t HttpServer::Impl::Handle(const Request& req) noexcept {
    const auto started = std::chrono::steady_clock::now();
    const int status = Guarded(req, [&] { return Dispatch(req, started); });
    if (status != kAnsweredLater) LogRequest(req, status, started);
    return restinio::request_accepted();
}

int HttpServer::Impl::Guarded(const Request& req, const std::function<int()>& answer) noexcept {
    // Nothing may escape a handler: RESTinio ends the process on an exception that is not a
    // std::exception. A failure answers the generic InternalError (a storage failure:
    // StorageUnavailable) and is logged without detail from the request.
    int status = 500;
    try {
        status = answer();
    } catch (const StorageError& e) {
        status = StorageFailed(req, e);
    } catch (const std::system_error& e) {
        // The picture folder: full, missing, read-only.
        status = StorageFailed(req, e);
    } catch (const std::exception& e) {
        try {
            log.Note(std::string("error: ") + e.what());
            status = Send(req, InternalError());
        } catch (...) {
        }
    } catch (...) {
        try {
            log.Note("error: a handler threw something that is not a std::exception");
            status = Send(req, InternalError());
        } catch (...) {
        }
    }
    return status;
}

int HttpServer::Impl::ServeUpload(const Request& req, Started started) {
    // Decoding, checking and storing a picture take a while: they run on the upload threads,
    // answered from there, so the request threads go on serving everything else meanwhile.
    // A large body waits in its file until then.
    const bool queued = uploads->TrySubmit([this, req, started] {
        const int status = Guarded(req, [&] {
            const RequestBody bytes(req);
            const DecodedBody body = DecodeBody(req, bytes.Bytes());
            if (body.problem) return Send(req, Failure(400, *body.problem));
            return Send(req, api.AddWallPost(body.form, body.picture, Client(req)));
        });
        LogRequest(req, status, started);
    });
    if (!queued) {
        return Send(req, Failure(503, "the server is checking as many pictures as it can right now; try again "
                                      "in a few seconds"));
    }
    return kAnsweredLater;
}

int HttpServer::Impl::StorageFailed(const Request& req, const std::exception& error) noexcept {
    try {
        api.NoteStorageFailure();
        log.Note(std::string("storage error: ") + error.what());
        return Send(req, StorageUnavailable());
    } catch (...) {
        return 500;
    }
}

void HttpServer::Impl::LogRequest(const Request& req, int status, Started started) noexcept {
    try {
        log.Write(req->header().method().c_str(), req->header().path(), status,
                  std::chrono::steady_clock::now() - started);
    } catch (...) {
    }
}

int HttpServer::Impl::Dispatch(const Request& req, Started started) {
    const std::string_view path = req->header().path();
    const auto method = req->header().method();
    if (path == "/healthz") {
        if (method != restinio::http_method_get()) return SendMethodNotAllowed(req, "GET");
        return Send(req, api.Health());
    }
    if (path.starts_with(kApiPath)) {
        const auto endpoint = FindEndpoint(path.substr(kApiPath.size()));
        if (!endpoint) {
            return Send(req,
                        Failure(404,
                                "no such endpoint; the endpoints are generateId, getWallPost, getClothes, "
                                "wallPostlikeDislike, addWallPost, couponValidate and productPurchase"));
        }
        const bool wantsGet = *endpoint == Endpoint::GenerateId || *endpoint == Endpoint::GetClothes;
        if (wantsGet && method != restinio::http_method_get()) return SendMethodNotAllowed(req, "GET");
        if (!wantsGet && method != restinio::http_method_post()) return SendMethodNotAllowed(req, "POST");
        return ServeApi(req, *endpoint, started);
    }
    if (path.starts_with(kMediaPath)) {
        if (method != restinio::http_method_get()) return SendMethodNotAllowed(req, "GET");
        return ServePicture(req, path.substr(kMediaPath.size()));
    }
    if (path == kWebPath || path.starts_with(std::string(kWebPath) + "/")) {
        if (method != restinio::http_method_get() && method != restinio::http_method_head()) {
            return SendMethodNotAllowed(req, "GET, HEAD");
        }
        return ServeWeb(req);
    }
    return Send(req, Failure(404, "nothing here; the game is at /play/ and the API under /tullo/api/"));
}

int HttpServer::Impl::ServeApi(const Request& req, Endpoint endpoint, Started started) {
    if (endpoint == Endpoint::GenerateId) return Send(req, api.GenerateId(Client(req)));
    if (endpoint == Endpoint::GetClothes) {
        // The shared encoded answer goes out as it is, without a copy. Read before the
        // response is begun, so that a failure can still be answered.
        auto body = api.GetClothesBody();
        req->create_response()
            .append_header(restinio::http_field::content_type, "application/json")
            .append_header(restinio::http_field::cache_control, "no-store")
            .append_header("X-Content-Type-Options", "nosniff")
            .set_body(std::move(body))
            .done();
        return 200;
    }

    if (endpoint == Endpoint::AddWallPost) return ServeUpload(req, started);
    const RequestBody bytes(req);
    DecodedBody body = DecodeBody(req, bytes.Bytes());
    if (body.problem) return Send(req, Failure(400, *body.problem));
    switch (endpoint) {
        case Endpoint::GetWallPost:
            return Send(req, api.GetWallPost(body.form));
        case Endpoint::LikeDislike:
            return ServeLike(req, body.form, started);
        case Endpoint::CouponValidate:
            return Send(req, api.CouponValidate(body.form, Client(req)));
        case Endpoint::ProductPurchase:
            return Send(req, api.ProductPurchase(body.form));
        default:
            return Send(req, InternalError());
    }
}

std::string HttpServer::Impl::Client(const Request& req) const {
    const std::string peer = req->remote_endpoint().address().to_string();
    if (options.trustedProxies.Empty()) return ClientAddress(peer, {}, options.trustedProxies);
    // Several X-Forwarded-For fields read as one list, in order.
    std::string forwardedFor;
    req->header().for_each_value_of("X-Forwarded-For", [&](restinio::string_view_t value) {
        if (!forwardedFor.empty()) forwardedFor += ',';
        forwardedFor.append(value.data(), value.size());
        return restinio::http_header_fields_t::continue_enumeration();
    });
    return ClientAddress(peer, forwardedFor, options.trustedProxies);
}

int HttpServer::Impl::ServeLike(const Request& req, const Form& form, Started started) {
    auto checked = api.CheckLike(form);
    if (auto* answer = std::get_if<Answer>(&checked)) return Send(req, std::move(*answer));
    auto request = std::make_shared<const LikeRequest>(std::move(std::get<LikeRequest>(checked)));
    // Answered on the batcher's thread once the like's transaction has committed; RESTinio
    // hands the answer over to the connection's own thread.
    likes->Submit(request->change, [this, req, request, started](const LikeOutcome& outcome) {
        int status = 500;
        try {
            if (outcome.Failed()) {
                api.NoteStorageFailure();
                log.Note("storage error: " + outcome.error);
            }
            status = Send(req, Api::LikeAnswer(*request, outcome));
        } catch (...) {
        }
        LogRequest(req, status, started);
    });
    return kAnsweredLater;
}

int HttpServer::Impl::ServePicture(const Request& req, std::string_view name) {
    // Sent from the file by sendfile: the server holds no copy of a picture, so the memory
    // its downloads take does not grow with their number or size (slow readers included).
    // The file is opened on every request, so a removed picture is no longer served.
    auto file = media.Open(name);  // only names of the server's own form
    if (!file) return Send(req, Answer{404, "text/plain; charset=utf-8", "no such picture\n"});
    const restinio::file_meta_t meta{file->Size(), file->Modified()};
    req->create_response()
        .append_header(restinio::http_field::content_type, "image/png")
        .append_header(restinio::http_field::cache_control, "public, max-age=31536000, immutable")
        .append_header("X-Content-Type-Options", "nosniff")
        .set_body(restinio::sendfile(restinio::file_descriptor_holder_t{file->Release()}, meta))
        .done();
    return 200;
}

int HttpServer::Impl::ServeWeb(const Request& req) {
    const auto& header = req->header();
    WebRequest request;
    request.path = header.path();
    request.acceptEncoding = header.opt_value_of(restinio::http_field::accept_encoding).value_or("");
    request.ifNoneMatch = header.opt_value_of(restinio::http_field::if_none_match).value_or("");
    WebAnswer answer = web.Answer(request);
    const bool head = header.method() == restinio::http_method_head();

    if (answer.status == 200 && !head) {
        // Sent from the file by sendfile: no copy of it in memory, however many download it.
        OpenedFile& file = *answer.file;
        const restinio::file_meta_t meta{file.Size(), file.Modified()};
        auto response = req->create_response();
        response.append_header(restinio::http_field::content_type, answer.contentType)
            .append_header(restinio::http_field::cache_control, answer.cacheControl)
            .append_header(restinio::http_field::etag, answer.etag)
            .append_header(restinio::http_field::vary, "Accept-Encoding")
            .append_header("X-Content-Type-Options", "nosniff");
        if (!answer.contentEncoding.empty()) {
            response.append_header(restinio::http_field::content_encoding, answer.contentEncoding);
        }
        response.set_body(restinio::sendfile(restinio::file_descriptor_holder_t{file.Release()}, meta)).done();
        return 200;
    }

    // Headers only (HEAD, 304), or a short message. The length is the one a GET would get.
    const std::uint16_t status = static_cast<std::uint16_t>(answer.status);
    auto response = req->create_response<restinio::user_controlled_output_t>(
        restinio::http_status_line_t{restinio::http_status_code_t{status}, ReasonPhrase(answer.status)});
    response.append_header(restinio::http_field::content_type, answer.contentType)
        .append_header(restinio::http_field::cache_control, answer.cacheControl)
        .append_header("X-Content-Type-Options", "nosniff");
    if (!answer.etag.empty()) response.append_header(restinio::http_field::etag, answer.etag);
    if (answer.variesWithEncoding) response.append_header(restinio::http_field::vary, "Accept-Encoding");
    if (!answer.contentEncoding.empty()) {
        response.append_header(restinio::http_field::content_encoding, answer.contentEncoding);
    }
    if (!answer.location.empty()) response.append_header(restinio::http_field::location, answer.location);
    if (answer.file) {
        response.set_content_length(answer.file->Size());
    } else if (answer.status == 304) {
        // No length: a 304's would have to be the file's, which it does not need.
    } else {
        response.set_content_length(answer.message.size());
        if (!head) response.append_body(std::move(answer.message));
    }
    response.done();
    return answer.status;
}

restinio::server_settings_t<ServerTraits> HttpServer::Impl::LoopSettings(
    std::shared_ptr<ConnectionsPerAddress> connectionsPerAddress, std::size_t maxConnections) {
    const auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(options.requestTimeout);
    const auto headerTimeout =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(options.headerTimeout);
    restinio::server_settings_t<ServerTraits> settings;
    settings.protocol(options.listen.ipv6 ? restinio::asio_ns::ip::tcp::v6() : restinio::asio_ns::ip::tcp::v4())
        .address(restinio::asio_ns::ip::make_address(options.listen.host))
        .request_handler([this](const Request& req) { return Handle(req); })
        // Until the head has arrived; from then on the request timeout (restinio_patches/).
        .read_next_http_message_timelimit(headerTimeout)
        .write_http_response_timelimit(timeout)
        .handle_request_timeout(timeout)
        // Answers waiting per connection; further pipelined requests wait unread until one
        // has been written (restinio_patches/), so a connection holds little however much it sends.
        .max_pipelined_requests(2)
        .max_parallel_connections(maxConnections)
        // No Nagle delay: a file's answer leaves as its head, then the file by sendfile, and
        // the file's first segment would otherwise wait for the head's delayed ACK (40 ms).
        .socket_options_setter([](restinio::socket_options_t& socket) {
            restinio::asio_ns::error_code ignored;  // a socket that refuses it is still served
            socket.set_option(restinio::asio_ns::ip::tcp::no_delay{true}, ignored);
        })
        .ip_blocker(connectionsPerAddress)
        .connection_state_listener(connectionsPerAddress)
        // Several accepts waiting at once: each completion waits its turn behind every other
        // connection's handlers, so with one at a time a busy server took in about 100 new
        // connections a second (1,000 arriving together waited seconds). RESTinio's connection
        // numbering is made atomic for this (restinio_patches/).
        .concurrent_accepts_count(kConcurrentAccepts)
        .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                      .max_url_size(8 * 1024)
                                      .max_field_name_size(1024)
                                      .max_field_value_size(16 * 1024)
                                      .max_field_count(100)
                                      .max_body_size(options.maxBodyBytes)
                                      // A larger body goes to a temporary file as it arrives.
                                      .max_body_in_memory(options.maxBodyInMemoryBytes, media.Folder().string()));
    return settings;
}

void HttpServer::Impl::StartLoop(restinio::server_settings_t<ServerTraits> settings) {
    EventLoop& loop = loops.emplace_back();
    loop.context = std::make_shared<ServerContext>(1);  // run by one thread: no locking between threads
    loop.server = std::make_unique<RestinioServer>(restinio::io_context_holder_t(loop.context), std::move(settings));
    loop.runner = std::make_unique<restinio::on_pool_runner_t<RestinioServer>>(1, *loop.server);
    std::promise<void> started;
    auto ready = started.get_future();
    loop.runner->start(
        [&started]() noexcept { started.set_value(); },
        [&started](std::exception_ptr error) noexcept { started.set_exception(std::move(error)); });
    ready.get();
}

void HttpServer::Impl::StopLoops() {
    // Every event loop stops first and its thread is joined; only then are the listening
    // sockets closed, here. RESTinio's own stop closes one on its thread while an accept that
    // just finished may be starting the next one on another (a data race inside asio on the
    // socket, found by ThreadSanitizer). A loop that failed to start has nothing to close.
    for (EventLoop& loop : loops) loop.context->stop();
    for (EventLoop& loop : loops) {
        if (loop.runner) loop.runner->wait();
    }
    for (EventLoop& loop : loops) {
        try {
            if (loop.server) loop.server->close_sync();
        } catch (const std::exception& e) {
            // Stop also runs from the destructor: a socket that fails to close is reported, and
            // the shutdown below still frees everything.
            log.Note(std::string("closing the listening socket failed: ") + e.what());
        }
    }
    // No handler runs any more, so no like is added; those queued are stored and their
    // answers handed to the connections, which the shutdown below then drops.
    likes->Stop();
    uploads->Stop();
    for (EventLoop& loop : loops) loop.context->shutdown();  // closes the connections still open
}

HttpServer::HttpServer(HttpServerOptions options, Api& api, MediaStore& media, RequestLog& log)
    : impl_(std::make_unique<Impl>(std::move(options), api, media, log)) {}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Start(std::function<void(std::uint16_t)> onBound) {
    // Files leave by sendfile(), which, unlike the socket writes, raises SIGPIPE when the
    // client has gone: that must cost the download, not the process.
    ::signal(SIGPIPE, SIG_IGN);
    Impl& impl = *impl_;
    impl.onBound = std::move(onBound);
    const HttpServerOptions& o = impl.options;
    auto connectionsPerAddress = std::make_shared<ConnectionsPerAddress>(o.maxConnectionsPerAddress);
    impl.likes = std::make_unique<LikeBatcher>(impl.api.LikeStorage());
    impl.uploads = std::make_unique<WorkPool>(kUploadThreads, kUploadsQueued);
    impl.loops.clear();

    // The connection limit is shared out between the loops; a loop at its share accepts no
    // more, and the others take the next connections. No loop without a share.
    const std::size_t loopCount =
        std::max<std::size_t>(1, std::min<std::size_t>(std::max(o.threads, 1u), o.maxConnections));
    impl.loops.reserve(loopCount);
    try {
        for (std::size_t i = 0; i < loopCount; ++i) {
            const std::size_t share = o.maxConnections / loopCount + (i < o.maxConnections % loopCount ? 1 : 0);
            auto settings = impl.LoopSettings(connectionsPerAddress, share);
            if (i == 0) {
                settings.port(o.listen.port)
                    .acceptor_post_bind_hook([&impl](restinio::asio_ns::ip::tcp::acceptor& acceptor) {
                        impl.listeningSocket = acceptor.native_handle();
                        impl.port = acceptor.local_endpoint().port();
                        if (impl.onBound) impl.onBound(impl.port);
                    });
            } else {
                // RESTinio binds before it calls the hook, so the loop binds a port of its own
                // for a moment, then accepts on a copy of the first loop's socket instead.
                settings.port(0).acceptor_post_bind_hook([&impl](restinio::asio_ns::ip::tcp::acceptor& acceptor) {
                    const auto protocol = acceptor.local_endpoint().protocol();
                    const int copy = ::fcntl(impl.listeningSocket, F_DUPFD_CLOEXEC, 0);
                    if (copy < 0) throw std::system_error(errno, std::generic_category(), "copying the listening socket");
                    acceptor.close();
                    restinio::asio_ns::error_code error;
                    acceptor.assign(protocol, copy, error);
                    if (error) {
                        ::close(copy);
                        throw std::system_error(error, "accepting on the listening socket");
                    }
                });
            }
            impl.StartLoop(std::move(settings));
        }
    } catch (const std::exception& e) {
        // RESTinio may report a failed bind before its threads run, when stopping them is not
        // yet possible; stopping the event loops themselves ends them either way.
        impl.StopLoops();
        impl.loops.clear();
        impl.likes.reset();
        impl.uploads.reset();
        const std::string where = o.listen.ipv6 ? "[" + o.listen.host + "]" : o.listen.host;
        throw std::runtime_error(
            "cannot listen on " + where + ":" + std::to_string(o.listen.port) + ": " + e.what() +
            " (is another server on that port? choose another with --listen HOST:PORT, or port 0)");
    }
    std::lock_guard lock(impl.stopMutex);
    impl.running = true;
}

std::uint16_t HttpServer::Port() const {
    return impl_->port;
}

void HttpServer::Stop() {
    std::lock_guard lock(impl_->stopMutex);
    if (!impl_->running) return;
    impl_->running = false;
    impl_->StopLoops();
}

}  // namespace server
