#include "engine/net/http_client.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "engine/net/curl_handles.h"
#include "engine/net/form_encoding.h"
#include "engine/net/url_scheme.h"

namespace engine {

namespace {

constexpr long kMaxRedirects = 5;
constexpr const char* kWebProtocols = "http,https";
constexpr auto kLongestIdleSleep = std::chrono::milliseconds(100);

// One transfer in flight: the easy handle and everything it points into.
struct Transfer {
    std::shared_ptr<HttpRequest> request;
    std::size_t maxBodyBytes = 0;
    std::string body;
    bool tooLarge = false;
    bool outOfMemory = false;
    std::string postFields;  // CURLOPT_POSTFIELDS does not copy: the bytes live here
    char errorText[CURL_ERROR_SIZE] = {};
    curl::Slist headers;
    curl::Mime mime;
    curl::Easy easy;  // declared last so it is cleaned up before the mime and headers it uses
};

// A request refused before it reached curl; reported done on the next Poll().
struct Refused {
    std::shared_ptr<HttpRequest> request;
    std::string error;
};

// curl's write callback: collects the body, abandoning the transfer past the size limit.
// Nothing may be thrown back through curl's C frames.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length > transfer->maxBodyBytes - std::min(transfer->maxBodyBytes, transfer->body.size())) {
        transfer->tooLarge = true;
        return 0;  // anything but `length` makes curl stop with CURLE_WRITE_ERROR
    }
    try {
        transfer->body.append(data, length);
    } catch (const std::bad_alloc&) {
        transfer->outOfMemory = true;
        return 0;
    }
    return length;
}

const char* AdviceFor(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "check the host name and the network connection";
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return "check that the server is running and reachable, then try again";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return "check the server's certificate and the system's certificate store (ca-certificates)";
        case CURLE_SSL_CONNECT_ERROR:
            return "the secure connection could not be set up; check that the server speaks HTTPS on "
                   "that port and that its certificate is valid";
        case CURLE_TOO_MANY_REDIRECTS:
            return "the server redirects in a loop or too often; check the address";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "only http:// and https:// addresses, and redirects to them, are followed";
        case CURLE_URL_MALFORMAT:
            return "check the address";
        default:
            return "check the address and the network connection";
    }
}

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
    explicit Impl(Options opts) : options(opts) {}

    Options options;
    curl::Multi multi;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
    std::vector<Refused> refused;

    using Configure = std::function<CURLcode(Transfer&)>;
    std::shared_ptr<HttpRequest> Start(std::string method, std::string url, Idempotent idempotent,
                                       const Configure& configure);
    void Complete(CURL* easy, CURLcode result);
    void FailAll(const std::string& reason);
    std::string TransferError(const Transfer& transfer, CURLcode result) const;
};

std::shared_ptr<HttpRequest> HttpClient::Impl::Start(std::string method, std::string url,
                                                     Idempotent idempotent, const Configure& configure) {
    auto request = std::make_shared<HttpRequest>(std::move(method), std::move(url));
    if (!IsHttpUrl(request->Url())) {
        refused.push_back({request, SchemeError(*request)});
        return request;
    }

    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->maxBodyBytes = options.maxBodyBytes;
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        refused.push_back({request, Describe(*request) +
                                        " was not sent: libcurl could not create a transfer (out of "
                                        "memory?); try again later"});
        return request;
    }

    CURL* easy = transfer->easy.get();
    const curl_off_t maxBody = static_cast<curl_off_t>(std::min<std::size_t>(
        options.maxBodyBytes, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())));
    CURLcode code = CURLE_OK;
    // Applies options in order, stopping at the first that curl refuses.
    auto set = [&](auto option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, request->Url().c_str());
    set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for name lookups: we share the process with others
    set(CURLOPT_PROTOCOLS_STR, kWebProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_ERRORBUFFER, transfer->errorText);
    set(CURLOPT_WRITEFUNCTION, &CollectBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(transfer.get()));
    // Refuses an announced Content-Length past the limit before any of the body arrives; the
    // write callback catches bodies of unannounced length.
    set(CURLOPT_MAXFILESIZE_LARGE, maxBody);
    if (idempotent == Idempotent::No) {
        // libcurl resends only over a connection it reused; a connection of its own, closed
        // afterwards, leaves it nothing to resend on.
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
    }
    if (code == CURLE_OK) code = configure(*transfer);
    if (code != CURLE_OK) {
        refused.push_back({request, Describe(*request) + " was not sent: libcurl refused an option (" +
                                        curl_easy_strerror(code) + "); " + AdviceFor(code)});
        return request;
    }

    const CURLMcode added = curl_multi_add_handle(multi.get(), easy);
    if (added != CURLM_OK) {
        refused.push_back({request, Describe(*request) + " was not sent: " + curl_multi_strerror(added) +
                                        "; try again later"});
        return request;
    }
    transfers.emplace(easy, std::move(transfer));
    return request;
}

std::string HttpClient::Impl::TransferError(const Transfer& transfer, CURLcode result) const {
    const std::string what = Describe(*transfer.request) + " failed: ";
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        return what + "the answer is larger than the limit of " + std::to_string(options.maxBodyBytes) +
               " bytes, so it was abandoned; raise HttpClient::Options::maxBodyBytes if such answers "
               "are expected";
    }
    if (transfer.outOfMemory) {
        return what + "out of memory while receiving the answer; free memory and try again";
    }
    const std::string detail =
        transfer.errorText[0] != '\0' ? transfer.errorText : curl_easy_strerror(result);
    return what + detail + "; " + AdviceFor(result);
}

void HttpClient::Impl::Complete(CURL* easy, CURLcode result) {
    const auto found = transfers.find(easy);
    if (found == transfers.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers.erase(found);
    curl_multi_remove_handle(multi.get(), easy);

    long status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
    // Bytes of request heads written to a connection: 0 when the request never left.
    long requestBytes = 1;
    if (curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes) != CURLE_OK) requestBytes = 1;
    std::string error = result == CURLE_OK ? std::string() : TransferError(*transfer, result);
    transfer->request->Finish(status, std::move(transfer->body), std::move(error), requestBytes > 0);
}

void HttpClient::Impl::FailAll(const std::string& reason) {
    for (auto& [easy, transfer] : transfers) {
        curl_multi_remove_handle(multi.get(), easy);
        // Abandoned mid-way: what was written may have reached the server.
        transfer->request->Finish(0, {}, Describe(*transfer->request) + " " + reason, true);
    }
    transfers.clear();
    for (auto& entry : refused) entry.request->Finish(0, {}, entry.error, false);
    refused.clear();
}

HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(options)) {
    curl::EnsureGlobalInit();
    impl_->multi.reset(curl_multi_init());
    if (!impl_->multi) {
        throw std::runtime_error("the HTTP client could not start: curl_multi_init failed (out of memory?)");
    }
}

HttpClient::~HttpClient() {
    impl_->FailAll("was abandoned: the HTTP client was shut down before the answer arrived");
}

std::shared_ptr<HttpRequest> HttpClient::Get(std::string url, Idempotent idempotent) {
    return impl_->Start("GET", std::move(url), idempotent, [](Transfer& transfer) {
        return curl_easy_setopt(transfer.easy.get(), CURLOPT_HTTPGET, 1L);
    });
}

std::shared_ptr<HttpRequest> HttpClient::PostForm(std::string url,
                                                  std::vector<std::pair<std::string, std::string>> fields) {
    std::string body = EncodeForm(fields);
    return impl_->Start("POST", std::move(url), Idempotent::No, [&body](Transfer& transfer) {
        CURL* easy = transfer.easy.get();
        transfer.postFields = std::move(body);
        // "Expect:" removes curl's Expect: 100-continue, which some servers never answer.
        curl::AppendHeader(transfer.headers, "Content-Type: application/x-www-form-urlencoded");
        curl::AppendHeader(transfer.headers, "Expect:");
        CURLcode code = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get());
        if (code == CURLE_OK) {
            code = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(transfer.postFields.size()));
        }
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.postFields.c_str());
        return code;
    });
}

std::shared_ptr<HttpRequest> HttpClient::PostMultipart(
    std::string url, std::vector<std::pair<std::string, std::string>> textFields, FilePart file) {
    return impl_->Start("POST", std::move(url), Idempotent::No, [&](Transfer& transfer) {
        CURL* easy = transfer.easy.get();
        transfer.mime.reset(curl_mime_init(easy));
        if (!transfer.mime) return CURLE_OUT_OF_MEMORY;
        CURLcode code = CURLE_OK;
        auto addPart = [&]() -> curl_mimepart* {
            curl_mimepart* part = curl_mime_addpart(transfer.mime.get());
            if (part == nullptr) code = CURLE_OUT_OF_MEMORY;
            return part;
        };
        for (const auto& [name, value] : textFields) {
            curl_mimepart* part = addPart();
            if (part == nullptr) return code;
            // curl_mime_data copies the bytes; CURL_ZERO_TERMINATED is avoided so NULs survive.
            if ((code = curl_mime_name(part, name.c_str())) != CURLE_OK) return code;
            if ((code = curl_mime_data(part, value.data(), value.size())) != CURLE_OK) return code;
        }
        curl_mimepart* part = addPart();
        if (part == nullptr) return code;
        if ((code = curl_mime_name(part, file.fieldName.c_str())) != CURLE_OK) return code;
        if ((code = curl_mime_filename(part, file.fileName.c_str())) != CURLE_OK) return code;
        if (!file.contentType.empty() &&
            (code = curl_mime_type(part, file.contentType.c_str())) != CURLE_OK) {
            return code;
        }
        code = curl_mime_data(part, reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
        if (code != CURLE_OK) return code;

        curl::AppendHeader(transfer.headers, "Expect:");
        if ((code = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get())) != CURLE_OK) {
            return code;
        }
        return curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime.get());
    });
}

void HttpClient::Poll() {
    Impl& impl = *impl_;
    if (impl.transfers.empty() && impl.refused.empty()) return;  // the common idle frame

    // Refused requests failed when they were made, so they complete before anything still running.
    std::vector<Refused> refused = std::move(impl.refused);
    impl.refused.clear();
    for (auto& entry : refused) entry.request->Finish(0, {}, entry.error, false);
    if (impl.transfers.empty()) return;

    int running = 0;
    const CURLMcode performed = curl_multi_perform(impl.multi.get(), &running);
    if (performed != CURLM_OK) {
        impl.FailAll(std::string("failed: libcurl stopped (") + curl_multi_strerror(performed) +
                     "); try again");
        return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl.multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Copy both out first: removing the handle invalidates the message.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        impl.Complete(easy, result);
    }
}

std::size_t HttpClient::InFlight() const {
    return impl_->transfers.size() + impl_->refused.size();
}

bool HttpClient::WaitIdle(std::chrono::milliseconds cap) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + cap;
    for (;;) {
        Poll();
        if (InFlight() == 0) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const auto sleep = std::clamp(left, std::chrono::milliseconds(1), kLongestIdleSleep);
        // Returns early as soon as a socket is ready or curl's own timer is due.
        curl_multi_poll(impl_->multi.get(), nullptr, 0, static_cast<int>(sleep.count()), nullptr);
    }
}

}  // namespace engine
