// Wall posts per user per minute: the limit, its failure answer, other users, the window
// sliding on, refused pictures not counting, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sstream>

#include "server/cli.h"
#include "server/upload_limiter.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::Backend;
using testing::FlagOf;
using testing::Parse;

// A clock the test moves by hand; the limiter reads it from the serving threads.
struct ManualClock {
    std::atomic<std::chrono::steady_clock::duration::rep> ticks{0};
    MonotonicClock Reader() {
        return [this] {
            return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks.load()));
        };
    }
    void Advance(std::chrono::milliseconds by) {
        ticks += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    }
};

ApiSettings LimitedSettings(ManualClock& clock, std::size_t perMinute) {
    ApiSettings settings = Backend::DefaultSettings();
    settings.maxPostsPerMinute = perMinute;
    settings.clock = clock.Reader();
    return settings;
}

Answer PostPicture(Backend& b, const std::string& user, const std::string& png) {
    return b.api.AddWallPost(Form{{"user_id", user}}, png);
}

TEST(UploadLimit, TheEleventhPostInAMinuteFailsOthersPassAndTheNextMinuteIsOpen) {
    ManualClock clock;
    Backend b(LimitedSettings(clock, 10));
    const std::string alice = b.NewUser();
    const std::string bob = b.NewUser();
    const std::string png = testing::MakePng(8, 8);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(FlagOf(Parse(PostPicture(b, alice, png))), "1") << "post " << i + 1;
        clock.Advance(std::chrono::seconds(5));  // ten posts over 50 s
    }
    const Answer refused = PostPicture(b, alice, png);
    EXPECT_EQ(refused.httpStatus, 429);
    const Json json = Parse(refused);
    EXPECT_EQ(FlagOf(json), "0");
    EXPECT_EQ(json.begin().key(), "status");
    // The oldest post was 50 s ago: it leaves the window in 10 s.
    EXPECT_NE(json["message"].get<std::string>().find("try again in 10 s"), std::string::npos) << json;
    EXPECT_EQ(b.storage.Posts(std::nullopt).size(), 10u);
    EXPECT_EQ(testing::FilesIn(b.media.Folder()).size(), 10u);

    EXPECT_EQ(FlagOf(Parse(PostPicture(b, bob, png))), "1");  // another user is not held back

    clock.Advance(std::chrono::milliseconds(9'999));
    EXPECT_EQ(PostPicture(b, alice, png).httpStatus, 429);
    clock.Advance(std::chrono::milliseconds(1));  // the first post is now 60 s old
    EXPECT_EQ(FlagOf(Parse(PostPicture(b, alice, png))), "1");
    EXPECT_EQ(PostPicture(b, alice, png).httpStatus, 429);  // the second is still in the window
    clock.Advance(std::chrono::seconds(60));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(FlagOf(Parse(PostPicture(b, alice, png))), "1");
    EXPECT_EQ(b.storage.Posts(std::nullopt).size(), 22u);
}

TEST(UploadLimit, RefusedPicturesDoNotCountAndZeroMeansNoLimit) {
    ManualClock clock;
    Backend b(LimitedSettings(clock, 2));
    const std::string user = b.NewUser();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PostPicture(b, user, "not a picture").httpStatus, 415);
    const std::string png = testing::MakePng(8, 8);
    EXPECT_EQ(FlagOf(Parse(PostPicture(b, user, png))), "1");
    EXPECT_EQ(FlagOf(Parse(PostPicture(b, user, png))), "1");
    EXPECT_EQ(PostPicture(b, user, png).httpStatus, 429);
    EXPECT_EQ(PostPicture(b, user, "not a picture").httpStatus, 429);  // refused before the check

    ManualClock other;
    Backend unlimited(LimitedSettings(other, 0));
    const std::string poster = unlimited.NewUser();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(FlagOf(Parse(PostPicture(unlimited, poster, png))), "1") << i;
}

TEST(UploadLimit, HoldsAcrossThreadsPostingAtOnce) {
    ManualClock clock;
    Backend b(LimitedSettings(clock, 10));
    const std::string user = b.NewUser();
    const std::string png = testing::MakePng(8, 8);
    std::atomic<int> accepted{0};
    std::atomic<int> limited{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                const Answer answer = PostPicture(b, user, png);
                if (answer.httpStatus == 200) ++accepted;
                if (answer.httpStatus == 429) ++limited;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(limited, 30);
    EXPECT_EQ(b.storage.Posts(std::nullopt).size(), 10u);
}

TEST(UploadLimit, ALimiterForgetsUsersOnceTheirWindowHasPassed) {
    ManualClock clock;
    UploadLimiter limiter(1, clock.Reader());
    for (UserKey user = 1; user <= 1000; ++user) {
        auto slot = limiter.Take(user);
        ASSERT_TRUE(std::holds_alternative<UploadLimiter::Slot>(slot));
        std::get<UploadLimiter::Slot>(slot).Keep();
    }
    EXPECT_TRUE(std::holds_alternative<UploadLimiter::Refusal>(limiter.Take(1)));
    clock.Advance(std::chrono::seconds(61));
    // A slot given back (the upload failed) is free again at once.
    {
        auto slot = limiter.Take(1);
        ASSERT_TRUE(std::holds_alternative<UploadLimiter::Slot>(slot));
    }
    EXPECT_TRUE(std::holds_alternative<UploadLimiter::Slot>(limiter.Take(1)));
    EXPECT_EQ(limiter.TrackedUsers(), 1u);
}

// The command line sets the limit; a coupon code longer than any request may carry is refused
// when it is added, since no player could ever redeem it.
TEST(UploadLimit, CommandLineSetsTheLimitAndRefusesUnusableCouponCodes) {
    auto parse = [](std::vector<std::string> args, std::string& err) {
        args.insert(args.begin(), "tullo-server");
        args.insert(args.end(), {"--data-dir", "/tmp/unused"});
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        std::ostringstream out;
        std::ostringstream errors;
        CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, errors,
                                            [](const char*) { return std::optional<std::string>(); });
        err = errors.str();
        return line;
    };
    std::string err;
    EXPECT_EQ(parse({}, err).settings.maxPostsPerMinute, 10u);
    EXPECT_EQ(parse({"--max-posts-per-minute", "0"}, err).settings.maxPostsPerMinute, 0u);
    EXPECT_EQ(parse({"--max-posts-per-minute", "3"}, err).settings.maxPostsPerMinute, 3u);
    EXPECT_NE(parse({"--max-posts-per-minute", "-1"}, err).exitStatus.value_or(0), 0);

    EXPECT_FALSE(parse({"coupon", "add", std::string(kMaxCouponCodeBytes, 'C'), "10"}, err).exitStatus);
    const CommandLine tooLong =
        parse({"coupon", "add", std::string(kMaxCouponCodeBytes + 1, 'C'), "10"}, err);
    EXPECT_EQ(tooLong.exitStatus, 2);
    EXPECT_NE(err.find("longer than 256 bytes"), std::string::npos) << err;
}

}  // namespace
}  // namespace server
