#include "engine/net/form_encoding.h"

#include <climits>
#include <new>
#include <stdexcept>

#include "engine/net/curl_handles.h"

namespace engine {

namespace {

void AppendEscaped(std::string& out, const std::string& text) {
    if (text.empty()) return;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("a form field is longer than libcurl can escape (2 GiB)");
    }
    // Since curl 7.82 the handle argument is unused, so no easy handle is needed here.
    const curl::String escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
    if (!escaped) throw std::bad_alloc();
    out += escaped.get();
}

}  // namespace

std::string EncodeForm(const FormFields& fields) {
    curl::EnsureGlobalInit();
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        AppendEscaped(body, name);
        body += '=';
        AppendEscaped(body, value);
    }
    return body;
}

}  // namespace engine
