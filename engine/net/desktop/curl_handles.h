#pragma once

// Owning wrappers for libcurl's handles. Internal to the desktop transport: only its sources include curl.

#include <curl/curl.h>

#include <memory>

namespace engine::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const noexcept { curl_mime_free(mime); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct FreeDeleter {
    void operator()(char* text) const noexcept { curl_free(text); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using String = std::unique_ptr<char, FreeDeleter>;

// Runs curl_global_init once per process, before the first handle is made; throws
// std::runtime_error when libcurl cannot start. Safe to call from any thread.
void EnsureGlobalInit();

// Appends a header line to a list; throws std::bad_alloc when curl runs out of memory.
void AppendHeader(Slist& list, const char* line);

}  // namespace engine::curl
