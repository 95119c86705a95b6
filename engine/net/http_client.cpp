/*
 * Turns Get, PostForm and PostMultipart calls into TransferSpecs and carries each request until it
 * is marked done. Impl::Start files a request in one of two places: running, keyed by transfer id,
 * once the transport has taken it, or refused, when its scheme or the transport turned it down.
 * Poll finishes the refused ones first, then matches the transport's outcomes to running by id.
 * The destructor finishes whatever is left in both. The caller holds the same shared HttpRequest,
 * so the result shows up there.
 */
#include "engine/net/http_client.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/net/form_encoding.h"
#include "engine/net/url_scheme.h"

namespace engine {

namespace {

constexpr int kMaxRedirects = 5;
// Caps a single sleep in WaitIdle, so a long wait is split up and Poll still runs between the
// pieces.
constexpr auto kLongestIdleSleep = std::chrono::milliseconds(100);

// A request refused before it reached the transport; reported done on the next Poll().
struct Refused {
    std::shared_ptr<HttpRequest> request;
    std::string error;
};

std::string Describe(const HttpRequest& request) {
    return request.Method() + " " + request.Url();
}

std::string SchemeError(const HttpRequest& request) {
    const std::string scheme = UrlScheme(request.Url());
    if (scheme.empty()) {
        return Describe(request) +
               " was not sent: the address has no scheme; give an absolute http:// or https:// address";
    }
    return Describe(request) + " was not sent: the scheme \"" + scheme +
           "\" is not supported; give an absolute http:// or https:// address";
}

}  // namespace

struct HttpClient::Impl {
    Impl(std::unique_ptr<HttpTransport> t, Options opts) : options(opts), transport(std::move(t)) {}

    Options options;
    std::unique_ptr<HttpTransport> transport;
    std::unordered_map<TransferId, std::shared_ptr<HttpRequest>> running;
    std::vector<Refused> refused;
    std::vector<TransferOutcome> finished;  // scratch for Poll, kept to reuse its storage
    TransferId nextId = 1;

    std::shared_ptr<HttpRequest> Start(TransferSpec spec, bool idempotent);
    std::string TransferError(const HttpRequest& request, const TransferOutcome& outcome) const;
    void FailAll(const std::string& reason);
};

std::shared_ptr<HttpRequest> HttpClient::Impl::Start(TransferSpec spec, bool idempotent) {
    auto request = std::make_shared<HttpRequest>(spec.method, spec.url);
    if (!IsHttpUrl(request->Url())) {
        // A refusal is parked, not finished here, so the caller gets a request that is not yet
        // done and learns of the failure from Poll, as with any other.
        refused.push_back({request, SchemeError(*request)});
        return request;
    }
    // An id is used up even if the transport then refuses the transfer; ids are not handed out
    // twice, so an outcome cannot be matched to a later request.
    spec.id = nextId++;
    spec.freshConnection = !idempotent;
    spec.maxBodyBytes = options.maxBodyBytes;
    spec.maxRedirects = kMaxRedirects;
    // Copied out because spec is moved into the transport before the id is needed as the key in
    // running.
    const TransferId id = spec.id;
    const std::string error = transport->Start(std::move(spec));
    if (!error.empty()) {
        refused.push_back({request, Describe(*request) + " was not sent: " + error});
        return request;
    }
    running.emplace(id, request);
    return request;
}

// An empty result means success, and HttpRequest::Finish keeps the body only then; every failure
// must therefore give some text.
std::string HttpClient::Impl::TransferError(const HttpRequest& request, const TransferOutcome& outcome) const {
    const std::string what = Describe(request) + " failed: ";
    switch (outcome.failure) {
        case TransferOutcome::Failure::None:
            return {};
        case TransferOutcome::Failure::TooLarge:
            return what + "the answer is larger than the limit of " + std::to_string(options.maxBodyBytes) +
                   " bytes, so it was abandoned; raise HttpClient::Options::maxBodyBytes if such answers "
                   "are expected";
        case TransferOutcome::Failure::OutOfMemory:
            return what + "out of memory while receiving the answer; free memory and try again";
        case TransferOutcome::Failure::Other:
            break;
    }
    return what + (outcome.detail.empty() ? std::string("the transfer broke off; try again") : outcome.detail);
}

// Stops the transport before finishing the requests, and leaves both containers empty. Refused
// requests report sent as false because none of them went out.
void HttpClient::Impl::FailAll(const std::string& reason) {
    transport->AbandonAll();
    for (auto& [id, request] : running) {
        // Abandoned mid-way: what was written may have reached the server.
        request->Finish(0, {}, Describe(*request) + " " + reason, true);
    }
    running.clear();
    for (auto& entry : refused) entry.request->Finish(0, {}, entry.error, false);
    refused.clear();
}

HttpClient::HttpClient(Options options) : HttpClient(MakePlatformHttpTransport(), options) {}

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport, Options options) {
    // The rest of the client calls the transport without testing it, so an empty pointer has to be
    // stopped here.
    if (!transport) throw std::invalid_argument("the HTTP client needs a transport, not an empty pointer");
    impl_ = std::make_unique<Impl>(std::move(transport), options);
}

HttpClient::~HttpClient() {
    impl_->FailAll("was abandoned: the HTTP client was shut down before the answer arrived");
}

std::shared_ptr<HttpRequest> HttpClient::Get(std::string url, Idempotent idempotent) {
    TransferSpec spec;
    spec.method = "GET";
    spec.url = std::move(url);
    return impl_->Start(std::move(spec), idempotent == Idempotent::Yes);
}

std::shared_ptr<HttpRequest> HttpClient::PostForm(std::string url,
                                                  std::vector<std::pair<std::string, std::string>> fields) {
    TransferSpec spec;
    spec.method = "POST";
    spec.url = std::move(url);
    spec.body = TransferSpec::Body::Form;
    spec.formBody = EncodeForm(fields);
    spec.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    return impl_->Start(std::move(spec), false);
}

std::shared_ptr<HttpRequest> HttpClient::PostMultipart(
    std::string url, std::vector<std::pair<std::string, std::string>> textFields, FilePart file) {
    TransferSpec spec;
    spec.method = "POST";
    spec.url = std::move(url);
    // No Content-Type line is added for this kind of body: the header must name the boundary,
    // which is chosen where the parts are put together, in the transport.
    spec.body = TransferSpec::Body::Multipart;
    spec.textFields = std::move(textFields);
    spec.file = std::move(file);
    return impl_->Start(std::move(spec), false);
}

void HttpClient::Poll() {
    Impl& impl = *impl_;
    if (impl.running.empty() && impl.refused.empty()) return;  // the common idle frame

    // Refused requests failed when they were made, so they complete before anything still running.
    std::vector<Refused> refused = std::move(impl.refused);
    impl.refused.clear();
    for (auto& entry : refused) entry.request->Finish(0, {}, entry.error, false);
    if (impl.running.empty()) return;

    impl.finished.clear();
    impl.transport->Poll(impl.finished);
    for (TransferOutcome& outcome : impl.finished) {
        const auto found = impl.running.find(outcome.id);
        // An outcome whose id is not in running has no request to finish and is dropped.
        if (found == impl.running.end()) continue;
        // Taken out of the map before the erase, which invalidates found; this pointer also keeps
        // the request alive if the caller has let go of its own.
        const std::shared_ptr<HttpRequest> request = std::move(found->second);
        impl.running.erase(found);
        std::string error = impl.TransferError(*request, outcome);
        // The status is passed on even with an error: a 200 answer that grew too large ends with
        // status 200, an error and no body.
        request->Finish(outcome.status, std::move(outcome.body), std::move(error), outcome.sent);
    }
    impl.finished.clear();
}

std::size_t HttpClient::InFlight() const {
    // Refused requests count too, so WaitIdle cannot report idle before Poll has finished them.
    return impl_->running.size() + impl_->refused.size();
}

bool HttpClient::WaitIdle(std::chrono::milliseconds cap) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + cap;
    for (;;) {
        // Polling comes before the deadline check, so even a cap of zero gets one Poll.
        Poll();
        if (InFlight() == 0) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast to whole milliseconds drops fractions, so 0.4 ms left becomes 0; the lower
        // bound makes that a 1 ms wait rather than an empty one, at the price of slightly
        // overrunning the cap. With 250 ms left the sleep is at most 100.
        impl_->transport->Wait(std::clamp(left, std::chrono::milliseconds(1), kLongestIdleSleep));
    }
}

}  // namespace engine
