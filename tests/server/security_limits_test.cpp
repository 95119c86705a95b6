// The limits per client over HTTP: connections per peer address, and the client address
// taken from X-Forwarded-For only when a trusted proxy sent it.
#include <gtest/gtest.h>

#include <memory>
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
                         [](HttpServerOptions& options) { options.maxConnectionsPerAddress = 4; });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(served.Port()));
        ASSERT_TRUE(Healthy(*held.back())) << i;  // answered, and kept alive
    }
    RawConnection over(served.Port());
    EXPECT_TRUE(over.ClosedWithin(std::chrono::seconds(10)));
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
