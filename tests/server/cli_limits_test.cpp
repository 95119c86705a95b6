// The command line's limits per client and time limits: defaults, values taken, bad values.
#include <gtest/gtest.h>

#include <sstream>

#include "server/cli.h"

namespace server {
namespace {

struct Parsed {
    CommandLine commandLine;
    std::string err;
};

// Runs the parser inside the test process, with the program name put in front as argv[0]. The name
// is inserted before the pointers are collected, because growing args afterwards could move the
// strings they point to.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tullo-server");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    // Answers the same path for whichever variable is asked, so the result does not depend on the
    // environment the tests run in.
    const auto environment = [](const char*) -> std::optional<std::string> { return std::string("/home/t"); };
    CommandLine commandLine = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, environment);
    return {std::move(commandLine), err.str()};
}

TEST(CommandLineLimits, DefaultsLimitEveryClientAndValuesAreTaken) {
    const ServerSettings defaults = Parse({}).commandLine.settings;
    EXPECT_EQ(defaults.headerTimeout, std::chrono::seconds(5));
    EXPECT_EQ(defaults.maxConnectionsPerAddress, 256u);
    EXPECT_EQ(defaults.maxNewIdsPerMinute, 30u);
    EXPECT_EQ(defaults.maxPostsPerMinutePerAddress, 30u);
    EXPECT_EQ(defaults.maxCouponChecksPerMinute, 10u);
    EXPECT_EQ(defaults.maxCouponChecksPerMinutePerAddress, 60u);
    EXPECT_EQ(defaults.wallPosts, 500u);
    EXPECT_TRUE(defaults.trustedProxies.empty());
    EXPECT_EQ(defaults.walLimitMib, 64);

    // Each value differs from its default, so an option that is ignored shows up. The four limits
    // per minute get 5, 6, 7 and 8, so two similarly named options that were swapped would be
    // noticed too.
    const Parsed p = Parse({"--header-timeout-ms", "900", "--max-connections-per-address", "0",
                            "--max-new-ids-per-minute", "5", "--max-posts-per-minute-per-address", "6",
                            "--max-coupon-checks-per-minute", "7", "--max-coupon-checks-per-minute-per-address", "8",
                            "--wall-posts", "50", "--trusted-proxies", "127.0.0.1,10.0.0.0/8",
                            "--wal-limit-mib", "1024"});
    ASSERT_FALSE(p.commandLine.exitStatus.has_value()) << p.err;
    const ServerSettings& s = p.commandLine.settings;
    EXPECT_EQ(s.headerTimeout, std::chrono::milliseconds(900));
    // Zero is an accepted value for this limit, unlike --wall-posts, where the test below expects
    // it to be refused.
    EXPECT_EQ(s.maxConnectionsPerAddress, 0u);
    EXPECT_EQ(s.maxNewIdsPerMinute, 5u);
    EXPECT_EQ(s.maxPostsPerMinutePerAddress, 6u);
    EXPECT_EQ(s.maxCouponChecksPerMinute, 7u);
    EXPECT_EQ(s.maxCouponChecksPerMinutePerAddress, 8u);
    EXPECT_EQ(s.wallPosts, 50u);
    EXPECT_EQ(s.trustedProxies, "127.0.0.1,10.0.0.0/8");
    EXPECT_EQ(s.walLimitMib, 1024);
}

TEST(CommandLineLimits, BadValuesAreRefusedNamingTheOption) {
    // The cases cover a host name where addresses are expected, a time that is too short, zero
    // where at least one is needed, and a negative count that must not wrap round to a huge
    // unsigned number.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--trusted-proxies", "proxy.example.org"},
             {"--header-timeout-ms", "10"},
             {"--wall-posts", "0"},
             {"--max-new-ids-per-minute", "-1"},
             {"--wal-limit-mib", "0"}}) {
        SCOPED_TRACE(args[0]);
        const Parsed p = Parse(args);
        ASSERT_TRUE(p.commandLine.exitStatus.has_value());
        EXPECT_NE(*p.commandLine.exitStatus, 0);
        // Dropping the two dashes, so that "--wall-posts" is looked for as "wall-posts", accepts a
        // message that writes the option with or without them.
        EXPECT_NE(p.err.find(args[0].substr(2)), std::string::npos) << p.err;
    }
}

}  // namespace
}  // namespace server
