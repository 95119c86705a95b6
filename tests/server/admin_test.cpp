// Admin commands against a real storage and picture folder.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "server/admin.h"
#include "server/user_token.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::Backend;

// What one command gave back: its status and the text of its two streams, kept apart so that a
// test can tell a listing from a complaint.
struct Output {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in this process on the backend's own storage and picture folder, so a test can
// change data through a command and look at the effect through b.api or b.storage, or the other
// way round.
Output RunAdmin(Backend& b, const admin::Command& command) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = admin::Run(command, b.storage, b.media, out, err);
    return {status, out.str(), err.str()};
}

TEST(AdminCommands, CouponsAreAddedDisabledAndListed) {
    Backend b;
    const std::string user = b.NewUser();
    EXPECT_EQ(RunAdmin(b, admin::CouponAdd{"SPRING", 20}).status, 0);
    EXPECT_EQ(testing::FlagOf(
                  testing::Parse(b.api.CouponValidate(Form{{"user_id", user}, {"coupon_code", "SPRING"}}))),
              "1");
    EXPECT_EQ(RunAdmin(b, admin::CouponDisable{"SPRING"}).status, 0);
    // The same request that gave 1 above now gives 0, so disabling a coupon reaches the API at
    // once.
    EXPECT_EQ(testing::FlagOf(
                  testing::Parse(b.api.CouponValidate(Form{{"user_id", user}, {"coupon_code", "SPRING"}}))),
              "0");
    const Output missing = RunAdmin(b, admin::CouponDisable{"NOPE"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no coupon \"NOPE\""), std::string::npos);
    // The disabled coupon stays in the list, and the failed disabling of NOPE has added no line.
    EXPECT_EQ(RunAdmin(b, admin::CouponList{}).out, "SPRING\t20\tdisabled\n");
}

TEST(AdminCommands, CouponAddWarnsAboutACodeShortEnoughToGuessButStillAddsIt) {
    Backend b;
    // Counted in characters: eight two-byte letters are not short.
    for (const auto& [code, warned] : std::vector<std::pair<std::string, bool>>{
             {"SPRING", true}, {"SPRING20", false}, {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false}, {"\xc3\xa9\xc3\xa9", true}}) {
        SCOPED_TRACE(code);
        const Output added = RunAdmin(b, admin::CouponAdd{code, 5});
        EXPECT_EQ(added.status, 0);
        // The warning goes together with status 0 and an active coupon, so it does not stop the
        // command.
        EXPECT_EQ(added.err.find("fewer than 8 characters") != std::string::npos, warned) << added.err;
        EXPECT_TRUE(b.storage.FindActiveCoupon(code).has_value());
    }
}

TEST(AdminCommands, ItemSetChangesWhatGetClothesAnswers) {
    Backend b;
    EXPECT_EQ(RunAdmin(b, admin::ItemSet{12, 777, 0}).out, "slot 12: price 777, status 0\n");
    const Json items = testing::Parse(b.api.GetClothes())["result"];
    EXPECT_EQ(testing::ValueText(items[12]["price"]), "777");
    EXPECT_EQ(testing::ValueText(items[12]["status"]), "0");
    // No price is given this time, so the 777 set above stays and only the status changes.
    EXPECT_EQ(RunAdmin(b, admin::ItemSet{12, std::nullopt, 1}).out, "slot 12: price 777, status 1\n");
}

TEST(AdminCommands, RemovingAPostDeletesItsPictureAndLikes) {
    Backend b;
    const std::string user = b.NewUser();
    const PostId kept = b.Post(user);
    const PostId removed = b.Post(user);
    b.storage.SetLike(*b.storage.FindUser(*UserIdDigest(user)), removed, true);
    const Output list = RunAdmin(b, admin::PostList{});
    // The newline before the id and the tab after it pin it to the first column.
    EXPECT_NE(list.out.find("\n" + std::to_string(removed) + "\t"), std::string::npos) << list.out;
    ASSERT_EQ(testing::FilesIn(b.media.Folder()).size(), 2u);

    EXPECT_EQ(RunAdmin(b, admin::PostRemove{removed}).status, 0);
    EXPECT_EQ(testing::FilesIn(b.media.Folder()).size(), 1u);
    const auto posts = b.storage.Posts(std::nullopt);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, kept);
    // The file that is left belongs to the kept post; the count alone would not show that.
    EXPECT_EQ(testing::FilesIn(b.media.Folder())[0], posts[0].picture);
    // The post is gone by now, so removing it a second time reports failure.
    EXPECT_EQ(RunAdmin(b, admin::PostRemove{removed}).status, 1);
}

TEST(AdminCommands, PurchaseListShowsClientTextWithoutControlCharacters) {
    Backend b;
    const std::string user = b.NewUser();
    b.api.ProductPurchase(Form{{"user_id", user}, {"coupon_code", "A\tB\n\x1b[31mC ü"}, {"cloth_id", "5"}});
    const Output list = RunAdmin(b, admin::PurchaseList{});
    // Control characters come out as \x and two hex digits, so a tab inside a coupon code cannot
    // start a column of its own. The ü is left as it is.
    EXPECT_NE(list.out.find("\t5\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("A\\x09B\\x0a\\x1b[31mC ü\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find(user), std::string::npos);  // owners are internal numbers, never ids
}

}  // namespace
}  // namespace server
