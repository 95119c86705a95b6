// Three tullo-server processes on one PostgreSQL database and one shared picture folder
// serve the same players: the test sends its k-th request to instance k mod 3, so every
// user's requests are spread over all three, while 8 clients like and unlike at once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <thread>

#include "tests/server/child_process.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::FlagOf;
using testing::Parse;
using testing::ValueText;

constexpr int kInstances = 3;

// The instances' ports and the one request counter that all clients share.
struct Instances {
    std::array<int, kInstances> ports{};
    std::atomic<int> next{0};
};

// One client's connections to every instance; the k-th request of all clients together
// goes to instance k mod 3.
class RoundRobinClient {
  public:
    explicit RoundRobinClient(Instances& instances) : instances_(instances) {
        for (int i = 0; i < kInstances; ++i) {
            clients_[i] = std::make_unique<httplib::Client>("127.0.0.1", instances.ports[i]);
        }
    }

    template <typename Body>
    httplib::Result Post(const std::string& endpoint, const Body& body) {
        const auto k = static_cast<std::size_t>(instances_.next.fetch_add(1));
        return clients_[k % kInstances]->Post(std::string(kApiPath) + endpoint, body);
    }

    httplib::Result Get(const std::string& endpoint) {
        const auto k = static_cast<std::size_t>(instances_.next.fetch_add(1));
        return clients_[k % kInstances]->Get(std::string(kApiPath) + endpoint);
    }

  private:
    Instances& instances_;
    std::array<std::unique_ptr<httplib::Client>, kInstances> clients_;
};

TEST(ServerInstances, ThreeServersOnOneDatabaseKeepExactLikeCountsAndServeEveryPicture) {
    if (testing::PostgresCluster::Skipped()) GTEST_SKIP() << "TULLO_SKIP_POSTGRES=1: PostgreSQL not tested";
    const testing::TestDatabase db(testing::StorageKind::Postgres);
    const testing::TempDir dir;
    const std::string media = (dir.Path() / "shared-media").string();

    std::vector<std::unique_ptr<testing::Child>> servers;
    for (int i = 0; i < kInstances; ++i) {
        servers.push_back(std::make_unique<testing::Child>(
            std::vector<std::string>{TULLO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir",
                                     (dir.Path() / ("instance" + std::to_string(i))).string(), "--media-dir",
                                     media, "--db", db.Url(), "--threads", "2"}));
    }
    Instances instances;
    for (int i = 0; i < kInstances; ++i) instances.ports[i] = testing::WaitForListening(*servers[i]);
    RoundRobinClient setup(instances);

    constexpr int kClients = 8;
    std::vector<std::string> users;
    for (int i = 0; i < kClients; ++i) {
        const auto answer = setup.Get("generateId");
        ASSERT_TRUE(answer);
        users.push_back(Parse(answer->body)["result"]["user_id"].get<std::string>());
    }
    // One picture posted through each instance.
    std::vector<std::string> pictures;
    std::vector<std::string> postIds;
    for (int i = 0; i < kInstances; ++i) {
        pictures.push_back(testing::MakePng(16 + i, 16));
        const httplib::MultipartFormDataItems items = {
            {"user_id", users[i], "", ""}, {"post_image", pictures.back(), "screenShot.png", "image/png"}};
        const auto answer = setup.Post("addWallPost", items);
        ASSERT_TRUE(answer);
        const Json json = Parse(answer->body);
        ASSERT_EQ(FlagOf(json), "1") << answer->body;
        postIds.push_back(ValueText(json["result"]["wall_post_id"]));
    }

    // Every client toggles its like on every post, repeats likes, and ends liking post p
    // exactly when (client + p) is even.
    constexpr int kRounds = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            RoundRobinClient connections(instances);
            auto send = [&](std::size_t post, const char* value) {
                const auto answer =
                    connections.Post("wallPostlikeDislike", httplib::Params{{"user_id", users[c]},
                                                                            {"wall_post_id", postIds[post]},
                                                                            {"like_dislike", value}});
                if (!answer || FlagOf(Parse(answer->body)) != "1") ++failures;
            };
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t p = 0; p < postIds.size(); ++p) {
                    send(p, "1");
                    send(p, "1");
                    send(p, "0");
                }
            }
            for (std::size_t p = 0; p < postIds.size(); ++p) {
                if ((c + p) % 2 == 0) send(p, "1");
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(failures, 0);

    // Every instance gives every user the same wall: exact counts and the user's own likes,
    // and serves every picture byte for byte.
    for (int i = 0; i < kInstances; ++i) {
        SCOPED_TRACE("instance " + std::to_string(i));
        httplib::Client client("127.0.0.1", instances.ports[i]);
        for (int c = 0; c < kClients; ++c) {
            const auto answer = client.Post("/tullo/api/getWallPost", httplib::Params{{"user_id", users[c]}});
            ASSERT_TRUE(answer);
            const Json wall = Parse(answer->body)["result"];
            ASSERT_EQ(wall.size(), postIds.size());
            for (const Json& post : wall) {
                const auto p = static_cast<std::size_t>(
                    std::find(postIds.begin(), postIds.end(), ValueText(post["wall_post_id"])) -
                    postIds.begin());
                ASSERT_LT(p, postIds.size());
                // Clients c with (c + p) even: half of the 8.
                EXPECT_EQ(ValueText(post["count_like"]), std::to_string(kClients / 2));
                EXPECT_EQ(ValueText(post["post_like"]), (c + p) % 2 == 0 ? "1" : "0");
                const std::string url = ValueText(post["post_image"]);
                const auto path = url.substr(url.find(kMediaPath));
                const auto picture = client.Get(path);
                ASSERT_TRUE(picture);
                EXPECT_EQ(picture->status, 200) << path;
                EXPECT_TRUE(picture->body == pictures[p]) << path;
            }
        }
    }
    for (auto& server : servers) EXPECT_EQ(server->Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace server
