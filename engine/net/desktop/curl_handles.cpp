#include "engine/net/desktop/curl_handles.h"

#include <new>
#include <stdexcept>
#include <string>

namespace engine::curl {

namespace {

// Lives in a function-local static: initialised once, thread-safely, on first use, and torn
// down at exit after every static that was built later (so after any client made after it).
class GlobalInit {
  public:
    GlobalInit() : code_(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
    ~GlobalInit() {
        if (code_ == CURLE_OK) curl_global_cleanup();
    }
    GlobalInit(const GlobalInit&) = delete;
    GlobalInit& operator=(const GlobalInit&) = delete;

    CURLcode Code() const { return code_; }

  private:
    CURLcode code_;
};

}  // namespace

void EnsureGlobalInit() {
    static const GlobalInit init;
    if (init.Code() != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl could not start (curl_global_init: ") +
                                 curl_easy_strerror(init.Code()) +
                                 "); check that libcurl and its TLS library are installed");
    }
}

void AppendHeader(Slist& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown == nullptr) throw std::bad_alloc();
    // On success curl returns the same head (or a new one for the first entry).
    static_cast<void>(list.release());
    list.reset(grown);
}

}  // namespace engine::curl
