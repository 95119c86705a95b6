#include "engine/net/url_scheme.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace engine {
namespace {

struct SchemeCase {
    const char* url;
    const char* scheme;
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

}  // namespace
}  // namespace engine
