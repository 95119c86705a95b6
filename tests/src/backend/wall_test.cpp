// The community wall over real HTTP: batches of tiles from the wall lists, picture downloads
// that finish in any order or fail, and like toggles reported to the backend.
#include <algorithm>
#include <functional>

#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Field = std::pair<std::string, std::string>;

class WallTest : public BackendTest {
protected:
    // Posts p<first>..p<first+n-1>, each with a picture /pics/<i>.png of (i + 2) x (i + 1) pixels.
    std::vector<Post> PostsWithPictures(int n, int first = 0) {
        std::vector<Post> posts;
        for (int i = first; i < first + n; ++i) {
            const std::string path = "/pics/" + std::to_string(i) + ".png";
            server.Answer("GET", path, Png(i + 2, i + 1));
            posts.push_back({"p" + std::to_string(i), server.Url(path), i % 2 == 0 ? "1" : "0", std::to_string(10 + i)});
        }
        return posts;
    }
    // A started scene whose wall lists hold `posts`; the probe fails, so nothing reloads them.
    void LoadWall(const std::vector<Post>& posts) {
        StoreIdentity("u-1");
        ScriptSync(posts);
        server.Answer("POST", "/tullo/api/wallPostlikeDislike", JsonAnswer(R"({"status":"1","result":{"user_id":"u-1"}})"));
        LoadScene(down.Url("/"));
        Settle();
        server.ClearRequests();
    }
    // Opens the wall and waits for its first batch.
    void OpenWall() {
        api().ToWall();
        RunFor(5.0);
        Settle();
    }
    // An opened wall of one post, "p1", liked, with 7 likes; its tile.
    engine::SceneObject& OneLikedPost() {
        LoadWall({{"p1", server.Url("/pics/1.png"), "1", "7"}});
        server.Answer("GET", "/pics/1.png", Png(2, 2));
        OpenWall();
        w.Frames(1);  // the tile's LikeCheck start-up
        return Tile("p1");
    }
    std::vector<std::string> TileNames() {
        std::vector<std::string> names;
        for (auto* t : Tiles()) names.push_back(t->name);
        return names;
    }
    engine::SceneObject& Tile(const std::string& name) {
        for (auto* t : Tiles())
            if (t->name == name) return *t;
        throw std::runtime_error("no tile " + name);
    }
    static engine::Image& Picture(engine::SceneObject& tile) { return *tile.children()[0]->GetComponent<engine::Image>(); }
    static engine::Image& Icon(engine::SceneObject& tile) { return *tile.children()[2]->GetComponent<engine::Image>(); }
    static engine::Label& Count(engine::SceneObject& tile) { return *tile.children()[3]->GetComponent<engine::Label>(); }

    RefusingPort down;
};

TEST_F(WallTest, AWallOfThreePostsMakesThreeTilesAfterFiveSeconds) {
    auto posts = PostsWithPictures(3);
    posts[2].like = "true";  // anything but "1" is not liked
    LoadWall(posts);
    Obj("/Canvas/Loader").SetActive(false);

    api().ToWall();
    EXPECT_FALSE(Obj("/AnimatedTullo").activeSelf());
    EXPECT_TRUE(Obj("/Canvas/Loader").activeSelf());
    RunFor(4.9);
    EXPECT_THAT(Tiles(), IsEmpty());
    EXPECT_THAT(server.RequestsTo("/pics/0.png"), IsEmpty());
    RunFor(0.1);
    Settle();
    EXPECT_TRUE(LogHas("Internet OFF")) << "ToWall probes the network";

    ASSERT_THAT(TileNames(), UnorderedElementsAre("p0", "p1", "p2"));
    for (int i = 0; i < 3; ++i) {
        engine::SceneObject& tile = Tile("p" + std::to_string(i));
        SCOPED_TRACE(tile.name);
        EXPECT_EQ(tile.localScale, (engine::Vec3{3.10695f, 3.10695f, 3.10695f}));
        EXPECT_EQ(tile.WorldPosition(), Obj("/Canvas/Wall").WorldPosition());
        const engine::Sprite& sprite = *Picture(tile).sprite;
        EXPECT_EQ(sprite.width, static_cast<float>(i + 2));
        EXPECT_EQ(sprite.height, static_cast<float>(i + 1));
        EXPECT_EQ(sprite.pivot, (engine::Vec2{0.5f, 0.5f}));
        EXPECT_EQ(sprite.pixelsPerUnit, 100.0f);
        EXPECT_EQ(Count(tile).text, std::to_string(10 + i));
        // The copy's label reference points into the copy, not at the template.
        EXPECT_EQ(tile.GetComponent<LikeCheck>()->like_txt.Get(), &Count(tile));
    }
    EXPECT_TRUE(Tile("p0").GetComponent<LikeCheck>()->like);
    EXPECT_FALSE(Tile("p1").GetComponent<LikeCheck>()->like);
    EXPECT_FALSE(Tile("p2").GetComponent<LikeCheck>()->like);
    w.Frames(1);  // the tiles' LikeCheck start-up
    EXPECT_EQ(Icon(Tile("p0")).sprite, likeIcon);
    EXPECT_EQ(Icon(Tile("p1")).sprite, noLikeIcon);
    EXPECT_EQ(Icon(Tile("p2")).sprite, noLikeIcon);
    EXPECT_EQ(LogsStartingWith({"k = "}).size(), 6u);

    // The next batch starts at post 5: there is none.
    api().TapToUpdate();
    Settle();
    EXPECT_EQ(Tiles().size(), 3u);
    EXPECT_TRUE(LogHas("Tap = 5"));
    EXPECT_EQ(APIManager::tapCounter, 10);
}

TEST_F(WallTest, TapToUpdateBeforeTheWallWasOpenedFetchesPostsFiveToNine) {
    LoadWall(PostsWithPictures(12));
    api().TapToUpdate();
    EXPECT_TRUE(Obj("/Canvas/Loader").activeSelf());
    Settle();
    EXPECT_THAT(TileNames(), UnorderedElementsAre("p5", "p6", "p7", "p8", "p9"));
    EXPECT_EQ(server.Requests().size(), 5u);
    EXPECT_EQ(APIManager::tapCounter, 10);
    api().TapToUpdate();
    Settle();
    EXPECT_EQ(Tiles().size(), 7u) << "posts 10 and 11, the end of the wall";
    EXPECT_TRUE(LogHas("Tap = 10"));
}

TEST_F(WallTest, TilesArriveInTheOrderTheirDownloadsFinish) {
    auto posts = PostsWithPictures(3);
    server.Answer("GET", "/pics/0.png", Png(2, 1, std::chrono::milliseconds(300)));
    server.Answer("GET", "/pics/1.png", Png(3, 2, std::chrono::milliseconds(150)));
    LoadWall(posts);
    OpenWall();
    EXPECT_THAT(TileNames(), ElementsAre("p2", "p1", "p0"));
}

TEST_F(WallTest, APictureThatCannotBeDownloadedKeepsThePlaceholder) {
    const std::vector<Post> posts = {{"missing", server.Url("/pics/missing.png"), "0", "1"},
                                     {"refused", down.Url("/pics/x.png"), "0", "2"},
                                     {"ftp", "ftp://127.0.0.1/x.png", "0", "3"},
                                     {"file", "file:///etc/passwd", "0", "4"},
                                     {"relative", "pics/x.png", "0", "5"}};
    LoadWall(posts);
    OpenWall();
    ASSERT_THAT(TileNames(), UnorderedElementsAre("missing", "refused", "ftp", "file", "relative"));
    for (auto* tile : Tiles()) {
        const engine::Sprite& sprite = *Picture(*tile).sprite;
        EXPECT_EQ(sprite.width, 4.0f) << tile->name;
        EXPECT_EQ(sprite.height, 4.0f) << tile->name;
        EXPECT_EQ(sprite.pixelsPerUnit, 100.0f) << tile->name;
    }
    // Only the http addresses were asked for.
    EXPECT_THAT(Paths(server.Requests()), ElementsAre("GET /pics/missing.png"));
    EXPECT_TRUE(LogHas("\"file:///etc/passwd\" is not an http or https address"));
}

// The template's picture is 100 x 100 units at the tile's scale of 3.10695 on a frame of the
// design size: 311 x 311 pixels. A picture larger than that is decoded to fit it, keeping its
// proportions; one smaller keeps its own size.
TEST_F(WallTest, PicturesAreDecodedToTheSizeTheirTileShows) {
    const std::vector<Post> posts = {{"wide", server.Url("/pics/wide.png"), "0", "1"},
                                     {"tall", server.Url("/pics/tall.png"), "0", "2"},
                                     {"small", server.Url("/pics/small.png"), "0", "3"}};
    server.Answer("GET", "/pics/wide.png", Png(1200, 800));
    server.Answer("GET", "/pics/tall.png", Png(300, 2000));
    server.Answer("GET", "/pics/small.png", Png(120, 90));
    LoadWall(posts);
    OpenWall();
    ASSERT_THAT(TileNames(), UnorderedElementsAre("wide", "tall", "small"));
    const std::vector<std::pair<std::string, engine::Vec2>> expected = {
        {"wide", {311, 207}}, {"tall", {47, 311}}, {"small", {120, 90}}};
    for (const auto& [name, size] : expected) {
        const engine::Sprite& sprite = *Picture(Tile(name)).sprite;
        EXPECT_EQ((engine::Vec2{sprite.width, sprite.height}), size) << name;
        EXPECT_EQ(sprite.pixelsPerUnit, 100.0f) << name;
    }
}

// A tile shows the placeholder until its picture is decoded. A reload of the scene while the
// pictures decode drops the tiles and their decodings with them.
TEST_F(WallTest, AReloadWhilePicturesDecodeDropsTheirDecodings) {
    LoadWall({{"p0", server.Url("/pics/0.png"), "0", "1"}, {"p1", server.Url("/pics/1.png"), "0", "2"}});
    server.Answer("GET", "/pics/0.png", Png(1500, 1500));
    server.Answer("GET", "/pics/1.png", Png(1500, 1500));
    api().ToWall();
    RunFor(5.0);
    w.SettleRequests(*http);
    ASSERT_THAT(TileNames(), UnorderedElementsAre("p0", "p1"));
    EXPECT_GT(decoding->Pending(), 0u) << "the pictures were decoded within the frame of their download";
    for (auto* tile : Tiles()) EXPECT_EQ(Picture(*tile).sprite->width, 4.0f) << tile->name << " shows the placeholder meanwhile";

    LoadScene(down.Url("/"));
    w.Frames(1);
    EXPECT_EQ(decoding->Pending(), 0u);
    EXPECT_THAT(Tiles(), IsEmpty());
}

// A closed wall holds no pictures: its tiles show the placeholder (tiles made while it is closed
// too) and their pictures are downloaded again when it is shown.
TEST_F(WallTest, AClosedWallLetsItsPicturesGoAndFetchesThemAgainWhenShown) {
    LoadWall(PostsWithPictures(7));
    OpenWall();
    ASSERT_EQ(Tiles().size(), 5u);
    const std::weak_ptr<engine::Sprite> shownBefore = Picture(Tile("p0")).sprite;
    server.ClearRequests();

    Obj("/Canvas/Wall").SetActive(false);
    w.Frames(1);
    api().TapToUpdate();  // posts 5 and 6, made while the wall is closed
    Settle();
    ASSERT_EQ(Tiles().size(), 7u);
    for (auto* tile : Tiles()) EXPECT_EQ(Picture(*tile).sprite->width, 4.0f) << tile->name;
    EXPECT_TRUE(shownBefore.expired()) << "the picture is still held somewhere";
    EXPECT_EQ(server.Requests().size(), 2u);

    Obj("/Canvas/Wall").SetActive(true);
    Settle();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Picture(Tile("p" + std::to_string(i))).sprite->width, static_cast<float>(i + 2));
        EXPECT_EQ(server.RequestsTo("/pics/" + std::to_string(i) + ".png").size(), i < 5 ? 1u : 2u);
    }
}

TEST_F(WallTest, TheLoaderHidesTwoSecondsAfterTheBatchStartsEvenWithAnEmptyWall) {
    LoadWall({});
    api().ToWall();
    RunFor(6.98);
    EXPECT_TRUE(Obj("/Canvas/Loader").activeSelf());
    RunFor(0.04);
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());
    EXPECT_THAT(Tiles(), IsEmpty());
}

TEST_F(WallTest, ReopeningTheWallShowsEachPostOnce) {
    LoadWall(PostsWithPictures(7));
    // Two openings at once: the second batch finds the first one's downloads on their way.
    api().ToWall();
    api().ToWall();
    RunFor(5.0);
    Settle();
    EXPECT_THAT(TileNames(), UnorderedElementsAre("p0", "p1", "p2", "p3", "p4"));
    EXPECT_EQ(server.RequestsTo("/pics/0.png").size(), 1u);
    api().TapToUpdate();
    Settle();
    OpenWall();  // again, as the wall button does
    EXPECT_THAT(TileNames(), UnorderedElementsAre("p0", "p1", "p2", "p3", "p4", "p5", "p6"));
    EXPECT_TRUE(LogHas("post 0 (\"p0\") is already on the wall"));

    // The one tile of a post shows its like.
    w.Frames(1);
    Tile("p1").GetComponent<LikeCheck>()->GetMyID();
    Settle();
    EXPECT_EQ(Icon(Tile("p1")).sprite, likeIcon);
    EXPECT_EQ(Count(Tile("p1")).text, "12");
}

// The catalogue of the reload that the wall's probe starts arrives within the wait; the
// loading indicator stays over the empty wall until two seconds after the first batch starts.
TEST_F(WallTest, TheLoaderStaysThroughTheWaitThoughTheCatalogueArrivesFirst) {
    StoreIdentity("u-1");
    ScriptSync(PostsWithPictures(2));
    server.Answer("GET", "/probe", {.body = "ok", .contentType = "text/plain"});
    LoadScene();
    Settle();
    server.ClearRequests();
    const double opened = w.world().time().time();
    api().ToWall();
    SettleFrameByFrame();  // the probe, then the reload's wall lists and catalogue
    ASSERT_EQ(server.RequestsTo("/tullo/api/getClothes").size(), 1u);
    ASSERT_LT(w.world().time().time() - opened, 4.5) << "the reload took so many frames that the wait is nearly over";
    EXPECT_TRUE(Obj("/Canvas/Loader").activeSelf());
    EXPECT_THAT(Tiles(), IsEmpty());
    w.RunUntil(opened + 6.98);
    EXPECT_TRUE(Obj("/Canvas/Loader").activeSelf());
    w.RunUntil(opened + 7.02);
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());

    // Outside the wall's wait the catalogue hides it as before.
    Obj("/Canvas/Loader").SetActive(true);
    api().Mydata();
    Settle();
    EXPECT_FALSE(Obj("/Canvas/Loader").activeSelf());
}

// A reload can replace the lists while pictures download: a post no longer at its index gets no tile.
TEST_F(WallTest, AFetchWhosePostIsGoneAfterAReloadMakesNoTile) {
    auto posts = PostsWithPictures(3);
    for (int i = 0; i < 3; ++i)
        server.Answer("GET", "/pics/" + std::to_string(i) + ".png", Png(2, 2, std::chrono::milliseconds(150)));
    LoadWall(posts);
    api().ToWall();
    RunFor(5.0);  // the downloads are out
    APIManager& a = api();
    a.wallpostID[0] = "another";
    for (auto* list : {&a.wallpostID, &a.imageURL, &a.postLike, &a.countLike}) list->pop_back();
    Settle();
    EXPECT_THAT(TileNames(), ElementsAre("p1"));
    EXPECT_TRUE(LogHas("post 2 (\"p2\") is no longer in the wall lists"));

    // Emptied altogether, as the connectivity check does.
    api().ToWall();
    RunFor(5.0);
    a.ClearLists();
    Settle();
    EXPECT_EQ(Tiles().size(), 1u);
}

TEST_F(WallTest, ALikeToggleShowsAtOnceAndIsReported) {
    engine::SceneObject& tile = OneLikedPost();
    LikeCheck& like = *tile.GetComponent<LikeCheck>();
    ASSERT_EQ(Icon(tile).sprite, likeIcon);
    ASSERT_EQ(Count(tile).text, "7");
    server.ClearRequests();

    like.GetMyID();
    EXPECT_EQ(Icon(tile).sprite, noLikeIcon);
    EXPECT_EQ(Count(tile).text, "6");
    EXPECT_FALSE(like.like);
    EXPECT_EQ(api().currentLikeIMG, "p1");
    EXPECT_EQ(api().isLike, "0");
    Settle();
    like.GetMyID();
    EXPECT_EQ(Icon(tile).sprite, likeIcon);
    EXPECT_EQ(Count(tile).text, "7");
    EXPECT_EQ(api().isLike, "1");
    Settle();

    const auto sent = server.RequestsTo("/tullo/api/wallPostlikeDislike");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_THAT(sent[0].formFields, ElementsAre(Field{"user_id", "u-1"}, Field{"wall_post_id", "p1"}, Field{"like_dislike", "0"}));
    EXPECT_THAT(sent[1].formFields, ElementsAre(Field{"user_id", "u-1"}, Field{"wall_post_id", "p1"}, Field{"like_dislike", "1"}));
    EXPECT_TRUE(LogHas("response2 = …"));

    // A liked post whose count reads 0 shows -1; a count that is not a number stops the toggle.
    Count(tile).text = "0";
    like.GetMyID();
    EXPECT_EQ(Count(tile).text, "-1");
    Settle();
    server.ClearRequests();
    Count(tile).text = "many";
    like.GetMyID();
    Settle();
    EXPECT_EQ(Count(tile).text, "many");
    EXPECT_FALSE(like.like);
    EXPECT_EQ(Icon(tile).sprite, noLikeIcon);
    EXPECT_EQ(api().isLike, "0");
    EXPECT_THAT(server.Requests(), IsEmpty());
}

// The backend refuses a toggle, answers with something else, or cannot be reached: the heart
// and the count go back to what they were, and only the toggles it took stay.
TEST_F(WallTest, ALikeTheBackendDoesNotTakeIsTakenBack) {
    engine::SceneObject& tile = OneLikedPost();
    LikeCheck& like = *tile.GetComponent<LikeCheck>();
    const std::string likePath = "/tullo/api/wallPostlikeDislike";
    struct Case {
        const char* what;
        std::function<void()> script;
    };
    const Case cases[] = {
        {"a failure flag", [&] { server.Answer("POST", likePath, JsonAnswer(R"({"status":"0","message":"no such post"})", 404)); }},
        {"an HTTP error page", [&] { server.Answer("POST", likePath, {.status = 502, .body = "<html>bad gateway</html>", .contentType = "text/html"}); }},
        {"the backend unreachable", [&] { api().Baseurl = down.Url(kApi); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        like.GetMyID();
        EXPECT_EQ(Icon(tile).sprite, noLikeIcon) << "shown at once";
        EXPECT_EQ(Count(tile).text, "6");
        Settle();
        EXPECT_EQ(Icon(tile).sprite, likeIcon);
        EXPECT_EQ(Count(tile).text, "7");
        EXPECT_TRUE(like.like);
        EXPECT_TRUE(LogHas("the like toggle of post \"p1\" was not recorded"));
    }

    // Two toggles in flight, the backend takes the first and refuses the second: the first stays.
    api().Baseurl = server.Url(kApi);
    server.AnswerWith("POST", likePath, [](const RecordedRequest& r) {
        return JsonAnswer(r.Field("like_dislike") == "0" ? R"({"status":"1","result":{"user_id":"u-1"}})" : R"({"status":"0"})");
    });
    like.GetMyID();
    like.GetMyID();
    EXPECT_EQ(Icon(tile).sprite, likeIcon);
    EXPECT_EQ(Count(tile).text, "7");
    Settle();
    EXPECT_EQ(server.RequestsTo(likePath).size(), 2u + 2u);
    EXPECT_EQ(Icon(tile).sprite, noLikeIcon);
    EXPECT_EQ(Count(tile).text, "6");
    EXPECT_FALSE(like.like);
}

}  // namespace
}  // namespace game::test
