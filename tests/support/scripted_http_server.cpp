/*
 * Runs a cpp-httplib server on a background thread and passes its requests through one path,
 * whatever the method or URL: Serve has Record copy the request, Choose store it and pick an
 * answer, and Send write that answer into the response. Tests add scripts and read the recorded
 * requests from their own thread while handlers run on the server's, so both collections are
 * guarded by one mutex. The constructor returns only once the server is accepting, and the
 * destructor cuts delays short before it stops the server and joins the thread.
 */
#include "tests/support/scripted_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/form_decoding.h"

namespace engine::test {

namespace {

// Upper limit on the constructor's wait for the server to start.
constexpr auto kStartCap = std::chrono::seconds(5);
constexpr std::size_t kChunkBytes = 1024;

// Entries cpp-httplib adds to a request's headers itself; they never came over the wire.
bool IsServerBookkeeping(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// For the server's own 400, 404 and 500 answers; the content type replaces the JSON default so
// that the message reads as plain text.
ScriptedAnswer TextAnswer(int status, std::string body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = "text/plain";
    return answer;
}

}  // namespace

// The mutex guards stopped, scripts and requests. The port is written before the thread starts and
// then only read, and finished is atomic because the server thread sets it while others poll it.
struct ScriptedHttpServer::State {
    struct Script {
        // Used up from the front before standing is looked at; standing may be empty when only
        // one-time answers were queued.
        std::deque<ScriptedAnswer> once;
        Responder standing;
    };
    using Key = std::pair<std::string, std::string>;  // method, path

    httplib::Server server;
    std::thread thread;
    std::atomic<bool> finished{false};
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;  // a request was recorded
    std::condition_variable stopping;         // wakes answers that are waiting out a delay
    bool stopped = false;
    std::map<Key, Script> scripts;
    std::vector<RecordedRequest> requests;

    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // A null reader means there is no body left to stream: request.body already holds whatever
    // there was.
    void Serve(const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader* reader);
    RecordedRequest Record(const httplib::Request& request, const httplib::ContentReader* reader,
                           bool& bodyComplete) const;
    ScriptedAnswer Choose(const RecordedRequest& record);
    void Send(const ScriptedAnswer& answer, httplib::Response& response);
};

ScriptedHttpServer::State::State() {
    const httplib::Server::Handler plain = [this](const httplib::Request& request,
                                                  httplib::Response& response) {
        Serve(request, response, nullptr);
    };
    const httplib::Server::HandlerWithContentReader withBody =
        [this](const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader& reader) { Serve(request, response, &reader); };
    // One pattern catches all paths, so the choice by method and path is left to Choose, and
    // requests without a script are recorded too.
    const std::string any = ".*";
    server.Get(any, plain);
    server.Options(any, plain);
    // The first handler streams the body; the plain one covers requests the library dispatches
    // without a reader.
    server.Post(any, withBody).Post(any, plain);
    server.Put(any, withBody).Put(any, plain);
    server.Patch(any, withBody).Patch(any, plain);
    server.Delete(any, withBody).Delete(any, plain);
    // Takes what escapes from a handler, such as a responder throwing something not derived from
    // std::exception, which Choose does not catch.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown exception";
            try {
                // Rethrowing is the way to get at the text inside an exception_ptr; other types
                // keep the default text.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            response.status = 500;
            response.set_content("the scripted server failed: " + what, "text/plain");
        });
    // Without it headers and body leave in two writes and wait on delayed ACKs (about 40 ms).
    server.set_tcp_nodelay(true);
    // Bounds how long a connection a client left open keeps a worker (and shutdown) waiting.
    server.set_keep_alive_timeout(1);

    // Binding happens on this thread, so the port is known, and a failure can be thrown, before
    // the server thread exists.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("ScriptedHttpServer: could not bind a port on 127.0.0.1");
    }
    thread = std::thread([this] {
        // Blocks until the server is stopped, so finished turns true only after serving has ended.
        server.listen_after_bind();
        finished = true;
    });
    // stop() is ignored until the accept loop runs, so wait for it before handing out the server.
    const auto deadline = std::chrono::steady_clock::now() + kStartCap;
    // Also ends when finished is set, since a server that has already returned from listening will
    // never be running.
    while (!server.is_running() && !finished) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server.is_running()) {
        throw std::runtime_error("ScriptedHttpServer: the server on port " + std::to_string(port) +
                                 " did not start serving");
    }
}

ScriptedHttpServer::State::~State() {
    {
        // Set under the mutex so that a handler between checking stopped and going to sleep cannot
        // miss the wake-up and sit out its whole delay.
        const std::lock_guard lock(mutex);
        stopped = true;
    }
    stopping.notify_all();
    // Repeated in case the accept loop had not started yet when we first asked.
    while (!finished) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The handlers use this object, so its members must not go away before the thread has ended.
    thread.join();
}

// Copies the request into a record without taking the mutex, so a slow upload doesn't hold up
// other requests. bodyComplete turns false when the reader reports a failure; the record then
// holds what had arrived.
RecordedRequest ScriptedHttpServer::State::Record(const httplib::Request& request,
                                                  const httplib::ContentReader* reader,
                                                  bool& bodyComplete) const {
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    record.target = request.target;
    record.contentType = request.get_header_value("Content-Type");
    for (const auto& [name, value] : request.headers) {
        if (!IsServerBookkeeping(name)) record.headers.emplace_back(name, value);
    }

    bodyComplete = true;
    if (reader == nullptr) {
        record.body = request.body;
    } else if (request.is_multipart_form_data()) {
        // The streaming reader hands parts over in the order sent (request.files would sort them).
        bodyComplete = (*reader)(
            [&](const httplib::MultipartFormData& header) {
                // Called once at the start of each part; the data callback below then appends to
                // the newest part.
                record.parts.push_back({header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&](const char* data, std::size_t length) {
                // Data before any part header has nowhere to go, and returning false ends the read
                // as failed.
                if (record.parts.empty()) return false;
                auto& bytes = record.parts.back().bytes;
                // Appends, because a part's content can arrive in several pieces.
                bytes.insert(bytes.end(), data, data + length);
                return true;
            });
    } else {
        bodyComplete = (*reader)([&](const char* data, std::size_t length) {
            record.body.append(data, length);
            return true;
        });
    }
    // Tests the start only, so a value with a suffix such as "; charset=UTF-8" counts as well. The
    // raw body is kept beside the decoded fields.
    if (record.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        record.formFields = ParseFormFields(record.body);
    }
    return record;
}

// Records the request and picks its answer: the oldest one-time answer, then the standing
// responder, then a 404. Recording and taking from the queue share one lock, so two requests at
// once can't get the same one-time answer.
ScriptedAnswer ScriptedHttpServer::State::Choose(const RecordedRequest& record) {
    Responder responder;
    {
        const std::lock_guard lock(mutex);
        requests.push_back(record);
        // Wakes WaitForRequests, which can go on as soon as the lock is released, before the
        // answer is sent.
        arrived.notify_all();
        const auto found = scripts.find({record.method, record.path});
        if (found != scripts.end()) {
            Script& script = found->second;
            if (!script.once.empty()) {
                ScriptedAnswer answer = std::move(script.once.front());
                script.once.pop_front();
                return answer;
            }
            // A copy, since AnswerWith may replace the original while this one runs outside the
            // lock.
            responder = script.standing;
        }
    }
    // Empty when the method and path are unknown, or when their one-time answers are used up:
    // after a single AnswerOnce the second request lands here.
    if (!responder) {
        return TextAnswer(404, "no scripted answer for " + record.method + " " + record.path);
    }
    // Outside the lock, so a responder may look at the recorded requests.
    try {
        return responder(record);
    } catch (const std::exception& e) {
        return TextAnswer(500, std::string("the scripted responder threw: ") + e.what());
    }
}

void ScriptedHttpServer::State::Send(const ScriptedAnswer& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!answer.chunked) {
        response.set_content(answer.body, answer.contentType);
        return;
    }
    // The provider runs after Send has returned and the answer is gone, so it shares ownership of
    // its own copy of the body.
    auto body = std::make_shared<const std::string>(answer.body);
    response.set_chunked_content_provider(
        answer.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
            // The clamp keeps the unsigned subtraction from wrapping if offset were past the end.
            const std::size_t left = body->size() - std::min(offset, body->size());
            const std::size_t piece = std::min(left, kChunkBytes);
            if (piece > 0 && !sink.write(body->data() + offset, piece)) return false;
            // A body of 2500 bytes goes out as 1024, 1024 and 452, and the last piece equals what
            // was left, so the stream is finished. An empty body finishes at once without a write.
            if (piece == left) sink.done();
            return true;
        });
}

// Runs on a server worker thread, several at a time when clients connect in parallel.
void ScriptedHttpServer::State::Serve(const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader* reader) {
    bool bodyComplete = true;
    const RecordedRequest record = Record(request, reader, bodyComplete);
    if (!bodyComplete) {
        {
            const std::lock_guard lock(mutex);
            // A broken upload is still recorded, so tests can see it, but it skips Choose and uses
            // up no scripted answer.
            requests.push_back(record);
            arrived.notify_all();
        }
        Send(TextAnswer(400, "the request body could not be read"), response);
        return;
    }
    const ScriptedAnswer answer = Choose(record);
    if (answer.delay.count() > 0) {
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, so other requests carry on meanwhile. The predicate ignores
        // stray wake-ups and returns at once if the server is already stopping; the answer is then
        // sent early.
        stopping.wait_for(lock, answer.delay, [this] { return stopped; });
    }
    Send(answer, response);
}

// Already serving when this returns, so requests that come before their script is set get the 404.
ScriptedHttpServer::ScriptedHttpServer() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
ScriptedHttpServer::~ScriptedHttpServer() = default;

int ScriptedHttpServer::Port() const {
    return state_->port;
}

std::string ScriptedHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::string ScriptedHttpServer::Url(std::string_view path) const {
    return BaseUrl() + std::string(path);
}

void ScriptedHttpServer::Answer(std::string method, std::string path, ScriptedAnswer answer) {
    // The responder returns a copy each time, so a standing answer is never used up.
    AnswerWith(std::move(method), std::move(path),
               [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void ScriptedHttpServer::AnswerWith(std::string method, std::string path, Responder responder) {
    const std::lock_guard lock(state_->mutex);
    // Creates the entry if needed and replaces only the standing part; queued one-time answers
    // stay and still go first.
    state_->scripts[{std::move(method), std::move(path)}].standing = std::move(responder);
}

void ScriptedHttpServer::AnswerOnce(std::string method, std::string path, ScriptedAnswer answer) {
    const std::lock_guard lock(state_->mutex);
    state_->scripts[{std::move(method), std::move(path)}].once.push_back(std::move(answer));
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const {
    const std::lock_guard lock(state_->mutex);
    // Returns a copy, because server threads may append to the list as soon as the lock is
    // released.
    return state_->requests;
}

std::vector<RecordedRequest> ScriptedHttpServer::RequestsTo(std::string_view path) const {
    const std::lock_guard lock(state_->mutex);
    std::vector<RecordedRequest> matching;
    for (const auto& request : state_->requests) {
        // Compares the path without its query and takes any method, in order of arrival.
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

std::size_t ScriptedHttpServer::RequestCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

bool ScriptedHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds cap) const {
    std::unique_lock lock(state_->mutex);
    // The condition is checked before waiting, so requests that have already arrived count, and a
    // count of 0 returns true at once.
    return state_->arrived.wait_for(lock, cap, [&] { return state_->requests.size() >= count; });
}

void ScriptedHttpServer::ClearRequests() {
    const std::lock_guard lock(state_->mutex);
    // Scripts are left alone, and later WaitForRequests calls count from zero again.
    state_->requests.clear();
}

}  // namespace engine::test
