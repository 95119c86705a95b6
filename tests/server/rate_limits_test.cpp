// The limits per client address and per user on the endpoints whose cost an attacker with
// free ids could otherwise multiply: new ids, coupon guesses, wall posts.
#include <gtest/gtest.h>

#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::Backend;
using testing::FlagOf;
using testing::Parse;

struct Clock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    MonotonicClock Reader() {
        return [this] { return now; };
    }
};

// The refusal every limit gives: 429 with the failure flag and a message saying when.
void ExpectRefused(const Answer& answer) {
    EXPECT_EQ(answer.httpStatus, 429) << answer.body;
    const Json json = Parse(answer);
    EXPECT_EQ(FlagOf(json), "0");
    EXPECT_NE(json.at("message").get<std::string>().find("try again in"), std::string::npos) << answer.body;
}

TEST(RateLimits, NewIdsAreLimitedPerClientAddressAndAnIpv6ClientByItsNetwork) {
    Clock clock;
    ApiSettings settings = Backend::DefaultSettings();
    settings.newIdsPerMinutePerAddress = 3;
    settings.clock = clock.Reader();
    Backend b(settings);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FlagOf(Parse(b.api.GenerateId("203.0.113.9"))), "1");
    ExpectRefused(b.api.GenerateId("203.0.113.9"));
    EXPECT_EQ(FlagOf(Parse(b.api.GenerateId("203.0.113.10"))), "1");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FlagOf(Parse(b.api.GenerateId("2001:db8::" + std::to_string(i + 1)))), "1");
    ExpectRefused(b.api.GenerateId("2001:db8::ffff"));
    clock.now += std::chrono::seconds(20);  // a third of the minute: one more
    EXPECT_EQ(FlagOf(Parse(b.api.GenerateId("203.0.113.9"))), "1");
    ExpectRefused(b.api.GenerateId("203.0.113.9"));
}

TEST(RateLimits, CouponChecksAreLimitedPerUserAndPerAddressAndARefusalRevealsNothing) {
    Clock clock;
    ApiSettings settings = Backend::DefaultSettings();
    settings.couponChecksPerMinutePerUser = 3;
    settings.couponChecksPerMinutePerAddress = 5;
    settings.clock = clock.Reader();
    Backend b(settings);
    b.storage.PutCoupon("RIGHTCODE", 100);
    const std::string guesser = b.NewUser();
    const auto check = [&](const std::string& user, const char* code, const char* address) {
        return b.api.CouponValidate(Form{{"user_id", user}, {"coupon_code", code}}, address);
    };
    for (const char* guess : {"AAA", "AAB", "AAC"}) EXPECT_EQ(FlagOf(Parse(check(guesser, guess, "198.51.100.1"))), "0");
    // Past the user's limit even the right code is refused, and the answer does not say it was right.
    const Answer refused = check(guesser, "RIGHTCODE", "198.51.100.2");
    ExpectRefused(refused);
    EXPECT_EQ(Parse(refused)["result"]["discount"], 0);
    // Fresh ids from one address do not get past the address's limit.
    const std::string second = b.NewUser();
    const std::string third = b.NewUser();
    EXPECT_EQ(FlagOf(Parse(check(second, "AAD", "198.51.100.1"))), "0");
    EXPECT_EQ(FlagOf(Parse(check(second, "AAE", "198.51.100.1"))), "0");
    ExpectRefused(check(third, "RIGHTCODE", "198.51.100.1"));
    // Another address and user are unaffected.
    EXPECT_EQ(FlagOf(Parse(check(third, "RIGHTCODE", "198.51.100.3"))), "1");
}

TEST(RateLimits, WallPostsAreLimitedPerAddressWhateverTheUserIds) {
    ApiSettings settings = Backend::DefaultSettings();
    settings.postsPerMinutePerAddress = 2;
    Backend b(settings);
    const std::string png = testing::MakePng(4, 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FlagOf(Parse(b.api.AddWallPost(Form{{"user_id", b.NewUser()}}, png, "192.0.2.1"))), "1");
    }
    ExpectRefused(b.api.AddWallPost(Form{{"user_id", b.NewUser()}}, png, "192.0.2.1"));
    EXPECT_EQ(FlagOf(Parse(b.api.AddWallPost(Form{{"user_id", b.NewUser()}}, png, "192.0.2.2"))), "1");
    EXPECT_EQ(b.storage.PostRecords().size(), 3u);
}

}  // namespace
}  // namespace server
