// Posting a capture to the wall: the timeline of the upload and the overlays, and the
// multipart request the backend receives.
#include <functional>

#include "engine/media/picture_decode.h"
#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One flat colour with a white pixel at (0, 0): the shade tells two captures apart, and the odd
// corner makes a flipped or mirrored upload differ from the original.
engine::Picture Capture(int width, int height, std::uint8_t shade) {
    engine::Picture p(width, height, engine::Pixel{shade, 20, 30, 255});
    p.Set(0, 0, {255, 255, 255, 255});
    return p;
}

std::shared_ptr<const engine::Picture> Shared(engine::Picture picture) {
    return std::make_shared<const engine::Picture>(std::move(picture));
}

class PostTest : public BackendTest {
protected:
    // The identity is stored before the scene loads, so start-up asks for no id. Start-up is then
    // settled and its requests cleared, so the tests see only the traffic they cause.
    void SetUp() override {
        StoreIdentity("u-1");
        ScriptSync();
        server.Answer("POST", "/tullo/api/addWallPost", JsonAnswer(R"({"status":"1","message":"posted"})"));
        LoadScene();
        Settle();
        server.ClearRequests();
    }
    // Decodes the second part of each recorded upload, in the order recorded. An upload without
    // exactly two parts, or whose picture does not decode, is left out, so it shows up as a
    // missing element in the caller's comparison.
    std::vector<engine::Picture> PostedPictures() {
        std::vector<engine::Picture> pictures;
        for (const auto& r : server.RequestsTo("/tullo/api/addWallPost")) {
            if (r.parts.size() != 2) continue;
            if (auto p = engine::DecodePicture(r.parts[1].bytes)) pictures.push_back(std::move(*p));
        }
        return pictures;
    }
    bool Shown(const char* path) { return Obj(path).activeSelf(); }
};

TEST_F(PostTest, TheUploadGoesAtOneSecondTheOverlaysReturnAtOneAndAHalf) {
    api().mytex = Shared(Capture(12, 8, 90));
    // As the capture leaves them: the overlays hidden.
    Obj("/Canvas/Buttons").SetActive(false);
    Obj("/Canvas/Panel").SetActive(false);
    api().ReadyTOUpload();

    // The checks sit just before and just after each event: nothing sent at 0.99 s, confirmation
    // and overlays between 1.49 and 1.51 s, confirmation gone between 2.48 and 2.52 s, one second
    // after it appeared.
    RunFor(0.99);
    EXPECT_THAT(server.Requests(), IsEmpty());
    RunFor(0.50);  // 1.49 s
    EXPECT_FALSE(Shown("/Canvas/Shot"));
    EXPECT_FALSE(Shown("/Canvas/Buttons"));
    RunFor(0.02);  // 1.51 s
    EXPECT_TRUE(Shown("/Canvas/Shot"));
    EXPECT_TRUE(Shown("/Canvas/Buttons"));
    EXPECT_TRUE(Shown("/Canvas/Panel"));
    RunFor(0.97);  // 2.48 s
    EXPECT_TRUE(Shown("/Canvas/Shot"));
    RunFor(0.04);  // 2.52 s
    EXPECT_FALSE(Shown("/Canvas/Shot"));

    Settle();
    const auto posts = server.RequestsTo("/tullo/api/addWallPost");
    ASSERT_EQ(posts.size(), 1u);
    const RecordedRequest& post = posts[0];
    EXPECT_THAT(post.contentType, ::testing::StartsWith("multipart/form-data; boundary="));
    EXPECT_THAT(post.FieldNames(), ElementsAre("user_id", "post_image"));
    ASSERT_EQ(post.parts.size(), 2u);
    EXPECT_EQ(post.parts[0].Text(), "u-1");
    EXPECT_EQ(post.parts[0].fileName, "");
    EXPECT_EQ(post.parts[1].fileName, "screenShot.png");
    EXPECT_EQ(post.parts[1].contentType, "image/png");
    // PNG is lossless, so the decoded upload must equal the capture exactly.
    EXPECT_THAT(PostedPictures(), ElementsAre(*api().mytex));
    EXPECT_TRUE(LogHas(R"({"status":"1","message":"posted"})"));
}

// The upload reads mytex when it goes out, not when ReadyTOUpload is called. The calls at 0 and
// 0.5 s upload at 1.0 and 1.5 s, both after the swap at 0.5 s, so the 6 x 3 picture goes twice;
// the run to 1.7 s covers both.
TEST_F(PostTest, TwoCapturesWithinASecondPostTheSecondTwice) {
    api().mytex = Shared(Capture(4, 4, 10));
    api().ReadyTOUpload();
    RunFor(0.5);
    api().mytex = Shared(Capture(6, 3, 200));
    api().ReadyTOUpload();
    RunFor(1.2);
    Settle();
    const engine::Picture second = Capture(6, 3, 200);
    EXPECT_THAT(PostedPictures(), ElementsAre(second, second));
}

constexpr const char* kUnreachable =
    "Your picture was not posted: the Tullo server cannot be reached. Check your connection and try again.";
constexpr const char* kRefused = "Your picture was not posted: the wall refused it. Try again in a minute.";

// The confirmation at one and a half seconds tells what became of the upload; a failure stays
// up for three seconds, so that it can be read.
TEST_F(PostTest, TheConfirmationSaysWhetherThePictureWasPosted) {
    RefusingPort down;
    const std::string postPath = "/tullo/api/addWallPost";
    // shownFor is in seconds, counted from the confirmation's appearance at 1.5 s.
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string text;
        double shownFor;
    };
    // The order matters, because what a script changes stays changed. The first case relies on the
    // answer from SetUp, and the last still has the unreachable address, so its own text proves
    // that an empty capture is recognised without asking the backend.
    const Case cases[] = {
        {"posted", [] {}, "Posted to the wall!", 1.0},
        {"a failure flag", [&] { server.Answer("POST", postPath, JsonAnswer(R"({"status":"0","message":"too many posts"})", 429)); }, kRefused, 3.0},
        {"an HTTP error page", [&] { server.Answer("POST", postPath, {.status = 500, .body = "<html>oops</html>", .contentType = "text/html"}); },
         kRefused, 3.0},
        {"the backend unreachable", [&] { api().Baseurl = down.Url(kApi); }, kUnreachable, 3.0},
        {"an empty capture", [&] { api().mytex = Shared(engine::Picture()); }, "Your picture was not posted: the screen could not be captured. Try again.", 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the script runs, so that the last case can replace it with an empty picture.
        api().mytex = Shared(Capture(4, 4, 10));
        c.script();
        // The clock runs on from case to case, so each timeline is measured from its own start.
        const double start = w.world().time().time();
        api().ReadyTOUpload();
        w.RunUntil(start + 1.02);
        SettleFrameByFrame();  // the answer, in the frames after the upload
        // The outcome must be known before 1.5 s; otherwise the confirmation would read "Posting
        // to the wall…" instead of the case's text.
        ASSERT_LT(w.world().time().time(), start + 1.45);
        EXPECT_FALSE(Shown("/Canvas/Shot"));
        w.RunUntil(start + 1.51);
        EXPECT_TRUE(Shown("/Canvas/Shot"));
        EXPECT_EQ(LabelAt("/Canvas/Shot/Text").text, c.text);
        // With shownFor 3.0 the checks fall at 4.48 and 4.52 s; with 1.0, at 2.48 and 2.52 s.
        w.RunUntil(start + 1.5 + c.shownFor - 0.02);
        EXPECT_TRUE(Shown("/Canvas/Shot"));
        w.RunUntil(start + 1.5 + c.shownFor + 0.02);
        EXPECT_FALSE(Shown("/Canvas/Shot"));
    }
    EXPECT_TRUE(LogHas("POST " + down.Url(postPath) + " failed"));
    EXPECT_TRUE(LogHas("the wall did not take the picture (HTTP status 429, too many posts)"));
    EXPECT_TRUE(LogHas("nothing was posted to the wall: the capture is empty"));
    EXPECT_EQ(server.RequestsTo(postPath).size(), 3u) << "the unreachable one and the empty capture never arrive";
}

// An answer that comes after the confirmation: it says the picture is on its way, and the
// outcome is shown once it is known.
TEST_F(PostTest, AnOutcomeThatArrivesLateIsShownWhenItArrives) {
    ScriptedAnswer slow = JsonAnswer(R"({"status":"0","message":"busy"})", 503);
    slow.delay = std::chrono::milliseconds(1500);
    server.Answer("POST", "/tullo/api/addWallPost", slow);
    api().mytex = Shared(Capture(4, 4, 10));
    const double start = w.world().time().time();
    api().ReadyTOUpload();
    w.RunUntil(start + 1.51);  // a few hundred frames take far less than the answer's delay
    ASSERT_TRUE(Shown("/Canvas/Shot"));
    EXPECT_EQ(LabelAt("/Canvas/Shot/Text").text, "Posting to the wall\u2026");
    // The interim text stays up for one second, like a success, and is gone before the outcome
    // arrives.
    w.RunUntil(start + 2.52);
    EXPECT_FALSE(Shown("/Canvas/Shot"));
    SettleFrameByFrame();
    // The failure's three seconds count from the answer's arrival, not from the first
    // confirmation, so the last checks are relative to this moment.
    const double answered = w.world().time().time();
    EXPECT_TRUE(Shown("/Canvas/Shot"));
    EXPECT_EQ(LabelAt("/Canvas/Shot/Text").text, kRefused);
    w.RunUntil(answered + 2.9);
    EXPECT_TRUE(Shown("/Canvas/Shot"));
    w.RunUntil(answered + 3.1);
    EXPECT_FALSE(Shown("/Canvas/Shot"));
}

}  // namespace
}  // namespace game::test
