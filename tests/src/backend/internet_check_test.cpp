// The connectivity probe over real HTTP: a failure shows the no-internet panel and keeps the
// lists; a success hides it, empties the seven lists and runs the backend's start-up again.
#include <algorithm>

#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::vector<Post> kTwoPosts = {{"p1", "http://pics/1.png", "1", "7"}, {"p2", "http://pics/2.png", "0", "3"}};

class InternetCheckTest : public BackendTest {
protected:
    void LoadSynced(const std::string& probeUrl = "") {
        server.Answer("GET", "/probe", {.body = "<html>home</html>", .contentType = "text/html"});
        StoreIdentity("u-1");
        ScriptSync(kTwoPosts, 3);
        LoadScene(probeUrl);
        Settle();
        server.ClearRequests();
        w.ClearLog();
    }
    std::size_t ListSizes() {
        APIManager& a = api();
        return a.wallpostID.size() + a.imageURL.size() + a.postLike.size() + a.countLike.size() + a.clothID.size() +
               a.clothPrice.size() + a.clothStatus.size();
    }
};

TEST_F(InternetCheckTest, ASuccessHidesThePanelEmptiesTheListsAndReloadsThem) {
    LoadSynced();
    Obj("/Canvas/Nointernet").SetActive(true);
    // Slow enough that the emptied lists can be seen before the reload's answer arrives.
    ScriptedAnswer slowWall = JsonAnswer(WallAnswer({{"p9", "http://pics/9.png", "0", "1"}}));
    slowWall.delay = std::chrono::milliseconds(150);
    server.Answer("POST", "/tullo/api/getWallPost", slowWall);
    server.Answer("GET", "/tullo/api/getClothes", JsonAnswer(ClothesAnswer(2)));

    check().CheckInternet();
    EXPECT_EQ(api().wallpostID.size(), 2u) << "the caller still sees the lists: the probe completes in a later frame";

    // Until the reload's answers arrive, all seven lists are empty.
    StepUntilRequested("/tullo/api/getWallPost");
    EXPECT_EQ(ListSizes(), 0u);

    Settle();
    EXPECT_THAT(Paths(server.Requests()), ElementsAre("GET /probe", "POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
    EXPECT_THAT(api().wallpostID, ElementsAre("p9"));
    EXPECT_EQ(api().clothID.size(), 2u);
    EXPECT_FALSE(Obj("/Canvas/Nointernet").activeSelf());
    EXPECT_THAT(w.ErrorTexts(), Contains("Internet ON"));
    EXPECT_TRUE(LogHas("userID = …")) << "the start-up sequence ran again";
}

TEST_F(InternetCheckTest, AFailureShowsThePanelAndKeepsTheLists) {
    RefusingPort down;
    LoadSynced(down.Url("/"));
    check().CheckInternet();
    Settle();
    EXPECT_THAT(w.ErrorTexts(), Contains("Internet OFF"));
    EXPECT_TRUE(Obj("/Canvas/Nointernet").activeSelf());
    EXPECT_EQ(ListSizes(), 2u * 4 + 3u * 3);
    EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(InternetCheckTest, TheLastProbeToCompleteDecidesThePanel) {
    RefusingPort down;
    LoadSynced();
    check().probeUrl = down.Url("/");
    check().CheckInternet();
    Settle();
    EXPECT_TRUE(Obj("/Canvas/Nointernet").activeSelf());
    check().probeUrl = server.Url("/probe");
    check().CheckInternet();
    Settle();
    EXPECT_FALSE(Obj("/Canvas/Nointernet").activeSelf());
    check().probeUrl = down.Url("/");
    check().CheckInternet();
    Settle();
    EXPECT_TRUE(Obj("/Canvas/Nointernet").activeSelf());
}

// Two shop panels opened quickly: two probes, two reloads, and still one copy in the lists.
TEST_F(InternetCheckTest, OverlappingReloadsLeaveOneCopyInTheLists) {
    LoadSynced();
    server.Answer("GET", "/probe", {.body = "ok", .contentType = "text/plain", .delay = std::chrono::milliseconds(30)});
    check().CheckInternet();
    check().CheckInternet();
    Settle();
    EXPECT_EQ(server.RequestsTo("/probe").size(), 2u);
    EXPECT_EQ(server.RequestsTo("/tullo/api/getWallPost").size(), 2u);
    EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
    EXPECT_EQ(api().clothID.size(), 3u);
    const auto errors = w.ErrorTexts();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Internet ON"), 2);
}

// Without an address of its own the probe asks the backend itself, at its origin's /healthz: a
// backend that does not answer counts as unreachable even while the rest of the internet is up.
// A failed probe reloads nothing, so the loading indicator a shop panel showed for the reload is
// hidden (the wall, closed here, hides it on its own timing).
TEST_F(InternetCheckTest, WithoutAProbeAddressTheBackendsOwnHealthCheckIsProbed) {
    LoadSynced();
    Obj("/Canvas/Wall").SetActive(false);
    server.Answer("GET", "/healthz", {.body = "ok", .contentType = "text/plain"});
    check().probeUrl = "";
    EXPECT_EQ(check().ProbeAddress(), server.Url("/healthz"));
    check().CheckInternet();
    Settle();
    EXPECT_EQ(server.RequestsTo("/healthz").size(), 1u);
    EXPECT_THAT(w.ErrorTexts(), Contains("Internet ON"));
    EXPECT_FALSE(Obj("/Canvas/Nointernet").activeSelf());

    RefusingPort down;
    api().Baseurl = down.Url(kApi);
    EXPECT_EQ(check().ProbeAddress(), down.Url("/healthz"));
    Obj("/Canvas/Loader").SetActive(true);
    check().CheckInternet();
    Settle();
    EXPECT_TRUE(Obj("/Canvas/Nointernet").activeSelf());
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf()) << "the loading indicator waits for nothing";
}

// A shop panel's reload that stops on a failed answer loads nothing more: the loading indicator
// is hidden instead of spinning for good.
TEST_F(InternetCheckTest, TheLoadingIndicatorIsHiddenWhenTheReloadFails) {
    const struct {
        const char* path;
        ScriptedAnswer answer;
    } failures[] = {
        {"/tullo/api/getWallPost", {.status = 502, .body = "<html>bad gateway</html>", .contentType = "text/html"}},
        {"/tullo/api/getClothes", {.status = 500, .body = "oops", .contentType = "text/plain"}},
    };
    LoadSynced();
    Obj("/Canvas/Wall").SetActive(false);
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        ScriptSync(kTwoPosts, 3);
        server.Answer(f.path == std::string("/tullo/api/getWallPost") ? "POST" : "GET", f.path, f.answer);
        Obj("/Canvas/Loader").SetActive(true);
        check().CheckInternet();
        Settle();
        EXPECT_EQ(server.RequestsTo(f.path).size(), 1u);
        EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());
        server.ClearRequests();
    }
}

}  // namespace
}  // namespace game::test
