// The limits per client over HTTP: connections per peer address, and the client address
// taken from X-Forwarded-For only when a trusted proxy sent it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/server/raw_connection.h"
#include "tests/server/security_support.h"

namespace server {
namespace {

using testing::RawConnection;
using testing::ServedBackend;

constexpr std::string_view kHealth = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";

bool Healthy(RawConnection& connection) {
    return connection.Send(kHealth) && connection.Receive("ok\n", std::chrono::seconds(10));
}

TEST(ClientLimits, OneAddressHoldsAtMostItsShareOfConnectionsAndOthersAreStillServed) {
    ServedBackend served(testing::StorageKind::Sqlite, testing::Backend::DefaultSettings(),
                         [](HttpServerOptions& options) {
                             options.maxConnectionsPerAddress = 4;
                             options.maxConnections = 8;
                         });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(served.Port()));
        ASSERT_TRUE(Healthy(*held.back())) << i;  // answered, and kept alive
    }
    // More than the whole connection limit's worth of refusals: each gives its place back.
    for (int i = 0; i < 12; ++i) {
        RawConnection over(served.Port());
        EXPECT_TRUE(over.ClosedWithin(std::chrono::seconds(10))) << i;
    }
    RawConnection otherAddress(served.Port(), "127.0.0.2");
    ASSERT_TRUE(otherAddress.Connected());
    EXPECT_TRUE(Healthy(otherAddress));
    // A closed connection frees its place (the server notices the close a moment later).
    held.pop_back();
    bool servedAgain = false;
    for (int attempt = 0; attempt < 200 && !servedAgain; ++attempt) {
        RawConnection again(served.Port());
        servedAgain = again.Send(kHealth) && again.Receive("ok\n", std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(servedAgain);
    for (const auto& connection : held) EXPECT_TRUE(Healthy(*connection));
}

// The slow connections of the slowloris test: 300, or TULLO_SLOW_CONNECTIONS (tests/soak/run
// asks for 10,000).
int SlowConnections() {
    const char* asked = std::getenv("TULLO_SLOW_CONNECTIONS");
    return asked != nullptr ? std::max(1, std::atoi(asked)) : 300;
}

TEST(ClientLimits, TricklingHeadsAreCutOffAndAFreshRequestIsServedBesideThem) {
    // Slowloris: many connections, each sending its head a byte at a time, from one address
    // (most are refused: it holds its share) and from others, each up to its share.
    const int slowCount = SlowConnections();
    constexpr int kPerAddress = 100;
    // Both ends of every connection are in this process; root may raise the hard limit.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t needed = static_cast<rlim_t>(2 * slowCount + 200);
    if (files.rlim_max < needed) {
        rlimit raised{needed, needed};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < needed)
        GTEST_SKIP() << "the open-file limit " << files.rlim_cur << " is too low for " << slowCount << " connections";
    ServedBackend served(testing::StorageKind::Sqlite, testing::Backend::DefaultSettings(),
                         [&](HttpServerOptions& options) {
                             options.maxConnections = static_cast<std::size_t>(slowCount) + kPerAddress;
                             options.maxConnectionsPerAddress = kPerAddress;
                             options.headerTimeout = std::chrono::milliseconds(slowCount > 1000 ? 20'000 : 1'500);
                         });
    std::vector<std::unique_ptr<RawConnection>> slow;
    std::vector<std::string> sources;
    for (int i = 0; i < slowCount; ++i) {
        // Three of every four from 127.0.0.1, the rest spread over 127.0.1.x in shares.
        const int spread = i % 4 == 0 ? 1 + (i / 4) / kPerAddress : 0;
        sources.push_back(spread == 0 ? "127.0.0.1" : "127.0.1." + std::to_string(spread));
        slow.push_back(std::make_unique<RawConnection>(served.Port(), sources.back().c_str()));
    }
    constexpr std::string_view kHead = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
    for (std::size_t byte = 0; byte < 6; ++byte) {
        for (const auto& connection : slow) connection->Send(kHead.substr(byte, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Served at once, not after the slow ones: each address holds only its share.
    const auto started = std::chrono::steady_clock::now();
    RawConnection fresh(served.Port(), "127.0.0.2");
    EXPECT_TRUE(Healthy(fresh));
    std::cout << "[ fresh    ] answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms beside " << slowCount << " trickling connections\n";
    // Every trickling connection is closed once its head is late, none answered.
    for (const auto& connection : slow) {
        EXPECT_TRUE(connection->ClosedWithin(std::chrono::seconds(60)));
        EXPECT_EQ(connection->Received().find("200 OK"), std::string::npos);
    }
}

std::string NewIdFlag(std::uint16_t port, std::string_view forwardedFor) {
    std::string request = "GET /tullo/api/generateId HTTP/1.1\r\nHost: t\r\nConnection: close\r\n";
    if (!forwardedFor.empty()) request += "X-Forwarded-For: " + std::string(forwardedFor) + "\r\n";
    const testing::RawAnswer answer = testing::Exchange(port, request + "\r\n");
    if (!answer.answered) return "no answer";
    return testing::FlagOf(testing::Parse(answer.body));
}

TEST(ClientLimits, ForwardedForNamesTheClientOnlyWhenATrustedProxySentIt) {
    ApiSettings settings = testing::Backend::DefaultSettings();
    settings.newIdsPerMinutePerAddress = 1;
    {
        ServedBackend behindProxy(testing::StorageKind::Sqlite, settings, [](HttpServerOptions& options) {
            options.trustedProxies = TrustedProxies::Parse("127.0.0.0/8");
        });
        EXPECT_EQ(NewIdFlag(behindProxy.Port(), "203.0.113.1"), "1");
        EXPECT_EQ(NewIdFlag(behindProxy.Port(), "203.0.113.1"), "0");
        // Each client behind the proxy has its own limit; what a client wrote itself is skipped.
        EXPECT_EQ(NewIdFlag(behindProxy.Port(), "203.0.113.2"), "1");
        EXPECT_EQ(NewIdFlag(behindProxy.Port(), "198.51.100.9, 203.0.113.2"), "0");
    }
    ServedBackend direct(testing::StorageKind::Sqlite, settings);
    EXPECT_EQ(NewIdFlag(direct.Port(), "203.0.113.1"), "1");
    // Not from a trusted proxy: the header is the client's own and changes nothing.
    EXPECT_EQ(NewIdFlag(direct.Port(), "203.0.113.2"), "0");
}

}  // namespace
}  // namespace server
