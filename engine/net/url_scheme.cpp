/*
 * Picks URLs apart by plain character scanning; IsHttpUrl and UrlOrigin both rely on UrlScheme, so
 * they agree on what a scheme is.
 */
#include "engine/net/url_scheme.h"

#include <algorithm>

namespace engine {

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string UrlScheme(std::string_view url) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ended by ':'.
    if (url.empty() || !IsAlpha(url.front())) return {};
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return {};
        scheme.push_back(Lower(c));
    }
    // The text ended without a ':', so what was gathered is no scheme.
    return {};
}

bool IsHttpUrl(std::string_view url) {
    const std::string scheme = UrlScheme(url);
    return scheme == "http" || scheme == "https";
}

std::string UrlOrigin(std::string_view url) {
    if (!IsHttpUrl(url)) return {};
    const std::size_t colon = url.find(':');
    // "http:host" passes IsHttpUrl but has no authority to return.
    if (url.substr(colon, 3) != "://") return {};
    const std::size_t start = colon + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    if (end == start) return {};
    return UrlScheme(url) + std::string(url.substr(colon, end - colon));
}

}  // namespace engine
