#pragma once

#include <string>
#include <string_view>

namespace engine {

// The scheme of an absolute URL ("http" in "http://host/"), lower-cased; empty when the text
// does not start with a scheme followed by ':'.
std::string UrlScheme(std::string_view url);

// True when the URL's scheme is http or https: the only ones the HTTP client will fetch.
bool IsHttpUrl(std::string_view url);

// The origin of an http or https URL: its scheme, "://" and authority (host and port), without
// the path, query or fragment ("http://127.0.0.1:8080" of "http://127.0.0.1:8080/tullo/api/").
// Empty for any other text.
std::string UrlOrigin(std::string_view url);

}  // namespace engine
