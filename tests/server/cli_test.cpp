// The command line: server settings, admin subcommands and their errors.
#include <gtest/gtest.h>

#include <sstream>

#include "server/cli.h"

namespace server {
namespace {

struct Parsed {
    CommandLine commandLine;
    std::string out;
    std::string err;
};

// Runs the parser on the given arguments and keeps both output streams as text, so that help and
// version output can be told apart from error messages. The pointers in argv refer to strings
// owned by args, which must not change until parsing is done.
Parsed ParseArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "tullo-server");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    // Only HOME is set and other variables look unset, so the default directories are predictable
    // and nothing from the real environment gets in.
    auto environment = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "HOME") return std::string("/home/t");
        return std::nullopt;
    };
    CommandLine commandLine =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, environment);
    return {std::move(commandLine), out.str(), err.str()};
}

TEST(CommandLine, DefaultsAreSafeAndLocal) {
    const Parsed p = ParseArgs({});
    // The settings mean something only when the parser did not ask to stop, so the test ends here
    // otherwise and prints the parser's message.
    ASSERT_FALSE(p.commandLine.exitStatus.has_value()) << p.err;
    const ServerSettings& s = p.commandLine.settings;
    EXPECT_EQ(s.listen.host, "127.0.0.1");
    EXPECT_EQ(s.listen.port, 8080);
    // Without --data-dir the directory is built from HOME, here /home/t, and the media directory
    // is placed below it.
    EXPECT_EQ(s.dataDir, "/home/t/.local/share/tullo-server");
    EXPECT_EQ(s.mediaDir, "/home/t/.local/share/tullo-server/media");
    // 10 << 20 is 10,485,760 bytes. That leaves 485,760 bytes in a request body beyond the largest
    // upload of 10,000,000, which is why the body limit must stay the larger of the two.
    EXPECT_EQ(s.maxBodyBytes, 10u << 20);
    EXPECT_EQ(s.maxUploadBytes, 10'000'000u);
    EXPECT_GT(s.maxBodyBytes, s.maxUploadBytes);
    EXPECT_EQ(s.maxBodyInMemoryBytes, 64u << 10);
    EXPECT_EQ(s.requestTimeout, std::chrono::seconds(30));
    EXPECT_GE(s.threads, 1u);
    EXPECT_FALSE(s.seedDemo);
    EXPECT_FALSE(p.commandLine.admin.has_value());
}

TEST(CommandLine, EverySettingIsTaken) {
    const Parsed p = ParseArgs({"--listen", "[::1]:0", "--data-dir", "/d", "--public-url",
                                "https://t.example/", "--db", "postgresql://u@h/db", "--media-dir", "/shared/media",
                                "--max-body-bytes", "2048", "--max-body-in-memory-bytes", "4096",
                                "--max-upload-bytes", "1000", "--request-timeout-ms", "1500",
                                "--max-connections", "7", "--threads", "3", "--seed-demo"});
    ASSERT_FALSE(p.commandLine.exitStatus.has_value()) << p.err;
    const ServerSettings& s = p.commandLine.settings;
    // The square brackets keep the colons of the IPv6 address apart from the one before the port.
    // Port 0 is accepted and kept as it is; for a socket it means that the system picks a free
    // port.
    EXPECT_TRUE(s.listen.ipv6);
    EXPECT_EQ(s.listen.port, 0);
    EXPECT_EQ(s.dataDir, "/d");
    // The trailing slash given on the command line is removed.
    EXPECT_EQ(s.publicUrl, "https://t.example");
    EXPECT_EQ(s.dbUrl, "postgresql://u@h/db");
    EXPECT_EQ(s.mediaDir, "/shared/media");
    EXPECT_EQ(s.maxBodyBytes, 2048u);
    // The limit in memory may be larger than the whole body limit, 4096 against 2048 here; the
    // parser does not refuse the combination.
    EXPECT_EQ(s.maxBodyInMemoryBytes, 4096u);
    EXPECT_EQ(s.maxUploadBytes, 1000u);
    EXPECT_EQ(s.requestTimeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(s.maxConnections, 7u);
    EXPECT_EQ(s.threads, 3u);
    EXPECT_TRUE(s.seedDemo);
}

TEST(CommandLine, AdminSubcommandsBecomeCommands) {
    {
        const Parsed p = ParseArgs({"coupon", "add", "SAVE 15", "12.5", "--data-dir", "/d"});
        ASSERT_FALSE(p.commandLine.exitStatus.has_value()) << p.err;
        // std::get throws when the variant holds another command, so this line also checks which
        // subcommand was recognised. The reference points into p, which is why the result is kept
        // in a named variable.
        const auto& c = std::get<admin::CouponAdd>(*p.commandLine.admin);
        EXPECT_EQ(c.code, "SAVE 15");
        EXPECT_EQ(c.percent, 12.5);
        EXPECT_EQ(p.commandLine.settings.dataDir, "/d");  // storage options may follow the subcommand
    }
    {
        const Parsed p = ParseArgs({"item", "set", "34", "--price", "99"});
        const auto& c = std::get<admin::ItemSet>(*p.commandLine.admin);
        // 34 is the highest slot; 35 is among the refused command lines below.
        EXPECT_EQ(c.slot, 34);
        EXPECT_EQ(c.price, 99);
        EXPECT_FALSE(c.status.has_value());
    }
    {
        const Parsed p = ParseArgs({"item", "set", "0", "--status", "0"});
        const auto& c = std::get<admin::ItemSet>(*p.commandLine.admin);
        // An option that was not given stays empty instead of becoming 0. The difference matters
        // because 0 is a real status, as the next line shows.
        EXPECT_FALSE(c.price.has_value());
        EXPECT_EQ(c.status, 0);
    }
    // These checks read from a temporary result, which lives until the end of the full expression,
    // so no reference to it may be kept beyond that.
    EXPECT_EQ(std::get<admin::PostRemove>(*ParseArgs({"post", "remove", "12"}).commandLine.admin).id, 12);
    EXPECT_EQ(std::get<admin::CouponDisable>(*ParseArgs({"coupon", "disable", "X"}).commandLine.admin).code,
              "X");
    EXPECT_TRUE(std::holds_alternative<admin::CouponList>(*ParseArgs({"coupon", "list"}).commandLine.admin));
    EXPECT_TRUE(std::holds_alternative<admin::ItemList>(*ParseArgs({"item", "list"}).commandLine.admin));
    EXPECT_TRUE(std::holds_alternative<admin::PostList>(*ParseArgs({"post", "list"}).commandLine.admin));
    EXPECT_TRUE(
        std::holds_alternative<admin::PurchaseList>(*ParseArgs({"purchase", "list"}).commandLine.admin));
}

TEST(CommandLine, BadCommandLinesStopWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Several cases sit just outside a range: slot 35, status 2, post id 0 and zero threads. An
    // empty coupon code is an argument that is present but refused, while "coupon add X" lacks the
    // percentage altogether. "item set 3" is refused because it names nothing to change.
    const std::vector<Case> cases = {
        {{"--listen", "8080"}, "expected HOST:PORT"},
        {{"--public-url", "tullo.example.org"}, "--public-url"},
        {{"--max-body-bytes", "10"}, "max-body-bytes"},
        {{"--max-body-in-memory-bytes", "10"}, "max-body-in-memory-bytes"},
        {{"--threads", "0"}, "threads"},
        {{"--no-such-option"}, "no-such-option"},
        {{"coupon"}, "subcommand"},
        {{"coupon", "add", "X", "150"}, "PERCENT"},
        {{"coupon", "add", "", "10"}, "must not be empty"},
        {{"item", "set", "35", "--price", "1"}, "SLOT"},
        {{"item", "set", "3"}, "--price P, --status 0|1 or both"},
        {{"item", "set", "3", "--status", "2"}, "status"},
        {{"post", "remove", "0"}, "expected a post id"},
        {{"post", "remove", "abc"}, "expected a post id, a whole number from 1 (see post list), not \"abc\""},
        {{"coupon", "add", "X"}, "PERCENT"},
        {{"bogus-command"}, "bogus-command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        const Parsed p = ParseArgs(c.args);
        ASSERT_TRUE(p.commandLine.exitStatus.has_value());
        EXPECT_EQ(*p.commandLine.exitStatus, 2);  // every usage error, whatever the parser's own code
        // The fragment only has to occur somewhere in the error text, so the wording around it may
        // change without breaking the test.
        EXPECT_NE(p.err.find(c.mentions), std::string::npos) << p.err;
    }
}

// The service passes its defaults first and TULLO_SERVER_OPTS after them.
TEST(CommandLine, ARepeatedOptionTakesItsLastValue) {
    const Parsed p = ParseArgs({"--listen", "127.0.0.1:8080", "--data-dir", "/var/lib/tullo-server", "--listen",
                                "0.0.0.0:9000", "--threads", "2", "--threads", "5", "--data-dir", "/srv/tullo"});
    ASSERT_FALSE(p.commandLine.exitStatus.has_value()) << p.err;
    // Host and port both come from the last --listen; nothing of the earlier value is left over.
    EXPECT_EQ(p.commandLine.settings.listen.host, "0.0.0.0");
    EXPECT_EQ(p.commandLine.settings.listen.port, 9000);
    EXPECT_EQ(p.commandLine.settings.threads, 5u);
    EXPECT_EQ(p.commandLine.settings.dataDir, "/srv/tullo");
}

TEST(CommandLine, CreateIsAskedForExplicitly) {
    EXPECT_FALSE(ParseArgs({"coupon", "list"}).commandLine.createDatabase);
    EXPECT_TRUE(ParseArgs({"coupon", "list", "--create"}).commandLine.createDatabase);
    // The flag is understood before the subcommand as well as after it.
    EXPECT_TRUE(ParseArgs({"--create", "coupon", "list"}).commandLine.createDatabase);
}

TEST(CommandLine, HelpAndVersionPrintAndStopCleanly) {
    const Parsed version = ParseArgs({"--version"});
    // The status is optional: empty means carry on, 0 means stop with success and 2 is a usage
    // error. An empty optional does not equal 0, so this also fails if the parser did not ask to
    // stop.
    EXPECT_EQ(version.commandLine.exitStatus, 0);
    EXPECT_NE(version.out.find("tullo-server "), std::string::npos);
    const Parsed help = ParseArgs({"--help"});
    EXPECT_EQ(help.commandLine.exitStatus, 0);
    // The help for the main command must name the subcommands as well as the server options. Each
    // is looked for separately, so a failure names the missing one.
    for (const char* option :
         {"--listen", "--data-dir", "--public-url", "--db", "--media-dir", "--max-body-bytes", "--max-upload-bytes",
          "--request-timeout-ms", "--max-connections", "--threads", "coupon", "item", "post"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace server
