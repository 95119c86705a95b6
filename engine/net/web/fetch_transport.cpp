// The browser's HTTP transport: each transfer is one fetch() of the page, started at once and
// collected by Poll in the order the answers end. The browser runs the connections; the page's
// main thread cannot block, so Wait only yields to the browser (under Asyncify) or returns.
//
// fetch() cannot pin a request to a connection of its own; a transfer that needs one is sent
// with no cache and no keep-alive, and, like every transfer, exactly once (fetch never resends
// on its own). Redirects are the browser's (http and https only, its own limit).
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/net/http_transport.h"

// clang-format off
EM_JS(void, tullo_fetch_start, (double id, const char* method, const char* url, const char* headers,
                               const void* body, int bodySize, int bodyIsCopy, double maxBytes, int fresh), {
    const jobs = Module.tulloFetches || (Module.tulloFetches = { done: [], running: new Map() });
    const init = { method: UTF8ToString(method), cache: "no-store", credentials: "same-origin", redirect: "follow" };
    if (fresh) init.keepalive = false;
    const headerLines = UTF8ToString(headers);
    if (headerLines) {
        init.headers = {};
        for (const line of headerLines.split("\n")) {
            const colon = line.indexOf(":");
            if (colon > 0) init.headers[line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
        }
    }
    if (bodySize > 0 || bodyIsCopy) init.body = HEAPU8.slice(body, body + bodySize);
    const job = { id, status: 0, bytes: null, failure: 0, detail: "" };
    jobs.running.set(id, job);
    const finish = () => { jobs.running.delete(id); jobs.done.push(job); Module.tulloAwake = true; };
    fetch(UTF8ToString(url), init).then(async (answer) => {
        job.status = answer.status;
        const length = Number(answer.headers.get("Content-Length") || 0);
        if (length > maxBytes) { job.failure = 1; finish(); return; }
        const buffer = new Uint8Array(await answer.arrayBuffer());
        if (buffer.length > maxBytes) job.failure = 1; else job.bytes = buffer;
        finish();
    }).catch((error) => {
        job.failure = 3;
        job.detail = String(error && error.message || error);
        finish();
    });
});

// The id of the next finished transfer (its status, failure and body size written out), or -1.
EM_JS(double, tullo_fetch_next, (int* status, int* failure, int* bodySize), {
    const jobs = Module.tulloFetches;
    if (!jobs || jobs.done.length === 0) return -1;
    const job = jobs.done[0];
    HEAP32[status >> 2] = job.status;
    HEAP32[failure >> 2] = job.failure;
    HEAP32[bodySize >> 2] = job.bytes ? job.bytes.length : 0;
    return job.id;
});

// Copies the first finished transfer's body and detail out and forgets it.
EM_JS(void, tullo_fetch_take, (void* body, char* detail, int detailSize), {
    const job = Module.tulloFetches.done.shift();
    if (job.bytes) HEAPU8.set(job.bytes, body);
    stringToUTF8(job.detail, detail, detailSize);
});

EM_JS(void, tullo_fetch_forget_all, (), {
    if (Module.tulloFetches) Module.tulloFetches = { done: [], running: new Map() };
});

EM_JS(int, tullo_can_sleep, (), { return typeof Asyncify !== "undefined" ? 1 : 0; });
// clang-format on

namespace engine {

namespace {

std::string HeaderLines(const std::vector<std::string>& headers) {
    std::string lines;
    for (const auto& h : headers) lines += h + "\n";
    return lines;
}

bool Contains(std::string_view text, const std::string& what) { return text.find(what) != std::string_view::npos; }

// A boundary that appears in none of the parts.
std::string BoundaryFor(const TransferPlan& plan) {
    std::random_device seed;
    const std::string_view bytes(reinterpret_cast<const char*>(plan.file.bytes.data()), plan.file.bytes.size());
    for (;;) {
        std::string boundary = "----tullo" + std::to_string(seed()) + std::to_string(seed());
        bool clash = Contains(bytes, boundary);
        for (const auto& [name, value] : plan.textFields) clash = clash || Contains(value, boundary);
        if (!clash) return boundary;
    }
}

// multipart/form-data: the text fields in order, then the file part.
std::string MultipartBody(const TransferPlan& plan, const std::string& boundary) {
    std::string body;
    auto part = [&](const std::string& disposition, const std::string& type) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
        if (!type.empty()) body += "Content-Type: " + type + "\r\n";
        body += "\r\n";
    };
    for (const auto& [name, value] : plan.textFields) {
        part("name=\"" + name + "\"", "");
        body += value + "\r\n";
    }
    part("name=\"" + plan.file.fieldName + "\"; filename=\"" + plan.file.fileName + "\"", plan.file.contentType);
    body.append(plan.file.bytes.begin(), plan.file.bytes.end());
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

class FetchTransport : public HttpTransport {
  public:
    std::string Start(TransferPlan plan) override {
        std::string body, headers = HeaderLines(plan.headers);
        bool hasBody = false;
        if (plan.body == TransferPlan::Body::Form) {
            body = plan.formBody;
            hasBody = true;
        } else if (plan.body == TransferPlan::Body::Multipart) {
            const std::string boundary = BoundaryFor(plan);
            body = MultipartBody(plan, boundary);
            headers += "Content-Type: multipart/form-data; boundary=" + boundary + "\n";
            hasBody = true;
        }
        urls_[plan.id] = plan.url;
        tullo_fetch_start(static_cast<double>(plan.id), plan.method.c_str(), plan.url.c_str(), headers.c_str(),
                          body.data(), static_cast<int>(body.size()), hasBody ? 1 : 0,
                          static_cast<double>(plan.maxBodyBytes), plan.freshConnection ? 1 : 0);
        return "";
    }

    void Poll(std::vector<TransferOutcome>& finished) override {
        int status = 0, failure = 0, size = 0;
        for (double id; (id = tullo_fetch_next(&status, &failure, &size)) >= 0;) {
            TransferOutcome outcome;
            outcome.id = static_cast<TransferId>(id);
            outcome.status = status;
            outcome.body.resize(static_cast<std::size_t>(size));
            char detail[512] = {};
            tullo_fetch_take(outcome.body.data(), detail, sizeof detail);
            const std::string url = urls_[outcome.id];
            urls_.erase(outcome.id);
            if (failure == 1) {
                outcome.failure = TransferOutcome::Failure::TooLarge;
                outcome.body.clear();
            } else if (failure != 0) {
                outcome.failure = TransferOutcome::Failure::Other;
                outcome.body.clear();
                // The browser does not say whether any of the request went out; assume it did,
                // so nothing that may have reached the server is sent again.
                outcome.detail = std::string("the browser could not fetch ") + url + " (" + detail +
                                 "); check that the server is running and reachable, then try again";
            }
            finished.push_back(std::move(outcome));
        }
    }

    void Wait(std::chrono::milliseconds cap) override {
        // Under Asyncify the page can sleep: the browser then delivers the answers.
        if (tullo_can_sleep()) emscripten_sleep(static_cast<unsigned>(std::min<long long>(cap.count(), 10)));
    }

    void AbandonAll() override {
        tullo_fetch_forget_all();
        urls_.clear();
    }

  private:
    std::unordered_map<TransferId, std::string> urls_;
};

}  // namespace

std::unique_ptr<HttpTransport> MakePlatformHttpTransport() {
    return std::make_unique<FetchTransport>();
}

}  // namespace engine
