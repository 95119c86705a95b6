// The tullo-server program as a script starts it: port 0, one "listening on" line on
// stdout, a clean stop on SIGTERM; and an admin command on the same data.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/server/child_process.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::Child;

TEST(ServerProcess, StartsOnAFreePortSaysWhereAndStopsCleanlyOnSigterm) {
    testing::TempDir dir;
    const std::string dataDir = (dir.Path() / "data").string();
    Child server({TULLO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir", dataDir, "--seed-demo",
                  "--threads", "2"});
    ASSERT_TRUE(server.Started());
    const auto line = server.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(line.has_value()) << "no 'listening on' line";
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_TRUE(line->starts_with(prefix)) << *line;
    const std::string portText = line->substr(prefix.size());
    ASSERT_FALSE(portText.empty()) << *line;
    ASSERT_EQ(portText.find_first_not_of("0123456789"), std::string::npos) << *line;
    const int port = std::stoi(portText);
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto id = client.Get("/tullo/api/generateId");
    ASSERT_TRUE(id);
    const std::string user = testing::Parse(id->body)["result"]["user_id"].get<std::string>();
    auto coupon = client.Post("/tullo/api/couponValidate", "user_id=" + user + "&coupon_code=TULLO10",
                              "application/x-www-form-urlencoded");
    EXPECT_EQ(testing::FlagOf(testing::Parse(coupon->body)), "1");  // --seed-demo

    // An admin command on the same data while the server runs, after the server has built
    // and kept its catalogue answer: the kept answer gives way to the changed catalogue
    // (within the server's check interval, a fraction of a second).
    auto price4 = [&] {
        auto clothes = client.Get("/tullo/api/getClothes");
        return clothes ? testing::ValueText(testing::Parse(clothes->body)["result"][4]["price"]) : "";
    };
    const std::string before = price4();
    ASSERT_NE(before, "4321");
    Child admin({TULLO_SERVER_BINARY, "item", "set", "4", "--price", "4321", "--data-dir", dataDir});
    EXPECT_EQ(admin.ReadLine(std::chrono::seconds(30)), "slot 4: price 4321, status 1");
    EXPECT_EQ(admin.Wait(), 0);
    std::string seen = price4();
    for (int i = 0; i < 200 && seen != "4321"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        seen = price4();
    }
    EXPECT_EQ(seen, "4321");

    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "data" / "tullo.sqlite3"));
}

TEST(ServerProcess, APortInUseIsAClearErrorNotAHang) {
    testing::TempDir dir;
    // A plain listening socket (cpp-httplib's would share the port through SO_REUSEPORT).
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    Child server({TULLO_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(port), "--data-dir",
                  (dir.Path() / "data").string()});
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(server.Wait(), 1);
    ::close(holder);
}

// A mistyped --data-dir must not quietly become a new, empty database; --create is the way
// to make one on purpose. Usage errors exit 2 whichever part of the command line is wrong.
TEST(ServerProcess, AdminCommandsRefuseAFolderWithoutADatabaseAndUsageErrorsExitTwo) {
    testing::TempDir dir;
    const std::string typo = (dir.Path() / "tullo-sever").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"coupon", "list", "--data-dir", typo}, 2},
        {{"--db", "mysql://x", "coupon", "list", "--data-dir", typo}, 2},
        {{"--db", "mysql://x", "--data-dir", typo}, 2},
        {{"--no-such-option"}, 2},
        {{"post", "remove", "abc", "--data-dir", typo}, 2},
        {{"--threads", "0"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{TULLO_SERVER_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child run(args);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), c.status) << args[1];
    }
    EXPECT_FALSE(std::filesystem::exists(typo)) << "a refused command made the folder";

    Child create({TULLO_SERVER_BINARY, "coupon", "add", "SPRING", "20", "--data-dir", typo, "--create"});
    EXPECT_EQ(create.Wait(), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(typo) / "tullo.sqlite3"));
    Child list({TULLO_SERVER_BINARY, "coupon", "list", "--data-dir", typo});
    EXPECT_EQ(list.ReadLine(std::chrono::seconds(30)), "SPRING\t20\tactive");
    EXPECT_EQ(list.Wait(), 0);
}

}  // namespace
}  // namespace server
