// The game against the real reference server, as a user plays it: a first run obtains a user
// id, a cap is bought with a coupon through the purchase panel, a capture is posted to the
// wall and liked there; the server's own admin commands then show what it recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/store/prefs.h"
#include "tests/harness/child_process.h"
#include "tests/harness/run_process.h"
#include "tests/harness/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::test::ChildProcess;
using engine::test::ProcessResult;
using engine::test::RunProcess;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// Cap 2 is catalogue slot 7; at 150 coins TULLO10 (10 %) takes 15 off: 135 to pay, 165 left.
const char* kScript = R"(# First run: the sync obtains a user id.
until-idle 10
expect pref firsttime 1
drag @Tullo.scrollElements[0] Builder#leftleg
drag @Tullo.scrollElements[1] Builder#rightleg
drag @Tullo.scrollElements[2] Builder#rainbow
drag @Tullo.scrollElements[3] Builder#clay
drag @Tullo.scrollElements[4] Builder#vindle
drag @Tullo.scrollElements[5] Builder#hands
drag @Tullo.scrollElements[6] Builder#lefteye
drag @Tullo.scrollElements[7] Builder#righteye
drag @Tullo.scrollElements[8] Builder#lips
drag @Tullo.scrollElements[9] Builder#eyebrows
wait 5.2
expect active @Tullo.animatedTullo true
# The shop: a cap with the coupon, through the purchase panel.
click @Tullo.accessoriesBtn
until-idle 10
expect text @Tullo.capPrice[2] 150
click @Tullo.scrollCap[2]
expect active @Tullo.purchasePanel true
type @APIManager.myinput TULLO10
click /Canvas/PurchasePanel/Validate
until-idle 10
expect text @APIManager.mymessage "Coupon Applied Successfully !"
expect text @APIManager.finalPricetxt "FINAL PRICE : 135"
click /Canvas/PurchasePanel/Buy
until-idle 10
expect log "VAL = 7"
expect pref COINS 165
expect pref CAP2 1
expect pref CAPBUY2 1
# A capture posted to the wall, then the wall opened and its one post liked.
click @Tullo.postImageBtn
wait 3
until-idle 10
click @Tullo.wallPostBtn
wait 6
until-idle 10
wait 0.5
expect children @APIManager.parent 1
click @APIManager.parent/[0]/[2]
until-idle 10
expect text @APIManager.parent/[0]/[3] 1
quit
)";

// The rows of an admin listing (tab-separated, after its header line), split into columns.
std::vector<std::vector<std::string>> Rows(const std::string& listing) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        std::size_t start = 0;
        for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            columns.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        columns.push_back(line.substr(start));  // the last column, even when empty
        rows.push_back(columns);
    }
    return rows;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "game");
    }

    ProcessResult Admin(std::vector<std::string> args) {
        args.insert(args.begin(), TULLO_SERVER_EXE);
        args.insert(args.end(), {"--data-dir", (dir_ / "server").string()});
        return RunProcess(args);
    }

    const engine::test::TempFolder temp_;
    const fs::path dir_ = temp_.Path();
};

TEST_F(GameAgainstServer, FirstRunCouponPurchaseWallPostAndLikeAreRecordedByTheServer) {
    // Before the first start there is no database yet: --create makes it.
    ProcessResult price = Admin({"item", "set", "7", "--price", "150", "--status", "1", "--create"});
    ASSERT_EQ(price.status, 0) << price.err;

    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{TULLO_SERVER_EXE, "--listen", "127.0.0.1:0", "--data-dir", (dir_ / "server").string(), "--seed-demo"},
        std::nullopt, dir_ / "server.log");
    const std::optional<std::string> listening = server->ReadLine(10s);
    ASSERT_TRUE(listening && listening->rfind("listening on ", 0) == 0)
        << "tullo-server did not start: " << listening.value_or("(no line)") << "\n" << ReadAll(dir_ / "server.log");
    const std::string url = listening->substr(std::string("listening on ").size());

    // The rating prompt is drawn at random on start-up and would cover the screen; a store in
    // which the user has rated already never offers it. The other first-run markers are absent.
    {
        auto prefs = engine::Prefs::Open(dir_ / "game" / "prefs.sqlite3", {});
        prefs->SetInt("rateus", 1);
        ASSERT_TRUE(prefs->Commit());
    }
    std::ofstream(dir_ / "script.txt") << kScript;
    {
        ChildProcess game({TULLO_EXE, "--headless", "--data-dir", (dir_ / "game").string(), "--base-url", url + "/tullo/api/",
                           "--probe-url", url + "/healthz", "--seed", "4", "--script", (dir_ / "script.txt").string()},
                          dir_ / "game.out", dir_ / "game.err");
        const std::optional<int> status = game.Wait(25s);
        ASSERT_TRUE(status) << "the game was still running after 25 s\n" << ReadAll(dir_ / "game.err");
        ASSERT_EQ(*status, 0) << ReadAll(dir_ / "game.err");
    }

    server->Signal(SIGTERM);
    const std::optional<int> stopped = server->Wait(10s);
    EXPECT_EQ(stopped, std::optional<int>(0)) << ReadAll(dir_ / "server.log");
    server.reset();

    EXPECT_FALSE(engine::Prefs::Open(dir_ / "game" / "prefs.sqlite3", {})->GetString("userID").empty());

    ProcessResult purchases = Admin({"purchase", "list"});
    ASSERT_EQ(purchases.status, 0) << purchases.err;
    const auto bought = Rows(purchases.out);
    ASSERT_THAT(bought, SizeIs(1)) << purchases.out;
    // id, user, slot, bought, listed price, offered, coupon as checked, coupon as sent
    ASSERT_THAT(bought[0], SizeIs(8)) << purchases.out;
    EXPECT_EQ(bought[0][2], "7");
    EXPECT_EQ(bought[0][5], "yes");
    EXPECT_EQ(bought[0][6], "valid 10%");
    EXPECT_EQ(bought[0][7], "TULLO10");

    ProcessResult posts = Admin({"post", "list"});
    ASSERT_EQ(posts.status, 0) << posts.err;
    const auto wall = Rows(posts.out);
    ASSERT_THAT(wall, SizeIs(1)) << posts.out;
    ASSERT_THAT(wall[0], SizeIs(5)) << posts.out;  // id, owner, likes, posted, picture
    EXPECT_EQ(wall[0][1], bought[0][1]) << "the post's owner is the buyer";
    EXPECT_EQ(wall[0][2], "1");
    EXPECT_THAT(wall[0][4], ::testing::EndsWith(".png"));
}

}  // namespace
