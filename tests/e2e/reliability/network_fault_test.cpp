// The backend client against a backend that misbehaves on purpose: each fault of the table is
// served for one request of the sync chain (the id, the wall, the catalogue) or for a wall
// picture. A fault that makes the answer unreadable must end as that request's failure does
// (nothing stored, no list changed, no later request of the chain, the placeholder kept); an
// object with wrong types is read as far as it goes. Never a crash, a frozen frame loop or
// unbounded memory. Transport faults come from a raw socket server (reached through a
// redirect from the scripted backend); body faults from the scripted backend itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>

#include "tests/e2e/reliability/misbehaving_server.h"
#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
using Kind = Misbehaviour::Kind;

const std::vector<Post> kTwoPosts = {{"p1", "", "0", "3"}, {"p2", "", "1", "4"}};

long MaxRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A redirect answer (307 keeps the method and body of a POST).
ScriptedAnswer RedirectTo(const std::string& location) {
    ScriptedAnswer a;
    a.status = 307;
    a.headers = {{"Location", location}};
    a.contentType = "text/plain";
    return a;
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// A well-formed PNG head declaring width x height RGBA pixels, with a few bytes of image data.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
    const std::string ihdr = Be32(width) + Be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           Chunk("IEND", "");
}

// One fault, as served for a request.
struct Fault {
    const char* name;
    enum class Via { Misbehaving, Redirect, Body } via;
    Misbehaviour misbehaviour{};
    std::string location{};  // Via::Redirect
    std::string body{};      // Via::Body
    // The list entries a sync reads from it; -1 when it cannot be read as an answer at all,
    // which fails the request.
    int entries = -1;
    bool Readable() const { return entries >= 0; }
    bool FlagIsOne() const { return Readable() && body.rfind(R"({"status":"1")", 0) == 0; }
};

std::vector<Fault> TransportFaults() {
    return {
        {"reset in the middle of the body", Fault::Via::Misbehaving, {Kind::ResetMidBody}},
        {"50 MB body", Fault::Via::Misbehaving, {Kind::HugeBody, {}, 50u << 20}},
        {"redirect to file://", Fault::Via::Redirect, {}, "file:///etc/passwd"},
        {"redirect to ftp://", Fault::Via::Redirect, {}, "ftp://127.0.0.1/x"},
        {"redirect to gopher://", Fault::Via::Redirect, {}, "gopher://127.0.0.1/x"},
    };
}

std::string Nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// Answers that are not JSON objects, and objects whose members have the wrong types: read as
// far as they go (the lists stay parallel), never thrown or crashed on.
std::vector<Fault> BodyFaults(const std::string& listMember) {
    std::vector<Fault> faults;
    auto add = [&](const char* name, int entries, std::string body) {
        faults.push_back({name, Fault::Via::Body, {}, {}, std::move(body), entries});
    };
    auto member = [&](const std::string& value) { return R"({"status":"1","result":[{")" + listMember + R"(":)" + value + "}]}"; };
    add("deeply nested arrays", -1, Nested(200000));
    add("deeply nested objects", 0, [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
        return s + "1" + std::string(100000, '}');
    }());
    add("nested result", 1, R"({"status":"1","result":[)" + Nested(100000) + "]}");
    add("nested member", 1, member(Nested(100000)));
    add("invalid UTF-8 throughout", -1, "\xff\xfe{\"status\":\"1\",\"result\":\xc3(}");
    add("status is an array", 0, R"({"status":[1],"result":[]})");
    add("status is an object", 0, R"({"status":{"v":1},"result":[]})");
    add("status is null", 0, R"({"status":null,"result":[]})");
    add("result is a number", 0, R"({"status":"1","result":5})");
    add("result is a string", 0, R"({"status":"1","result":"[]"})");
    add("result is null", 0, R"({"status":"1","result":null})");
    add("result holds numbers", 3, R"({"status":"1","result":[1,2,3]})");
    add("result holds strings", 2, R"({"status":"1","result":["a","b"]})");
    add("result holds arrays", 2, R"({"status":"1","result":[[1],[2]]})");
    add("members are objects", 1, member(R"({"x":1})"));
    add("members are arrays", 1, member("[1,2]"));
    add("members are null", 1, member("null"));
    add("members are booleans", 1, member("true"));
    add("members are huge numbers", 1, member("1e308"));
    add("numbers out of range", -1, member("1e400"));
    add("the top is an array", -1, R"([{"status":"1"}])");
    add("truncated", -1, R"({"status":"1","result":[{")");
    return faults;
}

class NetworkFaultTest : public BackendTest {
protected:
    // Settles until the whole chain has run: a step of the chain may start its request a frame
    // after the previous one ended, when a busy machine delays the answer's handling.
    void SettleChain() {
        for (int round = 0; round < 10; ++round) {
            Settle();
            w.Frames(2);
            if (http->InFlight() == 0) return;
        }
        ADD_FAILURE() << "requests still in flight after ten rounds";
    }
    // Makes `path` of the scripted backend answer with the fault.
    void Serve(const std::string& method, const std::string& path, const Fault& f) {
        switch (f.via) {
            case Fault::Via::Misbehaving:
                bad.On(path, f.misbehaviour);
                server.Answer(method, path, RedirectTo(bad.Url(path)));
                break;
            case Fault::Via::Redirect:
                server.Answer(method, path, RedirectTo(f.location));
                break;
            case Fault::Via::Body:
                server.Answer(method, path, JsonAnswer(f.body));
                break;
        }
    }
    // A started scene with a stored id, two wall posts and three catalogue items; the probe
    // fails, so nothing reloads the lists behind the test's back.
    void LoadSynced() {
        StoreIdentity("u-1");
        ScriptSync(kTwoPosts, 3);
        LoadScene(down.Url("/probe"));
        SettleChain();
        ASSERT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
        ASSERT_EQ(api().clothID.size(), 3u);
        server.ClearRequests();
    }

    // A fault served by the misbehaving server must have reached it (through the redirect),
    // or the case proved nothing.
    void ExpectReached(const Fault& f, int connectionsBefore) {
        if (f.via == Fault::Via::Misbehaving) {
            EXPECT_GT(bad.Connections(), connectionsBefore) << "the fault was never served";
        }
    }

    MisbehavingServer bad;
    RefusingPort down;
};

TEST_F(NetworkFaultTest, AFaultyIdAnswerStoresNoIdAndGoesOnOnlyOnASuccessFlag) {
    std::vector<Fault> faults = TransportFaults();
    for (Fault& f : BodyFaults("")) faults.push_back(std::move(f));
    const long rssBefore = MaxRssKb();
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ScriptSync(kTwoPosts);
        Serve("GET", "/tullo/api/generateId", f);
        const int reached = bad.Connections();
        w.world().prefs().DeleteAll();
        server.ClearRequests();
        LoadScene(down.Url("/probe"));
        SettleChain();
        ExpectReached(f, reached);
        EXPECT_FALSE(w.world().prefs().HasKey("userID"));
        if (f.FlagIsOne()) {
            // A success flag goes on to the wall, with no id to send.
            EXPECT_THAT(Paths(server.Requests()),
                        ElementsAre("GET /tullo/api/generateId", "POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
        } else {
            EXPECT_THAT(Paths(server.Requests()), ElementsAre("GET /tullo/api/generateId"));
            EXPECT_THAT(api().wallpostID, IsEmpty());
        }
    }
    EXPECT_LT(MaxRssKb() - rssBefore, 256 * 1024) << "memory grew by more than 256 MB";
}

TEST_F(NetworkFaultTest, AFaultyWallAnswerKeepsTheWallListsAndTheCatalogueStillLoads) {
    LoadSynced();
    std::vector<Fault> faults = TransportFaults();
    for (Fault& f : BodyFaults("wall_post_id")) faults.push_back(std::move(f));
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ScriptSync(kTwoPosts, 3);
        api().Mydata();
        SettleChain();
        ASSERT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
        Serve("POST", "/tullo/api/getWallPost", f);
        const int reached = bad.Connections();
        server.ClearRequests();
        api().Mydata();
        SettleChain();
        ExpectReached(f, reached);
        // An object replaces the lists with what it holds; anything else leaves them. Either way
        // the catalogue follows, so the shop keeps working without the wall.
        if (f.Readable())
            EXPECT_EQ(api().wallpostID.size(), static_cast<std::size_t>(f.entries));
        else
            EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
        EXPECT_THAT(Paths(server.Requests()), ElementsAre("POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
        for (const auto* list : {&api().imageURL, &api().postLike, &api().countLike})
            EXPECT_EQ(list->size(), api().wallpostID.size()) << "the wall lists no longer match each other";
        EXPECT_EQ(api().clothID.size(), 3u);
    }
}

TEST_F(NetworkFaultTest, AFaultyCatalogueAnswerKeepsTheCatalogue) {
    LoadSynced();
    std::vector<Fault> faults = TransportFaults();
    for (Fault& f : BodyFaults("price")) faults.push_back(std::move(f));
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ScriptSync(kTwoPosts, 3);
        api().Mydata();
        SettleChain();
        ASSERT_EQ(api().clothID.size(), 3u);
        Serve("GET", "/tullo/api/getClothes", f);
        const int reached = bad.Connections();
        Obj("/Canvas/Loader").SetActive(true);
        api().Mydata();
        SettleChain();
        ExpectReached(f, reached);
        EXPECT_EQ(api().clothID.size(), f.Readable() ? static_cast<std::size_t>(f.entries) : 3u);
        EXPECT_EQ(api().clothPrice.size(), api().clothID.size());
        EXPECT_EQ(api().clothStatus.size(), api().clothID.size());
        EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf()) << "a failed catalogue load left the loader spinning";
        EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
    }
}

TEST_F(NetworkFaultTest, AOneMegabyteAnswerIsReadInFull) {
    LoadSynced();
    std::string wall = WallAnswer({{"big", "", "0", "1"}});
    wall.insert(wall.size() - 1, ",\"padding\":\"" + std::string(1 << 20, 'x') + "\"");
    server.Answer("POST", "/tullo/api/getWallPost", JsonAnswer(wall));
    api().Mydata();
    Settle();
    EXPECT_THAT(api().wallpostID, ElementsAre("big"));
}

TEST_F(NetworkFaultTest, AStallingBackendLeavesTheFrameLoopRunning) {
    LoadSynced();
    bad.On("/tullo/api/getWallPost", {Kind::Stall, 2000ms});
    server.Answer("POST", "/tullo/api/getWallPost", RedirectTo(bad.Url("/tullo/api/getWallPost")));
    api().Mydata();
    const auto start = std::chrono::steady_clock::now();
    auto slowest = std::chrono::steady_clock::duration::zero();
    int frames = 0;
    while (http->InFlight() > 0 && std::chrono::steady_clock::now() - start < 10s) {
        const auto before = std::chrono::steady_clock::now();
        w.Frames(1);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        ++frames;
        std::this_thread::sleep_for(2ms);
    }
    const auto stalled = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(http->InFlight(), 0u) << "the stalled request never ended";
    EXPECT_GE(stalled, 1500ms) << "the stall did not happen";
    // A loop that waited on the network would have run a handful of frames in the stall; one
    // that keeps running gets through hundreds (a frame every 2 ms of sleep plus its own work).
    EXPECT_GE(frames, 100) << "frames run during a " << std::chrono::duration_cast<std::chrono::milliseconds>(stalled).count()
                           << " ms stall";
    std::cout << "[ reliability ] " << frames << " frames during the stall; slowest frame "
              << std::chrono::duration_cast<std::chrono::microseconds>(slowest).count() << " us\n";
    Settle();
    EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
}

TEST_F(NetworkFaultTest, AFaultyPictureKeepsThePlaceholder) {
    struct PictureFault {
        const char* name;
        std::function<void(const std::string& path)> serve;
    };
    const std::vector<PictureFault> faults = {
        {"not a picture", [&](const std::string& p) { server.Answer("GET", p, {.body = "<html>nope</html>", .contentType = "image/png"}); }},
        {"declares 20000x20000 pixels", [&](const std::string& p) { server.Answer("GET", p, {.body = PngDeclaring(20000, 20000), .contentType = "image/png"}); }},
        {"a PNG cut short", [&](const std::string& p) { server.Answer("GET", p, {.body = PngOfSize(40, 40).substr(0, 60), .contentType = "image/png"}); }},
        {"reset in the middle", [&](const std::string& p) { bad.On(p, {Kind::ResetMidBody}); server.Answer("GET", p, RedirectTo(bad.Url(p))); }},
        {"50 MB body", [&](const std::string& p) { bad.On(p, {Kind::HugeBody, {}, 50u << 20}); server.Answer("GET", p, RedirectTo(bad.Url(p))); }},
        {"redirect to file://", [&](const std::string& p) { server.Answer("GET", p, RedirectTo("file:///etc/passwd")); }},
        {"redirect to ftp://", [&](const std::string& p) { server.Answer("GET", p, RedirectTo("ftp://127.0.0.1/x.png")); }},
    };
    server.Answer("GET", "/pics/good.png", Png(6, 5));
    const long rssBefore = MaxRssKb();
    const int reached = bad.Connections();
    // The wall fetches five posts at a time: four faults and a good picture a round.
    for (std::size_t first = 0; first < faults.size(); first += 4) {
        std::vector<Post> posts;
        for (std::size_t i = first; i < std::min(faults.size(), first + 4); ++i) {
            const std::string path = "/pics/" + std::to_string(i) + ".png";
            faults[i].serve(path);
            posts.push_back({faults[i].name, server.Url(path), "0", "1"});
        }
        posts.push_back({"good", server.Url("/pics/good.png"), "0", "1"});
        StoreIdentity("u-1");
        ScriptSync(posts);
        LoadScene(down.Url("/probe"));
        Settle();
        api().ToWall();
        RunFor(5.0);
        Settle();
        ASSERT_EQ(Tiles().size(), posts.size());
        for (auto* tile : Tiles()) {
            const engine::Sprite& sprite = *tile->children()[0]->GetComponent<engine::Image>()->sprite;
            EXPECT_EQ(sprite.width, tile->name == "good" ? 6.0f : 4.0f) << tile->name;
        }
    }
    EXPECT_EQ(bad.Connections() - reached, 2) << "the reset and the 50 MB picture were not both served";
    EXPECT_LT(MaxRssKb() - rssBefore, 256 * 1024) << "memory grew by more than 256 MB";
}

}  // namespace
}  // namespace game::test
