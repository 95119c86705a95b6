/*
 * Checks how an address is split: its scheme, whether the client may fetch it, and the origin in
 * front of its path. A table of cases feeds the scheme and fetchable checks together, and a second
 * table covers the origin. Input that doesn't fit gives an empty string.
 */
#include "engine/net/url_scheme.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace engine {
namespace {

struct SchemeCase {
    const char* url;
    const char* scheme;
    // True only for the exact schemes http and https, so "httpx" must not pass on its prefix.
    bool fetchable;
};

void PrintTo(const SchemeCase& c, std::ostream* out) {
    *out << '"' << c.url << '"';
}

class UrlSchemeTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(UrlSchemeTest, ReadsTheScheme) {
    const SchemeCase& c = GetParam();
    EXPECT_EQ(UrlScheme(c.url), c.scheme) << c.url;
    EXPECT_EQ(IsHttpUrl(c.url), c.fetchable) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Urls, UrlSchemeTest,
                         ::testing::Values(SchemeCase{"http://example.org/", "http", true},
                                           SchemeCase{"HTTPS://example.org/a", "https", true},
                                           SchemeCase{"file:///etc/passwd", "file", false},
                                           SchemeCase{"ftp://example.org/", "ftp", false},
                                           SchemeCase{"httpx://example.org/", "httpx", false},
                                           SchemeCase{"localhost:8080/tullo", "localhost", false},
                                           SchemeCase{"example.org/tullo", "", false},
                                           SchemeCase{"/tullo/api/", "", false},
                                           SchemeCase{"1http://x", "", false}, SchemeCase{"", "", false}));

// The connectivity probe's default address is the backend's own origin with /healthz.
TEST(UrlOrigin, IsTheSchemeAndAuthorityOfAnHttpUrl) {
    // The origin ends at the first '/', '?' or '#' after the authority and keeps user and port. An
    // empty authority, a single slash or a scheme other than http and https gives "".
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/tullo/api/", "http://127.0.0.1:8080"},
        {"HTTPS://api.tullo.example/tullo/api/", "https://api.tullo.example"},
        {"https://h.example?x=1", "https://h.example"},
        {"https://h.example#top", "https://h.example"},
        {"https://h.example", "https://h.example"},
        {"https://user@h.example:444/a", "https://user@h.example:444"},
        {"https:///tullo/", ""},
        {"https:/h.example/", ""},
        {"file:///etc/passwd", ""},
        {"/tullo/api/", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(UrlOrigin(url), origin) << url;
}

}  // namespace
}  // namespace engine
