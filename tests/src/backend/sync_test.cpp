// The start-up sequence over real HTTP: identity, then the wall lists, then the catalogue;
// how answers are read (flag by position, value text), and what ends the chain.
#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::vector<Post> kTwoPosts = {{"p1", "http://pics/1.png", "1", "7"}, {"p2", "http://pics/2.png", "0", "3"}};

class SyncTest : public BackendTest {
protected:
    // The sync answers, with the id "u-new" given only after `delay`.
    void ScriptSyncWithSlowId(std::chrono::milliseconds delay) {
        ScriptSync(kTwoPosts, 3);
        ScriptedAnswer id = JsonAnswer(R"({"status":"1","result":{"user_id":"u-new"}})");
        id.delay = delay;
        server.Answer("GET", "/tullo/api/generateId", id);
    }
};

TEST_F(SyncTest, FirstRunAsksForAnIdThenLoadsTheWallThenTheCatalogue) {
    ScriptSyncWithSlowId(std::chrono::milliseconds(100));
    LoadScene();
    Obj("/Canvas/Loader").SetActive(true);

    w.Frames(1);
    // Marked as soon as the request is out, before any answer.
    EXPECT_TRUE(w.world().prefs().HasKey("firsttime"));
    EXPECT_EQ(w.world().prefs().GetString("firsttime"), "1");
    EXPECT_FALSE(w.world().prefs().HasKey("userID"));

    Settle();
    const auto requests = server.Requests();
    EXPECT_THAT(Paths(requests), ElementsAre("GET /tullo/api/generateId", "POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].contentType, "");
    EXPECT_THAT(requests[1].formFields, ElementsAre(std::pair<std::string, std::string>("user_id", "u-new")));
    EXPECT_THAT(requests[1].contentType, ::testing::StartsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(requests[2].contentType, "");

    EXPECT_EQ(w.world().prefs().GetString("userID"), "u-new");
    APIManager& a = api();
    EXPECT_THAT(a.wallpostID, ElementsAre("p1", "p2"));
    EXPECT_THAT(a.imageURL, ElementsAre("http://pics/1.png", "http://pics/2.png"));
    EXPECT_THAT(a.postLike, ElementsAre("1", "0"));
    EXPECT_THAT(a.countLike, ElementsAre("7", "3"));
    EXPECT_THAT(a.clothID, ElementsAre("c0", "c1", "c2"));
    EXPECT_THAT(a.clothPrice, ElementsAre("10", "20", "30"));
    EXPECT_THAT(a.clothStatus, ElementsAre("1", "1", "1"));
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());

    // The id is the player's only credential: the log shows it masked, in every line.
    const std::string idBody = R"({"status":"1","result":{"user_id":"u…"}})";
    EXPECT_THAT(LogsStartingWith({"userID", "WWW", "response"}),
                ElementsAre("userID = ", "WWW else = ", "WWW else = " + idBody, "response 1 = \"1\"", "response2 = u…",
                            "userID = u…", "WWW else = ", "WWW else = " + WallAnswer(kTwoPosts), "WWW else = ",
                            "WWW else = " + ClothesAnswer(3), "response 1 = 1"));
    EXPECT_THAT(w.LogTexts(), Each(Not(HasSubstr("u-new"))));
}

TEST_F(SyncTest, LaterRunLoadsTheWallWithTheStoredIdAndAsksForNoId) {
    ScriptSync(kTwoPosts, 2);
    StoreIdentity("u-77");
    LoadScene();
    Settle();
    const auto requests = server.Requests();
    EXPECT_THAT(Paths(requests), ElementsAre("POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
    EXPECT_EQ(requests[0].Field("user_id"), "u-77");
    EXPECT_EQ(LogsStartingWith({"userID"}).front(), "userID = u…");
    EXPECT_EQ(api().clothID.size(), 2u);
}

// A store that marked the id request but holds no id (the request failed) asks again.
TEST_F(SyncTest, StartWithoutAStoredIdAsksForOneEvenAfterAnEarlierRequest) {
    ScriptSync(kTwoPosts);
    StoreIdentity("");
    LoadScene();
    Settle();
    EXPECT_THAT(Paths(server.Requests()),
                ElementsAre("GET /tullo/api/generateId", "POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
    EXPECT_EQ(w.world().prefs().GetString("userID"), "u-new");
}

TEST_F(SyncTest, AnEmptyIdAnswerNeverReplacesTheStoredId) {
    ScriptSync(kTwoPosts);
    w.world().prefs().SetString("userID", "u-old");  // no "firsttime": an id is asked for
    for (const char* answer : {R"({"status":"1","result":{"user_id":""}})", R"({"status":"1"})"}) {
        SCOPED_TRACE(answer);
        server.ClearRequests();
        server.Answer("GET", "/tullo/api/generateId", JsonAnswer(answer));
        w.world().prefs().SetString("userID", "u-old");
        LoadScene();
        Settle();
        EXPECT_EQ(w.world().prefs().GetString("userID"), "u-old");
        const auto walls = server.RequestsTo("/tullo/api/getWallPost");
        ASSERT_EQ(walls.size(), 1u);
        EXPECT_EQ(walls[0].Field("user_id"), "u-old");
    }
}

struct FlagCase {
    const char* flag;  // the first member's JSON
    bool success;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.flag; }

class SuccessFlagTest : public BackendTest, public ::testing::WithParamInterface<FlagCase> {};

// The flag is the first member whatever its name; its value text must be exactly "1".
TEST_P(SuccessFlagTest, OnlyAFirstMemberReadingOneLetsTheChainGoOn) {
    ScriptSync(kTwoPosts);
    server.Answer("GET", "/tullo/api/generateId",
                  JsonAnswer(std::string(R"({"ok":)") + GetParam().flag + R"(,"status":"1","result":{"user_id":"u-9"}})"));
    LoadScene();
    Settle();
    // Stored whatever the flag says.
    EXPECT_EQ(w.world().prefs().GetString("userID"), "u-9");
    EXPECT_EQ(server.RequestsTo("/tullo/api/getWallPost").size(), GetParam().success ? 1u : 0u);
    EXPECT_TRUE(LogHas(std::string("response 1 = ") + GetParam().flag));
}

INSTANTIATE_TEST_SUITE_P(Flags, SuccessFlagTest,
                         ::testing::Values(FlagCase{"1", true}, FlagCase{R"("1")", true}, FlagCase{R"(" 1 ")", true},
                                           FlagCase{"true", false}, FlagCase{R"("01")", false}, FlagCase{"1.5", false},
                                           FlagCase{R"("0")", false}, FlagCase{"null", false}));

struct TextCase {
    const char* json;      // the "user_id" value as sent
    const char* expected;  // its value text
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.json; }

class ValueTextTest : public BackendTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ValueTextTest, TheStoredIdIsTheValueText) {
    ScriptSync(kTwoPosts);
    server.Answer("GET", "/tullo/api/generateId",
                  JsonAnswer(std::string(R"({"status":"0","result":{"user_id":)") + GetParam().json + "}}"));
    LoadScene();
    Settle();
    EXPECT_EQ(w.world().prefs().GetString("userID"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ValueTextTest,
                         ::testing::Values(TextCase{"null", "null"}, TextCase{R"("a\"b")", R"(a\ b)"},
                                           TextCase{R"("a\\b")", R"(a\\b)"}, TextCase{R"("line\nnext")", R"(line\nnext)"},
                                           TextCase{R"("  padded  ")", "padded"}, TextCase{"42", "42"}, TextCase{"1e2", "100.0"},
                                           TextCase{"false", "false"}, TextCase{R"("\u00e9t\u00e9")", "\xC3\xA9t\xC3\xA9"},
                                           TextCase{R"({"x":"y"})", R"({ x : y })"}));

TEST_F(SyncTest, AServerErrorStatusWithASuccessFlagIsASuccess) {
    ScriptSync(kTwoPosts);
    server.Answer("GET", "/tullo/api/generateId", JsonAnswer(R"({"status":"1","result":{"user_id":"u-500"}})", 500));
    LoadScene();
    Settle();
    EXPECT_EQ(w.world().prefs().GetString("userID"), "u-500");
    EXPECT_EQ(server.RequestsTo("/tullo/api/getClothes").size(), 1u);
    EXPECT_EQ(LogsStartingWith({"WWW"}).front(), "WWW else = ");
}

TEST_F(SyncTest, AnUnreadableIdAnswerEndsTheChainWithNothingStored) {
    for (const char* body : {"", "not json", "[1,2]", R"("1")", "{\"status\":\"1\",\"result\":{\"user_id\":\"\xff\"}}"}) {
        SCOPED_TRACE(body);
        server.ClearRequests();
        ScriptSync(kTwoPosts);
        server.Answer("GET", "/tullo/api/generateId", JsonAnswer(body));
        w.world().prefs().DeleteAll();
        LoadScene();
        Settle();
        EXPECT_FALSE(w.world().prefs().HasKey("userID"));
        EXPECT_TRUE(w.world().prefs().HasKey("firsttime"));
        EXPECT_THAT(Paths(server.Requests()), ElementsAre("GET /tullo/api/generateId"));
    }
}

TEST_F(SyncTest, ABackendThatCannotBeReachedIsLoggedAndEndsTheChain) {
    RefusingPort down;
    LoadScene();
    api().Baseurl = down.Url(kApi);  // before Start
    Settle();
    const auto lines = LogsStartingWith({"WWW"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("WWW if = GET " + down.Url("/tullo/api/generateId")));
    EXPECT_EQ(lines[1], "WWW if = ");
    EXPECT_EQ(w.world().prefs().GetString("userID"), "");
    // The next start asks again: there is still no id.
    server.ClearRequests();
    ScriptSync(kTwoPosts);
    LoadScene();
    Settle();
    EXPECT_EQ(server.RequestsTo("/tullo/api/generateId").size(), 1u);
    EXPECT_EQ(w.world().prefs().GetString("userID"), "u-new");
}

// A wall that cannot be read must not take the shop with it: the wall lists stay as they were,
// the catalogue is loaded all the same, and its answer hides the loading indicator.
TEST_F(SyncTest, AnUnreadableWallAnswerKeepsTheWallListsAndStillLoadsTheCatalogue) {
    ScriptSync(kTwoPosts, 3);
    StoreIdentity("u-1");
    LoadScene();
    Settle();
    server.ClearRequests();
    ScriptSync(kTwoPosts, 2);  // a new catalogue, to tell that it was loaded again
    server.Answer("POST", "/tullo/api/getWallPost", JsonAnswer("<html>oops</html>", 502));
    Obj("/Canvas/Wall").SetActive(false);
    api().Mydata();
    Obj("/Canvas/Loader").SetActive(true);
    Settle();
    EXPECT_THAT(Paths(server.Requests()), ElementsAre("POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
    EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
    EXPECT_EQ(api().clothID.size(), 2u);
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());
    EXPECT_TRUE(w.world().log().Contains("the catalogue is loaded all the same"));
}

TEST_F(SyncTest, AnEmptyWallStillLoadsTheCatalogue) {
    ScriptSync({}, 2);
    StoreIdentity("u-1");
    LoadScene();
    Settle();
    EXPECT_THAT(api().wallpostID, IsEmpty());
    EXPECT_EQ(api().clothID.size(), 2u);
}

TEST_F(SyncTest, AnEmptyCatalogueAnswerStillHidesTheLoader) {
    ScriptSync(kTwoPosts, 3);
    StoreIdentity("u-1");
    LoadScene();
    Settle();
    server.Answer("GET", "/tullo/api/getClothes", JsonAnswer(""));
    Obj("/Canvas/Loader").SetActive(true);
    api().Mydata();
    Settle();
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());
    EXPECT_THAT(api().clothPrice, ElementsAre("10", "20", "30"));
}

// Two syncs in flight: the older one's answers are dropped, so the lists hold one copy.
TEST_F(SyncTest, ANewerSyncSupersedesAnOlderOne) {
    ScriptSync(kTwoPosts, 3);
    ScriptedAnswer slow = JsonAnswer(WallAnswer({{"old", "http://pics/old.png", "0", "1"}}));
    slow.delay = std::chrono::milliseconds(150);
    server.AnswerOnce("POST", "/tullo/api/getWallPost", slow);
    StoreIdentity("u-1");
    LoadScene();
    // Start-up until the first sync's wall request has reached the server: sent is not enough,
    // the second sync's could arrive first, take the slow answer, and rightly keep "old".
    ASSERT_TRUE(StepUntilRequested("/tullo/api/getWallPost")) << "the first wall request never arrived";
    api().Mydata();
    Settle();
    EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
    EXPECT_EQ(api().clothID.size(), 3u);
    EXPECT_EQ(server.RequestsTo("/tullo/api/getWallPost").size(), 2u);
    EXPECT_EQ(server.RequestsTo("/tullo/api/getClothes").size(), 1u);
    EXPECT_TRUE(LogHas("the \"getWallPost\" answer of an older sync is dropped"));
}

// A shop panel or the wall opened on a first run starts a newer sync while the id is on its way:
// the id is still stored, no second one is asked for, and the newer sync carries on with it.
TEST_F(SyncTest, AnIdAnswerIsStoredWhicheverSyncAskedAndOnlyOneIdIsAskedFor) {
    ScriptSyncWithSlowId(std::chrono::milliseconds(150));
    LoadScene();
    ASSERT_TRUE(StepUntilRequested("/tullo/api/generateId")) << "the id request never arrived";
    api().Mydata();
    Settle();
    EXPECT_EQ(w.world().prefs().GetString("userID"), "u-new");
    EXPECT_THAT(Paths(server.Requests()),
                ElementsAre("GET /tullo/api/generateId", "POST /tullo/api/getWallPost", "GET /tullo/api/getClothes"));
    EXPECT_EQ(server.RequestsTo("/tullo/api/getWallPost")[0].Field("user_id"), "u-new");
    EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
    EXPECT_EQ(api().clothID.size(), 3u);
}

TEST_F(SyncTest, SyncingAgainReplacesTheListsInsteadOfAddingACopy) {
    ScriptSync(kTwoPosts, 3);
    StoreIdentity("u-1");
    LoadScene();
    Settle();
    api().Mydata();
    Settle();
    EXPECT_TRUE(LogHas("MYDATA"));
    EXPECT_THAT(api().wallpostID, ElementsAre("p1", "p2"));
    EXPECT_EQ(api().clothPrice.size(), 3u);
    EXPECT_EQ(server.RequestsTo("/tullo/api/getClothes").size(), 2u);
}

}  // namespace
}  // namespace game::test
