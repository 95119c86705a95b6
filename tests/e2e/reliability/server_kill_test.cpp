// The server killed with SIGKILL at random moments while clients post pictures, like posts and
// buy items, then started again on the same data folder, several times over. Every request
// whose success answer reached its client must be in the database afterwards (no acknowledged
// write lost), and each post's like count lies between the likes acknowledged and the likes
// sent for it. The server's own admin listings are the witnesses.
//
// TULLO_SERVER_KILLS (default 6) sets the number of kills.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/media/picture.h"
#include "engine/media/png_encode.h"
#include "tests/harness/child_process.h"
#include "tests/harness/run_process.h"
#include "tests/harness/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::test::ChildProcess;
using engine::test::ProcessResult;
using engine::test::RunProcess;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<std::string>> Rows(const std::string& listing) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
        rows.push_back(columns);
    }
    return rows;
}

// The success answer's "result", or nullopt for any failure (refused, cut, non-200, status 0).
std::optional<Json> Result(const httplib::Result& r) {
    if (!r || r->status != 200) return std::nullopt;
    const Json body = Json::parse(r->body, nullptr, false);
    if (!body.is_object() || body.value("status", 0) != 1 || !body.contains("result")) return std::nullopt;
    return body["result"];
}

// What clients were told succeeded, and what they sent.
struct Ledger {
    std::mutex mutex;
    std::vector<std::string> users;
    std::set<long long> posts, purchases;
    std::map<long long, std::set<std::string>> likesAcked, likesSent;  // post -> user ids
};

void Client(const std::string& url, Ledger& ledger, const std::string& png, unsigned seed, const std::atomic<bool>& stop) {
    httplib::Client http(url);
    http.set_connection_timeout(1s);
    http.set_read_timeout(2s);
    std::mt19937 random(seed);
    std::string user;
    if (auto id = Result(http.Get("/tullo/api/generateId"))) {
        user = (*id)["user_id"].get<std::string>();
        std::lock_guard lock(ledger.mutex);
        ledger.users.push_back(user);
    } else {
        return;
    }
    while (!stop) {
        const int op = static_cast<int>(random() % 3);
        if (op == 0) {
            httplib::MultipartFormDataItems items = {{"user_id", user, "", ""}, {"post_image", png, "tullo.png", "image/png"}};
            if (auto r = Result(http.Post("/tullo/api/addWallPost", items))) {
                std::lock_guard lock(ledger.mutex);
                ledger.posts.insert((*r)["wall_post_id"].get<long long>());
            }
        } else if (op == 1) {
            long long post = 0;
            {
                std::lock_guard lock(ledger.mutex);
                if (ledger.posts.empty()) continue;
                auto it = ledger.posts.begin();
                std::advance(it, static_cast<long>(random() % ledger.posts.size()));
                post = *it;
                ledger.likesSent[post].insert(user);
            }
            const httplib::Params form = {{"user_id", user}, {"wall_post_id", std::to_string(post)}, {"like_dislike", "1"}};
            if (Result(http.Post("/tullo/api/wallPostlikeDislike", form))) {
                std::lock_guard lock(ledger.mutex);
                ledger.likesAcked[post].insert(user);
            }
        } else {
            const httplib::Params form = {{"user_id", user}, {"cloth_id", std::to_string(random() % 35)}, {"coupon_code", ""}};
            if (auto r = Result(http.Post("/tullo/api/productPurchase", form))) {
                std::lock_guard lock(ledger.mutex);
                ledger.purchases.insert((*r)["purchase_id"].get<long long>());
            }
        }
    }
}

class ServerKill : public ::testing::Test {
protected:
    ProcessResult Admin(std::vector<std::string> args) {
        args.insert(args.begin(), TULLO_SERVER_EXE);
        args.insert(args.end(), {"--data-dir", (dir_ / "server").string()});
        return RunProcess(args);
    }
    // Starts the server on the data folder; the address it listens on, or "" with a failure.
    std::string Start(std::unique_ptr<ChildProcess>& server) {
        server = std::make_unique<ChildProcess>(
            // No per-user post limit: the clients post as fast as they can, and every
            // acknowledged post must survive the kill.
            std::vector<std::string>{TULLO_SERVER_EXE, "--listen", "127.0.0.1:0", "--data-dir", (dir_ / "server").string(),
                                     "--max-posts-per-minute", "0"},
            std::nullopt, dir_ / "server.log");
        const std::optional<std::string> line = server->ReadLine(15s);
        if (!line || line->rfind("listening on ", 0) != 0) {
            ADD_FAILURE() << "tullo-server did not start: " << line.value_or("(no line)") << "\n" << ReadAll(dir_ / "server.log");
            return "";
        }
        return line->substr(std::string("listening on ").size());
    }

    const engine::test::TempFolder temp_;
    const fs::path dir_ = temp_.Path();
};

TEST_F(ServerKill, NoAcknowledgedWriteIsLost) {
    const char* env = std::getenv("TULLO_SERVER_KILLS");
    const int kills = env && *env ? std::atoi(env) : 6;
    const std::vector<std::uint8_t> pngBytes = engine::EncodePng(engine::Picture(8, 8, engine::Pixel{200, 40, 40, 255}));
    const std::string png(pngBytes.begin(), pngBytes.end());
    Ledger ledger;
    std::mt19937 random(7);
    std::unique_ptr<ChildProcess> server;
    for (int round = 0; round < kills; ++round) {
        const std::string url = Start(server);
        ASSERT_FALSE(url.empty()) << "after kill " << round;
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (unsigned c = 0; c < 4; ++c) clients.emplace_back(Client, url, std::ref(ledger), std::cref(png), random(), std::cref(stop));
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 350));
        server->Signal(SIGKILL);
        ASSERT_TRUE(server->Wait(10s));
        stop = true;
        for (auto& t : clients) t.join();
    }
    // A last clean start shows the killed database still opens; then a clean stop.
    ASSERT_FALSE(Start(server).empty());
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(10s), std::optional<int>(0)) << ReadAll(dir_ / "server.log");
    server.reset();

    ProcessResult postList = Admin({"post", "list"});
    ASSERT_EQ(postList.status, 0) << postList.err;
    std::map<long long, long long> likes;  // post -> like count
    for (const auto& row : Rows(postList.out))
        if (row.size() >= 3) likes[std::stoll(row[0])] = std::stoll(row[2]);
    ProcessResult purchaseList = Admin({"purchase", "list"});
    ASSERT_EQ(purchaseList.status, 0) << purchaseList.err;
    std::set<long long> purchases;
    for (const auto& row : Rows(purchaseList.out))
        if (!row.empty()) purchases.insert(std::stoll(row[0]));

    int lost = 0;
    for (long long post : ledger.posts) {
        if (!likes.count(post)) {
            ++lost;
            ADD_FAILURE() << "acknowledged post " << post << " is missing";
            continue;
        }
        const std::size_t acked = ledger.likesAcked[post].size(), sent = ledger.likesSent[post].size();
        EXPECT_GE(static_cast<std::size_t>(likes[post]), acked) << "post " << post << " lost acknowledged likes";
        EXPECT_LE(static_cast<std::size_t>(likes[post]), sent) << "post " << post << " has likes nobody sent";
    }
    for (long long purchase : ledger.purchases) {
        if (!purchases.count(purchase)) {
            ++lost;
            ADD_FAILURE() << "acknowledged purchase " << purchase << " is missing";
        }
    }
    std::size_t likesAcked = 0;
    for (const auto& [post, users] : ledger.likesAcked) likesAcked += users.size();
    std::cout << "[ reliability ] " << kills << " server kills; acknowledged: " << ledger.users.size() << " users, "
              << ledger.posts.size() << " posts, " << likesAcked << " likes, " << ledger.purchases.size() << " purchases; "
              << lost << " lost\n";
    EXPECT_GT(ledger.posts.size(), 0u) << "no post was acknowledged: the test exercised nothing";
    EXPECT_GT(ledger.purchases.size(), 0u);
    EXPECT_EQ(lost, 0);
}

// A stop signal that arrives while the server is still starting its threads must still stop
// it cleanly (status 0), never end it outright: the signal is taken by the main thread only.
TEST_F(ServerKill, SigtermRightAfterStartStopsCleanly) {
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<ChildProcess> server;
        ASSERT_FALSE(Start(server).empty());
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(10s), std::optional<int>(0)) << "start " << i << "\n" << ReadAll(dir_ / "server.log");
    }
}

}  // namespace
