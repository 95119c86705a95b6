// Posting a capture to the wall: the timeline of the upload and the overlays, and the
// multipart request the backend receives.
#include "engine/media/picture_decode.h"
#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
    void SetUp() override {
        StoreIdentity("u-1");
        ScriptSync();
        server.Answer("POST", "/tullo/api/addWallPost", JsonAnswer(R"({"status":"1","message":"posted"})"));
        LoadScene();
        Settle();
        server.ClearRequests();
    }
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
    EXPECT_THAT(PostedPictures(), ElementsAre(*api().mytex));
    EXPECT_TRUE(LogHas(R"({"status":"1","message":"posted"})"));
}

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

TEST_F(PostTest, AFailedUploadIsLoggedAndTheConfirmationStillShows) {
    RefusingPort down;
    api().Baseurl = down.Url(kApi);
    api().mytex = Shared(Capture(4, 4, 10));
    api().ReadyTOUpload();
    RunFor(1.6);
    EXPECT_TRUE(Shown("/Canvas/Shot"));
    Settle();
    EXPECT_TRUE(LogHas("POST " + down.Url("/tullo/api/addWallPost") + " failed"));
}

TEST_F(PostTest, AnEmptyCaptureIsNotPosted) {
    api().mytex = Shared(engine::Picture());
    api().ReadyTOUpload();
    RunFor(1.1);
    Settle();
    EXPECT_THAT(server.Requests(), IsEmpty());
    EXPECT_TRUE(LogHas("nothing was posted to the wall: the capture is empty"));
}

}  // namespace
}  // namespace game::test
