// A user's id is the only credential: after requests of every kind that carry it (accepted
// and refused), the id appears neither in the server's log nor in any byte of the database,
// as text or as the bytes it encodes.
#include <gtest/gtest.h>

#include "tests/server/security_support.h"

namespace server {
namespace {

using testing::Exchange;
using testing::FlagOf;
using testing::Parse;
using testing::PercentEncode;

// `body` goes in as it is, so the caller must percent-encode what needs it; that also lets a test
// send a broken escape on purpose.
std::string Post(const std::string& endpoint, const std::string& body) {
    return "POST /tullo/api/" + endpoint +
           " HTTP/1.1\r\nHost: t\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Turns two hex digits at a time into one byte: "4f0a" gives 0x4f and 0x0a, and a 32-digit id
// gives 16 bytes. A last odd digit is dropped, and std::stoi throws on a pair such as "zz".
std::string HexBytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

using IdSecrecy = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, IdSecrecy, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

TEST_P(IdSecrecy, AnIdNeverReachesTheLogOrTheDatabaseFiles) {
    ApiSettings settings = testing::Backend::DefaultSettings();
    settings.maxPostsPerMinute = 1;  // so the limit's refusal is among the answers
    testing::ServedBackend served(GetParam(), settings);
    served.storage->PutCoupon("SAVE15", 15);
    const std::string id = served.NewUser();
    const std::string other = served.NewUser();
    ASSERT_EQ(id.size(), 32u);

    const std::string png = testing::MakePng(8, 8);
    const std::string boundary = "idB0undary";
    // The id travels twice here, as the user_id field and as the picture's file name, so keeping
    // the client's file name anywhere would give it away.
    const std::string upload =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"user_id\"\r\n\r\n" + id + "\r\n--" +
        boundary + "\r\nContent-Disposition: form-data; name=\"post_image\"; filename=\"" + id +
        ".png\"\r\n\r\n" + png + "\r\n--" + boundary + "--\r\n";
    const std::string uploadRequest =
        "POST /tullo/api/addWallPost HTTP/1.1\r\nHost: t\r\nConnection: close\r\n"
        "Content-Type: multipart/form-data; boundary=" +
        boundary + "\r\nContent-Length: " + std::to_string(upload.size()) + "\r\n\r\n" + upload;
    // The first upload has to succeed, since the requests below need its post id. The same bytes
    // sent again go past the limit of one post a minute and get 429.
    const auto posted = Exchange(served.Port(), uploadRequest);
    ASSERT_EQ(FlagOf(Parse(posted.body)), "1") << posted.body;
    EXPECT_EQ(Exchange(served.Port(), uploadRequest).status, 429);
    const std::string post = testing::ValueText(Parse(posted.body)["result"]["wall_post_id"]);

    // Besides the plain user_id field, the id is sent as a coupon code, with a trailing newline
    // (%0A), after a broken escape (%zz) and in the query of a GET, where logging the request
    // target would expose it.
    const std::vector<std::string> requests = {
        Post("getWallPost", "user_id=" + id),
        Post("wallPostlikeDislike", "user_id=" + id + "&wall_post_id=" + post + "&like_dislike=1"),
        Post("wallPostlikeDislike", "user_id=" + id + "&wall_post_id=" + post + "&like_dislike=maybe"),
        Post("wallPostlikeDislike", "user_id=" + other + "&wall_post_id=" + post + "&like_dislike=1"),
        Post("couponValidate", "user_id=" + id + "&coupon_code=SAVE15"),
        Post("couponValidate", "user_id=" + id + "&coupon_code=" + id),
        Post("productPurchase", "user_id=" + id + "&coupon_code=SAVE15&cloth_id=3"),
        Post("productPurchase", "user_id=" + id + "&coupon_code=&cloth_id=99"),
        Post("getWallPost", "user_id=" + PercentEncode(id + "\n")),
        Post("getWallPost", "user_id=%zz" + id),
        "GET /tullo/api/getClothes?user_id=" + id + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
    };
    for (const std::string& request : requests) {
        const auto answer = Exchange(served.Port(), request);
        ASSERT_TRUE(answer.answered) << request;
    }
    served.Stop();

    const std::string log = served.LogText();
    // An empty log would pass the searches below, so it must hold a line for each exchange: the 11
    // requests, two from NewUser and two uploads, 15 in all.
    EXPECT_GE(std::count(log.begin(), log.end(), '\n'), static_cast<long>(requests.size()) + 4);
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& secret : {id, other}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(log.find(upper), std::string::npos) << log;

    std::string stored;
    if (GetParam() == testing::StorageKind::Postgres) {
        stored = served.postgres->StoredBytes();
    } else {
        // Reads only the files directly in the data folder: the database and whatever SQLite keeps
        // beside it, not the media folder.
        for (const auto& entry : std::filesystem::directory_iterator(served.DataDir())) {
            if (entry.is_regular_file()) stored += testing::ReadFile(entry.path());
        }
    }
    ASSERT_GT(stored.size(), 4096u);
    // HexBytes covers a column that holds the id's raw 16 bytes, which a search for the text would
    // miss.
    for (const std::string& secret : {id, other, upper, HexBytes(id), HexBytes(other)}) {
        EXPECT_EQ(stored.find(secret), std::string::npos) << "an id is stored in the clear";
    }
    // The requests were served, not refused wholesale.
    EXPECT_EQ(served.storage->Purchases().size(), 1u);
    // One like each from `id` and `other`; the "maybe" request adds none.
    EXPECT_EQ(served.storage->Posts(std::nullopt).at(0).likeCount, 2);
}

}  // namespace
}  // namespace server
