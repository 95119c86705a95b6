// Which address a request counts as coming from, and the rate limiter that counts it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "server/client_address.h"
#include "server/rate_limiter.h"

namespace server {
namespace {

TEST(ClientAddress, ForwardedForIsBelievedOnlyFromTrustedProxiesAndReadFromTheRight) {
    const TrustedProxies trusted = TrustedProxies::Parse("127.0.0.1, 10.0.0.0/8,fd00::/8");
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    };
    for (const Case& c : {
             Case{"198.51.100.7", "203.0.113.9", "198.51.100.7"},        // not a proxy: the header is anyone's
             Case{"127.0.0.1", "", "127.0.0.1"},                          // a proxy's own request
             Case{"127.0.0.1", "203.0.113.9", "203.0.113.9"},
             Case{"127.0.0.1", "1.1.1.1, 203.0.113.9", "203.0.113.9"},    // the client wrote 1.1.1.1 itself
             Case{"127.0.0.1", "1.1.1.1, 203.0.113.9, 10.2.3.4", "203.0.113.9"},  // through two proxies
             Case{"127.0.0.1", "10.9.9.9,10.2.3.4", "10.9.9.9"},          // only proxies: the farthest
             Case{"127.0.0.1", "203.0.113.9, not-an-address", "127.0.0.1"},
             Case{"::ffff:127.0.0.1", "[2001:db8::5]", "2001:db8::5"},   // IPv4 peer on an IPv6 socket
             Case{"fd00::1", "2001:db8::5", "2001:db8::5"},
         }) {
        SCOPED_TRACE(std::string(c.peer) + " / " + c.forwardedFor);
        EXPECT_EQ(ClientAddress(c.peer, c.forwardedFor, trusted), c.client);
    }
    EXPECT_EQ(ClientAddress("127.0.0.1", "203.0.113.9", TrustedProxies{}), "127.0.0.1");
}

TEST(ClientAddress, BadProxyEntriesAreRefusedByName) {
    for (const char* list : {"10.0.0.0/33", "proxy.example.org", "10.0.0.1/", "::1/129", "10.0.0.0/x"}) {
        SCOPED_TRACE(list);
        try {
            TrustedProxies::Parse(list);
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(list), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(TrustedProxies::Parse("").Empty());
    EXPECT_TRUE(TrustedProxies::Parse("0.0.0.0/0").Contains("8.8.8.8"));
}

TEST(ClientAddress, AnIpv6ClientCountsByItsSlash64) {
    EXPECT_EQ(AddressKey("2001:db8:1:2:aaaa::1"), AddressKey("2001:db8:1:2:ffff::9"));
    EXPECT_NE(AddressKey("2001:db8:1:2::1"), AddressKey("2001:db8:1:3::1"));
    EXPECT_EQ(AddressKey("203.0.113.9"), "203.0.113.9");
    EXPECT_NE(AddressKey("203.0.113.9"), AddressKey("203.0.113.10"));
}

TEST(RateLimiter, ABurstUpToTheRateThenOneMoreEachTimeItsShareOfTheMinutePasses) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    RateLimiter limiter(6, [&] { return now; });  // one every 10 s
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(limiter.Take("a").has_value()) << i;
    const auto refused = limiter.Take("a");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->retryAfter, std::chrono::seconds(10));
    EXPECT_FALSE(limiter.Take("b").has_value());  // keys count apart
    now += std::chrono::seconds(9);
    EXPECT_TRUE(limiter.Take("a").has_value());  // a refusal took nothing, but 9 s is not enough
    now += std::chrono::seconds(1);
    EXPECT_FALSE(limiter.Take("a").has_value());
    EXPECT_TRUE(limiter.Take("a").has_value());
    // Keys idle for a minute are forgotten; they come back with a full burst.
    now += std::chrono::minutes(2);
    EXPECT_FALSE(limiter.Take("c").has_value());
    EXPECT_EQ(limiter.TrackedKeys(), 1u);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(limiter.Take("a").has_value()) << i;
    RateLimiter unlimited(0);
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(unlimited.Take("a").has_value());
}

}  // namespace
}  // namespace server
