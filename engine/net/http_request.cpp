#include "engine/net/http_request.h"

#include <utility>

namespace engine {

HttpRequest::HttpRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

std::span<const std::uint8_t> HttpRequest::Bytes() const {
    // Reading a char buffer through unsigned char (which std::uint8_t is) is allowed aliasing.
    return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
}

void HttpRequest::Finish(long status, std::string body, std::string error, bool sent) {
    status_ = status;
    sent_ = sent || status != 0;
    error_ = std::move(error);
    body_ = error_.empty() ? std::move(body) : std::string();
    done_ = true;
}

}  // namespace engine
