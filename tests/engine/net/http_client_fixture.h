#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/net/http_client.h"
#include "tests/support/scripted_http_server.h"

namespace engine::test {

// A scripted server and a client; the server is declared first so the client (and the
// connections it keeps open) goes away before it.
class HttpClientTest : public ::testing::Test {
  protected:
    static constexpr std::chrono::milliseconds kCap{5000};

    // Polls until the request is done, as frames would.
    void Await(const std::shared_ptr<HttpRequest>& request) {
        const auto deadline = std::chrono::steady_clock::now() + kCap;
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            client.WaitIdle(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(request->IsDone()) << request->Method() << " " << request->Url() << " never finished";
    }

    ScriptedHttpServer server;
    HttpClient client;
};

}  // namespace engine::test
