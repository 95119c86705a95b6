// The desktop's HTTP transport: libcurl's multi interface, moved along by Poll on the main
// thread (name lookups run on curl's resolver threads, so nothing here blocks but Wait).
#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "engine/net/desktop/curl_handles.h"
#include "engine/net/http_transport.h"

namespace engine {

namespace {

constexpr const char* kWebProtocols = "http,https";

// One transfer in flight: the easy handle and everything it points into.
struct Transfer {
    TransferSpec spec;  // the body bytes curl reads live here
    std::string body;
    bool tooLarge = false;
    bool outOfMemory = false;
    char errorText[CURL_ERROR_SIZE] = {};
    curl::Slist headers;
    curl::Mime mime;
    curl::Easy easy;  // declared last so it is cleaned up before the mime and headers it uses
};

// curl's write callback: collects the body, abandoning the transfer past the size limit.
// Nothing may be thrown back through curl's C frames.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::size_t limit = transfer->spec.maxBodyBytes;
    if (length > limit - std::min(limit, transfer->body.size())) {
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

// Sets up the multipart body: the text fields in order, then the file part.
CURLcode SetMultipart(Transfer& transfer) {
    CURL* easy = transfer.easy.get();
    transfer.mime.reset(curl_mime_init(easy));
    if (!transfer.mime) return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_OK;
    auto addPart = [&]() -> curl_mimepart* {
        curl_mimepart* part = curl_mime_addpart(transfer.mime.get());
        if (part == nullptr) code = CURLE_OUT_OF_MEMORY;
        return part;
    };
    for (const auto& [name, value] : transfer.spec.textFields) {
        curl_mimepart* part = addPart();
        if (part == nullptr) return code;
        // curl_mime_data copies the bytes; CURL_ZERO_TERMINATED is avoided so NULs survive.
        if ((code = curl_mime_name(part, name.c_str())) != CURLE_OK) return code;
        if ((code = curl_mime_data(part, value.data(), value.size())) != CURLE_OK) return code;
    }
    const FilePart& file = transfer.spec.file;
    curl_mimepart* part = addPart();
    if (part == nullptr) return code;
    if ((code = curl_mime_name(part, file.fieldName.c_str())) != CURLE_OK) return code;
    if ((code = curl_mime_filename(part, file.fileName.c_str())) != CURLE_OK) return code;
    if (!file.contentType.empty() && (code = curl_mime_type(part, file.contentType.c_str())) != CURLE_OK) {
        return code;
    }
    code = curl_mime_data(part, reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    if (code != CURLE_OK) return code;
    return curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime.get());
}

// Applies the whole description to the easy handle, stopping at the first option curl refuses.
CURLcode Configure(Transfer& transfer) {
    CURL* easy = transfer.easy.get();
    const TransferSpec& spec = transfer.spec;
    const curl_off_t maxBody = static_cast<curl_off_t>(std::min<std::size_t>(
        spec.maxBodyBytes, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())));
    CURLcode code = CURLE_OK;
    auto set = [&](auto option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, spec.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for name lookups: we share the process with others
    set(CURLOPT_PROTOCOLS_STR, kWebProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(spec.maxRedirects));
    set(CURLOPT_ERRORBUFFER, transfer.errorText);
    set(CURLOPT_WRITEFUNCTION, &CollectBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    // Refuses an announced Content-Length past the limit before any of the body arrives; the
    // write callback catches bodies of unannounced length.
    set(CURLOPT_MAXFILESIZE_LARGE, maxBody);
    if (spec.freshConnection) {
        // libcurl resends only over a connection it reused; a connection of its own, closed
        // afterwards, leaves it nothing to resend on.
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
    }
    if (code != CURLE_OK) return code;

    for (const std::string& line : spec.headers) curl::AppendHeader(transfer.headers, line.c_str());
    if (spec.body != TransferSpec::Body::None) {
        // "Expect:" removes curl's Expect: 100-continue, which some servers never answer.
        curl::AppendHeader(transfer.headers, "Expect:");
    }
    if (transfer.headers) set(CURLOPT_HTTPHEADER, transfer.headers.get());
    switch (spec.body) {
        case TransferSpec::Body::None:
            set(CURLOPT_HTTPGET, 1L);
            break;
        case TransferSpec::Body::Form:
            // CURLOPT_POSTFIELDS does not copy: the bytes live in the transfer's spec.
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.formBody.size()));
            set(CURLOPT_POSTFIELDS, spec.formBody.c_str());
            break;
        case TransferSpec::Body::Multipart:
            if (code == CURLE_OK) code = SetMultipart(transfer);
            break;
    }
    return code;
}

class CurlTransport : public HttpTransport {
  public:
    CurlTransport() {
        curl::EnsureGlobalInit();
        multi_.reset(curl_multi_init());
        if (!multi_) {
            throw std::runtime_error("the HTTP client could not start: curl_multi_init failed (out of memory?)");
        }
    }
    ~CurlTransport() override { AbandonAll(); }

    std::string Start(TransferSpec spec) override {
        auto transfer = std::make_unique<Transfer>();
        transfer->spec = std::move(spec);
        transfer->easy.reset(curl_easy_init());
        if (!transfer->easy) return "libcurl could not create a transfer (out of memory?); try again later";
        const CURLcode code = Configure(*transfer);
        if (code != CURLE_OK) {
            return std::string("libcurl refused an option (") + curl_easy_strerror(code) + "); " + AdviceFor(code);
        }
        CURL* easy = transfer->easy.get();
        const CURLMcode added = curl_multi_add_handle(multi_.get(), easy);
        if (added != CURLM_OK) return std::string(curl_multi_strerror(added)) + "; try again later";
        transfers_.emplace(easy, std::move(transfer));
        return {};
    }

    void Poll(std::vector<TransferOutcome>& finished) override {
        if (transfers_.empty()) return;
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
        if (performed != CURLM_OK) {
            // curl cannot go on with any of them: every transfer ends here.
            const std::string detail = std::string("libcurl stopped (") + curl_multi_strerror(performed) + "); try again";
            for (auto& [easy, transfer] : transfers_) {
                curl_multi_remove_handle(multi_.get(), easy);
                TransferOutcome outcome;
                outcome.id = transfer->spec.id;
                outcome.failure = TransferOutcome::Failure::Other;
                outcome.detail = detail;
                finished.push_back(std::move(outcome));
            }
            transfers_.clear();
            return;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copy both out first: removing the handle invalidates the message.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            Complete(easy, result, finished);
        }
    }

    void Wait(std::chrono::milliseconds cap) override {
        // Returns early as soon as a socket is ready or curl's own timer is due.
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(cap.count()), nullptr);
    }

    void AbandonAll() override {
        for (auto& [easy, transfer] : transfers_) curl_multi_remove_handle(multi_.get(), easy);
        transfers_.clear();
    }

  private:
    void Complete(CURL* easy, CURLcode result, std::vector<TransferOutcome>& finished) {
        const auto found = transfers_.find(easy);
        if (found == transfers_.end()) return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        transfers_.erase(found);
        curl_multi_remove_handle(multi_.get(), easy);

        TransferOutcome outcome;
        outcome.id = transfer->spec.id;
        if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status) != CURLE_OK) outcome.status = 0;
        // Bytes of request heads written to a connection: 0 when the request never left.
        long requestBytes = 1;
        if (curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes) != CURLE_OK) requestBytes = 1;
        outcome.sent = requestBytes > 0;
        if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            outcome.failure = TransferOutcome::Failure::TooLarge;
        } else if (transfer->outOfMemory) {
            outcome.failure = TransferOutcome::Failure::OutOfMemory;
        } else if (result != CURLE_OK) {
            outcome.failure = TransferOutcome::Failure::Other;
            const std::string detail = transfer->errorText[0] != '\0' ? transfer->errorText : curl_easy_strerror(result);
            outcome.detail = detail + "; " + AdviceFor(result);
        } else {
            outcome.body = std::move(transfer->body);
        }
        finished.push_back(std::move(outcome));
    }

    // Declared first so it outlives the transfers: handles leave the multi before they go.
    curl::Multi multi_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace

std::unique_ptr<HttpTransport> MakePlatformHttpTransport() {
    return std::make_unique<CurlTransport>();
}

}  // namespace engine
