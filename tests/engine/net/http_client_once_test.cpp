// A request the server acts on goes out once: when the connection drops after the server has read
// it, the request fails; libcurl must not send it again on a fresh connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/net/http_client.h"
#include "tests/support/dropping_http_server.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;

struct OnceCase {
    const char* name;
    std::function<std::shared_ptr<HttpRequest>(HttpClient&, const std::string& url)> send;
};

void PrintTo(const OnceCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientOnceTest : public ::testing::TestWithParam<OnceCase> {
  protected:
    DroppingHttpServer server;  // declared first: outlives the client's connections
    HttpClient client;
};

TEST_P(HttpClientOnceTest, ADropAfterTheServerReadTheRequestIsAFailureNotAResend) {
    // A kept-alive connection first, as an earlier request of the game leaves one.
    const auto warm = client.Get(server.Url("/keep"));
    ASSERT_TRUE(client.WaitIdle(5s));
    ASSERT_EQ(warm->Error(), "");
    ASSERT_EQ(server.Connections(), 1u);

    const auto request = GetParam().send(client, server.Url("/drop"));
    ASSERT_TRUE(client.WaitIdle(5s));

    EXPECT_EQ(server.RequestsTo("/drop"), 1u);
    EXPECT_NE(request->Error(), "");
    EXPECT_EQ(request->Status(), 0);
    EXPECT_TRUE(request->MayHaveReachedServer());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HttpClientOnceTest,
    ::testing::Values(
        OnceCase{"Form", [](HttpClient& c, const std::string& url) { return c.PostForm(url, {{"user_id", "u"}, {"cloth_id", "7"}}); }},
        OnceCase{"Multipart",
                 [](HttpClient& c, const std::string& url) {
                     return c.PostMultipart(url, {{"user_id", "u"}},
                                            FilePart{.fieldName = "post_image", .fileName = "a.png", .bytes = {1, 2, 3}});
                 }},
        OnceCase{"GetThatActs", [](HttpClient& c, const std::string& url) { return c.Get(url, Idempotent::No); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine::test
