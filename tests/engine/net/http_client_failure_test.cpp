/*
 * Checks how the HTTP client reports requests that can't succeed: a refused connection, an address
 * that isn't HTTP, a body past the size limit and a client destroyed mid-request. The tests send
 * through a client, pump it with WaitIdle or Poll, or destroy it, and only then read the request's
 * error, status and body, since completion shows up at those moments and not when Get returns. A
 * request without an answer is expected to have status 0, an empty body and an error text. The
 * last test covers a request whose handle the caller drops.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/engine/net/http_client_fixture.h"
#include "tests/support/refusing_port.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST_F(HttpClientTest, RefusedConnectionIsAnErrorWithNoAnswer) {
    const RefusingPort down;
    const auto get = client.Get(down.Url("/tullo/api/generateId"));
    const auto post = client.PostForm(down.Url("/tullo/api/getWallPost"), {{"user_id", "u"}});
    ASSERT_TRUE(client.WaitIdle(kCap));

    // Two requests with different URLs fail together, and each error must name its own, so a
    // mix-up between them would show.
    for (const auto& request : {get, post}) {
        EXPECT_THAT(request->Error(), HasSubstr(request->Url()));
        EXPECT_THAT(request->Error(), HasSubstr("reachable"));
        EXPECT_EQ(request->Status(), 0);
        EXPECT_EQ(request->Body(), "");
        // Nothing left: sending it again later cannot make the server act twice.
        EXPECT_FALSE(request->MayHaveReachedServer());
    }
}

TEST_F(HttpClientTest, RequestsAreMarkedDoneOnlyByPoll) {
    server.Answer("GET", "/x", {.body = "x"});
    const auto request = client.Get(server.Url("/x"));
    // The client can't fetch ftp, yet the caller still gets a handle, and the failure is held back
    // until the client is pumped, just as a real answer would be.
    const auto refused = client.Get("ftp://127.0.0.1/x");
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(refused->IsDone());
    // The refused request counts as in flight too until its failure has been delivered, hence 2
    // and not 1.
    EXPECT_EQ(client.InFlight(), 2u);

    ASSERT_TRUE(client.WaitIdle(kCap));
    EXPECT_EQ(request->Body(), "x");
    EXPECT_TRUE(refused->IsDone());
}

struct SchemeCase {
    const char* name;
    std::string url;  // "PORT" is replaced by the scripted server's port
    // Text the error must contain: the scheme as read from the address, in double quotes, or the
    // words for a missing one.
    const char* mentions;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const SchemeCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientSchemeTest : public HttpClientTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(HttpClientSchemeTest, NonHttpAddressFailsWithoutARequest) {
    std::string url = GetParam().url;
    if (const auto at = url.find("PORT"); at != std::string::npos) {
        url.replace(at, 4, std::to_string(server.Port()));
    }
    // A real answer is ready at this path, so a client that did send the request would be caught
    // by the body and request count checks below.
    server.Answer("GET", "/x", {.body = "should not be fetched"});

    const auto request = client.Get(url);
    EXPECT_FALSE(request->IsDone());
    // One Poll is enough because the failure is decided without any network traffic to wait for.
    client.Poll();

    ASSERT_TRUE(request->IsDone());
    EXPECT_THAT(request->Error(), HasSubstr(GetParam().mentions));
    EXPECT_THAT(request->Error(), HasSubstr("http://"));
    EXPECT_EQ(request->Status(), 0);
    EXPECT_EQ(request->Body(), "");
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_EQ(server.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Urls, HttpClientSchemeTest,
                         ::testing::Values(SchemeCase{"File", "file:///etc/hostname", "\"file\""},
                                           SchemeCase{"Ftp", "ftp://127.0.0.1:PORT/x", "\"ftp\""},
                                           SchemeCase{"Gopher", "gopher://127.0.0.1:PORT/x", "\"gopher\""},
                                           SchemeCase{"HostAndPort", "localhost:PORT/x", "\"localhost\""},
                                           SchemeCase{"NoScheme", "127.0.0.1:PORT/x", "no scheme"},
                                           SchemeCase{"HostOnly", "localhost/x", "no scheme"},
                                           SchemeCase{"Empty", "", "no scheme"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    std::size_t bodyBytes;
    bool chunked;  // no Content-Length: only the running count can stop it
    bool succeeds;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientLimitTest : public HttpClientTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(HttpClientLimitTest, BodyPastTheLimitFails) {
    const LimitCase& c = GetParam();
    server.Answer("GET", "/big", {.body = std::string(c.bodyBytes, 'b'), .chunked = c.chunked});
    // The limit is set at construction, so this test needs a client of its own. The limit is
    // inclusive: 4096 bytes pass and 4097 fail.
    HttpClient limited(HttpClient::Options{.maxBodyBytes = 4096});

    const auto request = limited.Get(server.Url("/big"));
    ASSERT_TRUE(limited.WaitIdle(kCap));

    if (c.succeeds) {
        EXPECT_EQ(request->Error(), "");
        EXPECT_EQ(request->Body().size(), c.bodyBytes);
    } else {
        EXPECT_THAT(request->Error(), HasSubstr("4096 bytes"));
        EXPECT_THAT(request->Error(), HasSubstr(request->Url()));
        // The bytes received before the limit was hit must not be handed out as if they were the
        // answer.
        EXPECT_EQ(request->Body(), "");
    }
}

// Each edge is tried with and without chunking; the last case sends 1048576 bytes, 256 times the
// limit.
INSTANTIATE_TEST_SUITE_P(Sizes, HttpClientLimitTest,
                         ::testing::Values(LimitCase{"AtLimit", 4096, false, true},
                                           LimitCase{"OneOver", 4097, false, false},
                                           LimitCase{"ChunkedAtLimit", 4096, true, true},
                                           LimitCase{"ChunkedOneOver", 4097, true, false},
                                           LimitCase{"ChunkedFarOver", 1 << 20, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, ShuttingDownEndsRequestsInFlight) {
    server.Answer("GET", "/slow", {.body = "late", .delay = 10s});
    // Declared outside the block so that the handle outlives the client and can be examined after
    // its destruction.
    std::shared_ptr<HttpRequest> request;
    {
        HttpClient doomed;
        request = doomed.Get(server.Url("/slow"));
        const auto deadline = std::chrono::steady_clock::now() + kCap;
        // Pumps in 10 ms steps until the server has seen the request, so the destructor meets one
        // that is really under way. The answer takes 10 s and the loop gives up after 5 s, so the
        // request can't complete normally first.
        while (server.RequestCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            doomed.WaitIdle(10ms);
        }
        ASSERT_EQ(server.RequestCount(), 1u);
        EXPECT_FALSE(request->IsDone());
    }
    ASSERT_TRUE(request->IsDone());
    EXPECT_THAT(request->Error(), HasSubstr("shut down"));
    EXPECT_EQ(request->Status(), 0);
    EXPECT_EQ(request->Body(), "");
}

TEST_F(HttpClientTest, DroppedRequestHandleStillCompletes) {
    server.Answer("GET", "/x", {.body = "x", .delay = 20ms});
    // With the returned handle gone, the client itself has to keep the request alive until it
    // finishes.
    client.Get(server.Url("/x"));  // nobody awaits it
    EXPECT_EQ(client.InFlight(), 1u);
    EXPECT_TRUE(client.WaitIdle(kCap));
    EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
}  // namespace engine::test
