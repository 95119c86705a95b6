/*
 * Checks what a GET delivers: status, binary body, HTTP error answers, completion order, request
 * headers and redirects. Each test scripts the server's answers first, sends through the fixture's
 * client, pumps it until the requests are done, then compares the result with the script or with
 * what the server recorded. An HTTP error status counts as a delivered answer, while a redirect
 * that can't be followed to an end counts as a failure with an error text and no body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/net/http_client_fixture.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;

TEST_F(HttpClientTest, GetDeliversStatusAndBinaryBody) {
    // The explicit length of 18 keeps the embedded NULs; without it the string would end at the
    // first one, after 8 bytes.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\xff", 18);
    server.Answer("GET", "/pic.png", {.body = picture, .contentType = "image/png"});

    const auto request = client.Get(server.Url("/pic.png"));
    Await(request);

    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Body(), picture);
    // Converting to unsigned bytes first matters where char is signed: 0x89 would be -119 there
    // and never equal the byte value 137.
    const std::vector<std::uint8_t> expected(picture.begin(), picture.end());
    // The four-iterator form of std::equal also fails when the lengths differ, so a truncated body
    // can't pass.
    EXPECT_TRUE(
        std::equal(request->Bytes().begin(), request->Bytes().end(), expected.begin(), expected.end()));
    EXPECT_EQ(request->Url(), server.Url("/pic.png"));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
}

TEST_F(HttpClientTest, HttpErrorStatusDeliversBodyWithoutError) {
    server.Answer("GET", "/broken", {.status = 500, .body = R"({"status":"1"})"});
    server.Answer("GET", "/gone", {.status = 404, .body = "not here", .contentType = "text/plain"});

    const auto broken = client.Get(server.Url("/broken"));
    const auto gone = client.Get(server.Url("/gone"));
    ASSERT_TRUE(client.WaitIdle(kCap));

    EXPECT_EQ(broken->Error(), "");
    EXPECT_EQ(broken->Status(), 500);
    EXPECT_EQ(broken->Body(), R"({"status":"1"})");
    EXPECT_EQ(gone->Error(), "");
    EXPECT_EQ(gone->Status(), 404);
    EXPECT_EQ(gone->Body(), "not here");
}

TEST_F(HttpClientTest, ConcurrentRequestsAreMarkedDoneInCompletionOrder) {
    // Sent slowest first: if the client ran them one at a time they would finish in this order.
    const std::vector<std::pair<std::string, std::chrono::milliseconds>> paths = {
        {"/d240", 240ms}, {"/d160", 160ms}, {"/d80", 80ms}, {"/d0", 0ms}};
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const auto& [path, delay] : paths) {
        // The body repeats the path, so a finished request can be recognised by its body alone.
        server.Answer("GET", path, {.body = path, .delay = delay});
        requests.push_back(client.Get(server.Url(path)));
    }
    EXPECT_EQ(client.InFlight(), paths.size());

    std::vector<std::string> finished;
    const auto deadline = std::chrono::steady_clock::now() + kCap;
    // The inner loop scans in sending order, so two requests completed by the same Poll would be
    // noted slowest first. The 80 ms gaps between delays, against 1 ms sleeps, keep completions in
    // separate polls.
    while (finished.size() < requests.size() && std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        for (const auto& request : requests) {
            // A request stays done once it is done, so the search keeps it from being noted again
            // on each later pass.
            if (request->IsDone() &&
                std::find(finished.begin(), finished.end(), request->Body()) == finished.end()) {
                EXPECT_EQ(request->Error(), "");
                finished.push_back(request->Body());
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(finished, (std::vector<std::string>{"/d0", "/d80", "/d160", "/d240"}));
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, GetSendsNoHeadersOfItsOwn) {
    server.Answer("GET", "/plain", {.body = "ok"});
    Await(client.Get(server.Url("/plain")));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    for (const auto& [name, value] : requests[0].headers) {
        // Host is HTTP/1.1's own; Accept: */* is libcurl's default and says nothing.
        EXPECT_TRUE(name == "Host" || name == "Accept") << "unexpected header " << name << ": " << value;
    }
}

struct RedirectCase {
    const char* name;
    const char* location;  // "" = answer normally
    bool succeeds;
};

void PrintTo(const RedirectCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientRedirectTest : public HttpClientTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(HttpClientRedirectTest, FollowsOnlyAFewHttpRedirects) {
    const RedirectCase& c = GetParam();
    server.Answer("GET", "/final", {.body = "arrived"});
    // The first address is plain HTTP in each case, so only the redirect target decides the
    // outcome.
    server.Answer("GET", "/start", {.status = 302, .headers = {{"Location", c.location}}});
    server.Answer("GET", "/loop", {.status = 302, .headers = {{"Location", "/loop"}}});

    const auto request = client.Get(server.Url("/start"));
    Await(request);

    if (c.succeeds) {
        EXPECT_EQ(request->Error(), "");
        EXPECT_EQ(request->Status(), 200);
        EXPECT_EQ(request->Body(), "arrived");
    } else {
        EXPECT_NE(request->Error(), "");
        EXPECT_EQ(request->Body(), "");
        // With the five redirects that the transport test expects as the limit, the loop would
        // cost /start plus five fetches of /loop, six requests. The bound of 8 leaves some slack
        // but still catches endless following.
        EXPECT_LE(server.RequestCount(), 8u) << "redirects must be capped";
    }
}

// The file and ftp targets check that a redirect can't lead to a scheme the client refuses when it
// is asked for directly.
INSTANTIATE_TEST_SUITE_P(Locations, HttpClientRedirectTest,
                         ::testing::Values(RedirectCase{"SamePath", "/final", true},
                                           RedirectCase{"Loop", "/loop", false},
                                           RedirectCase{"ToFile", "file:///etc/hostname", false},
                                           RedirectCase{"ToFtp", "ftp://127.0.0.1/x", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine::test
