// The HTTP front end on 127.0.0.1 with port 0: the wire format as a client sends it,
// pictures, limits, and handlers that fail.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/catalogue_seed.h"
#include "server/http_server.h"
#include "server/storage_factory.h"
#include "server/request_log.h"
#include "server/user_token.h"
#include "tests/server/raw_connection.h"
#include "tests/server/small_disk.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::FlagOf;
using testing::Parse;
using testing::ValueText;

// Percent-encodes every byte but the unreserved ones, as libcurl's escaping does.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Upper-case hex digits, indexed by half a byte: '&' is 0x26 and becomes "%26", and the two
    // UTF-8 bytes of 'ü', 0xC3 0xBC, become "%C3%BC".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        // Names go out as they are, so a caller must pass names that need no escaping; just the
        // values are encoded.
        body += name;
        body += '=';
        // Reading the bytes as unsigned matters for non-ASCII text: where char is signed, a byte
        // over 0x7f would be negative, which std::isalnum does not accept and which would index
        // before the start of kHex.
        for (unsigned char c : value) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                body += static_cast<char>(c);
            } else {
                body += '%';
                body += kHex[c >> 4];
                body += kHex[c & 0x0f];
            }
        }
    }
    return body;
}

// The settings most tests start from. Port 0 lets the system choose a free port, so tests must ask
// Port() for the real one. A test that needs another limit copies these, changes the field and
// restarts the server. The body limit has to stay below the 400 KiB that the oversized-body test
// sends.
HttpServerOptions TestOptions() {
    HttpServerOptions options;
    options.listen = ParseListenAddress("127.0.0.1:0");
    options.maxBodyBytes = 256 * 1024;
    options.requestTimeout = std::chrono::seconds(10);
    options.maxConnections = 64;
    options.threads = 2;
    return options;
}

using testing::RawConnection;

// Runs a real HttpServer on loopback over a Backend whose storage and media folder the tests can
// also reach directly, so a test can prepare data without a request and check what a request
// really left behind. Requests go through httplib where ordinary client behaviour is enough, and
// through RawConnection where the exact bytes or their timing matter.
class HttpTest : public ::testing::Test {
  protected:
    HttpTest() : log(logText) {}

    void SetUp() override { StartServer(TestOptions()); }

    // Also called from tests, after http->Stop(), to restart with other options. The backend is
    // not replaced, so users and posts made before a restart are still there afterwards. The port
    // may differ, which is why the client is built anew as well.
    void StartServer(HttpServerOptions options) {
        http = std::make_unique<HttpServer>(options, backend.api, backend.media, log);
        // The port is known only once the server has bound it, so the public address is set from
        // this callback. Picture addresses in the answers are built on it, and the download test
        // compares them with the same origin.
        http->Start([this](std::uint16_t port) {
            backend.api.SetPublicUrl("http://127.0.0.1:" + std::to_string(port));
        });
        // A fatal assertion leaves just this function. Called from SetUp, the failure also keeps
        // the test body from running; called from a test, the test itself goes on.
        ASSERT_NE(http->Port(), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", http->Port());
        client->set_read_timeout(std::chrono::seconds(10));
    }

    // `endpoint` is the bare name, without the leading path. The result converts to false when no
    // answer came at all, which is different from an answer with an error status, so tests check
    // it before they use the status or body where that can happen.
    httplib::Result PostForm(const std::string& endpoint,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
        return client->Post(("/tullo/api/" + endpoint).c_str(), FormBody(fields),
                            "application/x-www-form-urlencoded");
    }

    // Sends `body` chunked (Transfer-Encoding: chunked), `chunk` bytes at a time.
    httplib::Result PostChunked(const std::string& endpoint, const std::string& body, const std::string& type,
                                std::size_t chunk) {
        // Counts the bytes handed over so far, across the calls httplib makes to the provider
        // below. Capturing it by reference is sound because Post returns only after the whole
        // exchange.
        std::size_t sent = 0;
        return client->Post(
            ("/tullo/api/" + endpoint).c_str(),
            [&](std::size_t, httplib::DataSink& sink) {
                // Reached once everything is out, and on the first call when the body is empty.
                // done() ends the chunked body; without it the request would have no end.
                if (sent >= body.size()) {
                    sink.done();
                    return true;
                }
                // The last piece is whatever remains: a body of 7000 bytes with a chunk of 3000
                // goes out as 3000, 3000 and 1000.
                const std::size_t n = std::min(chunk, body.size() - sent);
                sent += n;
                // `sent` has already moved past this piece, so the piece starts at sent - n.
                return sink.write(body.data() + sent - n, n);
            },
            type.c_str());
    }

    // Registers the user through the server, not through the storage, so it also adds a request to
    // the log; the log test counts that line.
    std::string NewUser() {
        auto res = client->Get("/tullo/api/generateId");
        return Parse(res->body)["result"]["user_id"].get<std::string>();
    }

    // Posts the bytes as given and labels them image/png with a .png file name whatever they are.
    // A refusal of bad bytes therefore has to come from their content, not from the label. The
    // empty file name in the first item makes user_id a plain text field.
    httplib::Result Upload(const std::string& user, const std::string& bytes) {
        const httplib::MultipartFormDataItems items = {{"user_id", user, "", ""},
                                                       {"post_image", bytes, "screenShot.png", "image/png"}};
        return client->Post("/tullo/api/addWallPost", items);
    }

    std::ostringstream logText;  // read only after the server stopped
    // Declared after logText, which it is constructed from, so the stream exists first and
    // outlives it.
    RequestLog log;
    testing::Backend backend;
    // Declared after the log and the backend, so it is destroyed before them: the server was given
    // both and must be gone before they are.
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<httplib::Client> client;
};

// Follows one user through the whole service: register, list clothes, post a picture, like it,
// read the wall, check a coupon, buy. Just the coupon is put straight into the storage; everything
// else goes over HTTP, and later steps use the ids that earlier answers returned.
TEST_F(HttpTest, TheSevenEndpointsAnswerAsTheClientReadsThem) {
    backend.storage.PutCoupon("SAVE15", 15);
    const std::string user = NewUser();
    // A user id must also be acceptable as the stem of a picture name.
    ASSERT_TRUE(MediaStore::IsPictureName(user + ".png"));

    auto clothes = client->Get("/tullo/api/getClothes");
    ASSERT_TRUE(clothes);
    EXPECT_EQ(clothes->status, 200);
    EXPECT_EQ(clothes->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(FlagOf(Parse(clothes->body)), "1");
    EXPECT_EQ(Parse(clothes->body)["result"].size(), 35u);

    auto upload = Upload(user, testing::MakePng(16, 16));
    ASSERT_TRUE(upload);
    EXPECT_EQ(FlagOf(Parse(upload->body)), "1") << upload->body;
    const std::string postId = ValueText(Parse(upload->body)["result"]["wall_post_id"]);

    auto like =
        PostForm("wallPostlikeDislike", {{"user_id", user}, {"wall_post_id", postId}, {"like_dislike", "1"}});
    EXPECT_EQ(FlagOf(Parse(like->body)), "1");
    EXPECT_EQ(ValueText(Parse(like->body)["result"]["count_like"]), "1");
    EXPECT_EQ(ValueText(Parse(like->body)["result"]["user_id"]), user);

    auto wall = PostForm("getWallPost", {{"user_id", user}});
    const Json posts = Parse(wall->body)["result"];
    // Fatal, because the lines below index posts[0].
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(ValueText(posts[0]["wall_post_id"]), postId);
    EXPECT_EQ(ValueText(posts[0]["post_like"]), "1");

    auto coupon = PostForm("couponValidate", {{"user_id", user}, {"coupon_code", "SAVE15"}});
    EXPECT_EQ(FlagOf(Parse(coupon->body)), "1");
    EXPECT_EQ(ValueText(Parse(coupon->body)["result"]["discount"]), "15");

    auto purchase =
        PostForm("productPurchase", {{"user_id", user}, {"coupon_code", "SAVE15"}, {"cloth_id", "7"}});
    EXPECT_EQ(FlagOf(Parse(purchase->body)), "1");
    // The success flag alone would not show that anything was stored, so the purchase is read back
    // from the storage. The text "7" from the form has to arrive as the number 7.
    ASSERT_EQ(backend.storage.Purchases().size(), 1u);
    EXPECT_EQ(backend.storage.Purchases()[0].slot, 7);
}

// One form with the fields of all four endpoints is sent to each of them. The post it names does
// not exist, yet the like is answered with 403 and not with the 404 a known user gets, so the user
// is checked before the post.
TEST_F(HttpTest, AnUnknownUserIsRefusedOverHttpWithAFailureFlag) {
    for (const char* endpoint : {"getWallPost", "wallPostlikeDislike", "couponValidate", "productPurchase"}) {
        SCOPED_TRACE(endpoint);
        auto res = PostForm(
            endpoint, {{"user_id", ""}, {"wall_post_id", "1"}, {"like_dislike", "1"}, {"cloth_id", "1"}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(FlagOf(Parse(res->body)), "0");
    }
    // The picture itself is good, which leaves the user as the reason for the refusal. Neither a
    // file nor a purchase may be left behind.
    auto upload = Upload(std::string(32, '0'), testing::MakePng(4, 4));
    EXPECT_EQ(FlagOf(Parse(upload->body)), "0");
    EXPECT_TRUE(testing::FilesIn(backend.media.Folder()).empty());
    EXPECT_TRUE(backend.storage.Purchases().empty());
}

// A known address with the wrong method gives 405, while an address that differs in letter case or
// by a trailing slash is unknown and gives 404.
TEST_F(HttpTest, AddressesMethodsAndNamesAreExact) {
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET", "/healthz", 200},
        {"POST", "/healthz", 405},
        {"POST", "/tullo/api/generateId", 405},
        {"GET", "/tullo/api/getWallPost", 405},
        {"GET", "/tullo/api/GenerateId", 404},
        {"GET", "/tullo/api/generateid", 404},
        {"GET", "/tullo/api/", 404},
        {"GET", "/tullo/api/generateId/", 404},
        {"GET", "/", 404},
        {"GET", "/tullo/media/nothing.png", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto res =
            std::string(c.method) == "GET" ? client->Get(c.path) : client->Post(c.path, "", "text/plain");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // Under the API path even a 404 or 405 carries the JSON failure flag, since the client
        // reads that flag. Other addresses are not held to it.
        if (std::string(c.path).starts_with("/tullo/api/")) {
            EXPECT_EQ(FlagOf(Parse(res->body)), "0");
        }
    }
    EXPECT_EQ(client->Get("/healthz")->body, "ok\n");
    // HTTP requires a 405 answer to name the methods that are allowed.
    EXPECT_EQ(client->Post("/tullo/api/generateId", "", "text/plain")->get_header_value("Allow"), "GET");
}

TEST_F(HttpTest, APostedPictureDownloadsFromItsAbsoluteAddressByteForByte) {
    const std::string user = NewUser();
    const std::string png = testing::MakePng(120, 80);
    ASSERT_EQ(FlagOf(Parse(Upload(user, png)->body)), "1");
    const std::string url =
        ValueText(Parse(PostForm("getWallPost", {{"user_id", user}})->body)["result"][0]["post_image"]);
    // Must equal what StartServer passed to SetPublicUrl, down to the port.
    const std::string origin = "http://127.0.0.1:" + std::to_string(http->Port());
    ASSERT_TRUE(url.starts_with(origin + "/tullo/media/")) << url;
    auto picture = client->Get(url.substr(origin.size()).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->body, png);
    // The client's file name is never used.
    EXPECT_EQ(std::filesystem::exists(backend.media.Folder() / "screenShot.png"), false);

    // Served again from memory, and no longer once the post and its picture are removed.
    auto again = client->Get(url.substr(origin.size()).c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, png);
    // Removing a post hands back the name of its picture, and the file is then deleted by that
    // name. The request afterwards must give 404 although the picture had been served twice
    // before, so a remembered copy must not outlive the file.
    const auto name = backend.storage.RemovePost(backend.storage.PostRecords().at(0).id);
    ASSERT_TRUE(name.has_value());
    ASSERT_TRUE(backend.media.Remove(*name));
    auto removed = client->Get(url.substr(origin.size()).c_str());
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 404);
}

TEST_F(HttpTest, NoRequestReachesAFileOutsideThePictures) {
    // A decoy outside the picture folder. It has a picture's extension, so the extension cannot be
    // what keeps it from being served, and its content is the word the loop searches for.
    std::ofstream(backend.dir.Path() / "secret.png") << "secret";
    for (const char* path : {"/tullo/media/../tullo.sqlite3", "/tullo/media/..%2ftullo.sqlite3",
                             "/tullo/media/%2e%2e/secret.png", "/tullo/media/../secret.png", "/tullo/media/",
                             "/tullo/media//etc/passwd", "/tullo/media/../../../../etc/passwd"}) {
        SCOPED_TRACE(path);
        auto res = client->Get(path);
        if (!res) continue;  // refusing to parse the address is fine too
        // The exact status is left open, because different paths may be turned down at different
        // stages. What counts is that nothing is served and nothing leaks.
        EXPECT_NE(res->status, 200);
        EXPECT_EQ(res->body.find("secret"), std::string::npos);
        // An SQLite database file begins with the text "SQLite format 3", so this word in a body
        // would mean the database had been sent.
        EXPECT_EQ(res->body.find("SQLite"), std::string::npos);
    }
}

TEST_F(HttpTest, QuotesSqlLookingTextAndNonAsciiTravelVerbatim) {
    const std::string user = NewUser();
    const std::vector<std::string> codes = {
        "it's \"50%\" off", "x'); DROP TABLE coupons; --", "a+b&c=d;e", "Grüße 日本 \xF0\x9F\x8E\x89",
        "  padded  ",
    };
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        // The coupon is stored under exactly this text, bypassing HTTP. The request finds it only
        // if encoding, decoding and the lookup all leave the text as it was, padding spaces and
        // quotes included.
        backend.storage.PutCoupon(code, 5);
        auto res = PostForm("couponValidate", {{"user_id", user}, {"coupon_code", code}});
        EXPECT_EQ(FlagOf(Parse(res->body)), "1");
        EXPECT_EQ(Parse(res->body)["result"]["code"].get<std::string>(), code);
        PostForm("productPurchase", {{"user_id", user}, {"coupon_code", code}, {"cloth_id", "1"}});
        // Purchases() is read at its end, where the purchase just made is expected, to check that
        // the code was also stored unchanged.
        EXPECT_EQ(backend.storage.Purchases().back().couponCode, code);
    }
    // Form decoding: '+' is a space, %2B a plus, and unescaped text is taken as it comes.
    struct Raw {
        const char* value;
        const char* decoded;
    };
    for (const Raw& raw :
         std::vector<Raw>{{"A+B", "A B"}, {"A%2BB", "A+B"}, {"A%20B", "A B"}, {"O'Brien!", "O'Brien!"}}) {
        // The value is joined in without FormBody so that the server sees exactly these
        // characters. None of these codes was stored as a coupon; the check works because the
        // answer repeats the code it was asked about.
        auto res = client->Post("/tullo/api/couponValidate", "user_id=" + user + "&coupon_code=" + raw.value,
                                "application/x-www-form-urlencoded");
        EXPECT_EQ(Parse(res->body)["result"]["code"].get<std::string>(), raw.decoded) << raw.value;
    }
    // "zz" is not a pair of hex digits. The whole request is refused with 400 instead of the text
    // being taken literally.
    auto broken = client->Post("/tullo/api/couponValidate", "user_id=" + user + "&coupon_code=%zz",
                               "application/x-www-form-urlencoded");
    EXPECT_EQ(broken->status, 400);
    EXPECT_EQ(FlagOf(Parse(broken->body)), "0");
}

TEST_F(HttpTest, FormEndpointsAlsoReadMultipartTextFields) {
    const std::string user = NewUser();
    // Multipart values are not percent-encoded, so the quotes and the UTF-8 bytes go over the wire
    // as they stand and must be stored the same way.
    const httplib::MultipartFormDataItems items = {
        {"user_id", user, "", ""}, {"cloth_id", "9", "", ""}, {"coupon_code", "Grüße \"x\"", "", ""}};
    auto res = client->Post("/tullo/api/productPurchase", items);
    EXPECT_EQ(FlagOf(Parse(res->body)), "1") << res->body;
    EXPECT_EQ(backend.storage.Purchases().back().couponCode, "Grüße \"x\"");
}

TEST_F(HttpTest, RefusedUploadsAnswerAFailureAndLeaveNoFile) {
    const std::string user = NewUser();
    const std::string png = testing::MakePng(32, 32);
    // The second case is a picture that stops too early. A PNG ends with a 12-byte IEND chunk, so
    // cutting 20 bytes removes that chunk and 8 bytes before it while the signature at the start
    // stays intact. Looking at the first bytes alone would accept it.
    for (const std::string& bytes : {std::string("GIF89a not a png"), png.substr(0, png.size() - 20)}) {
        auto res = Upload(user, bytes);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 415);
        EXPECT_EQ(FlagOf(Parse(res->body)), "0");
    }
    // A good picture under the wrong field name counts as a missing field, 400, and not as a bad
    // picture, 415.
    const httplib::MultipartFormDataItems noPicture = {{"user_id", user, "", ""},
                                                       {"other", png, "screenShot.png", "image/png"}};
    auto res = client->Post("/tullo/api/addWallPost", noPicture);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(FlagOf(Parse(res->body)), "0");
    auto notMultipart = client->Post("/tullo/api/addWallPost", png, "image/png");
    EXPECT_EQ(FlagOf(Parse(notMultipart->body)), "0");
    // Checked once after all the refusals, so a file or post left by any one of them shows up
    // here.
    EXPECT_TRUE(testing::FilesIn(backend.media.Folder()).empty());
    EXPECT_TRUE(backend.storage.Posts(std::nullopt).empty());
}

TEST_F(HttpTest, ABodyOverTheLimitIsCutOffChunkedOrNotAndTheServerGoesOn) {
    const std::string user = NewUser();
    const std::string big(400 * 1024, 'x');  // the fixture's body limit is 256 KiB
    auto plain = Upload(user, big);
    // The server may answer with an error or close the connection while the client is still
    // writing, and in the second case there is no result. Either is accepted; a success is not.
    EXPECT_TRUE(!plain || plain->status != 200);

    // A chunked request announces no length, so the limit can be noticed only while the body
    // arrives. Sixteen pieces of 16 KiB make exactly 256 KiB, and the seventeenth goes over.
    auto chunked = PostChunked("getWallPost", big, "application/x-www-form-urlencoded", 16 * 1024);
    EXPECT_TRUE(!chunked || chunked->status != 200);

    EXPECT_TRUE(testing::FilesIn(backend.media.Folder()).empty());
    // A new client, because the connection of the old one may have been closed in the middle of a
    // request. This shows the server itself still accepts and answers.
    httplib::Client fresh("127.0.0.1", http->Port());
    auto health = fresh.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

// Bodies past the size held in memory (1 KiB here) are written to a temporary file as they
// arrive and read from it: the same answers as from memory, pictures stored byte for byte,
// chunked or not, nothing of the files left in the picture folder; a body whose file cannot
// be written is a storage failure (503) while small bodies are still served.
TEST_F(HttpTest, BodiesPastTheSizeHeldInMemoryAreServedFromTheirFile) {
    http->Stop();
    HttpServerOptions options = TestOptions();
    options.maxBodyInMemoryBytes = 1024;
    StartServer(options);
    const std::string user = NewUser();
    const std::string png = testing::MakePng(100, 100);
    // Guards the test's own premise: if the picture came out small, the uploads would stay in
    // memory and the file path would go untested.
    ASSERT_GT(png.size(), 10 * options.maxBodyInMemoryBytes);

    auto plain = Upload(user, png);
    ASSERT_TRUE(plain);
    EXPECT_EQ(FlagOf(Parse(plain->body)), "1") << plain->body;
    // Written by hand because PostChunked sends a ready-made body. The boundary "B" must match the
    // one in the content type given below.
    const std::string multipart = "--B\r\nContent-Disposition: form-data; name=\"user_id\"\r\n\r\n" + user +
                                  "\r\n--B\r\nContent-Disposition: form-data; name=\"post_image\"; "
                                  "filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                  png + "\r\n--B--\r\n";
    // The first piece of 3000 bytes is already past the 1024 held in memory.
    auto chunked = PostChunked("addWallPost", multipart, "multipart/form-data; boundary=B", 3000);
    ASSERT_TRUE(chunked);
    EXPECT_EQ(FlagOf(Parse(chunked->body)), "1") << chunked->body;
    const auto files = testing::FilesIn(backend.media.Folder());
    // Exactly the two pictures: a temporary file left behind in the folder would make the count
    // larger.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) EXPECT_EQ(testing::ReadFile(backend.media.Folder() / file), png) << file;

    // The padding field has no meaning to the endpoint; it just makes a form that would otherwise
    // be tiny too large for memory.
    auto wall = PostForm("getWallPost", {{"user_id", user}, {"padding", std::string(20'000, 'p')}});
    ASSERT_TRUE(wall);
    EXPECT_EQ(Parse(wall->body)["result"].size(), 2u) << wall->body;
    // The end of the body, "\r\n--B--\r\n", is 9 bytes long, so dropping 12 removes the closing
    // boundary and the last 3 bytes of the picture. The answer must be 400 for the broken form,
    // not 415 for the broken picture.
    auto broken = client->Post("/tullo/api/addWallPost", multipart.substr(0, multipart.size() - 12),
                               "multipart/form-data; boundary=B");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 400);
    EXPECT_EQ(ValueText(Parse(broken->body)["message"]), "the multipart/form-data body is malformed or incomplete");

    // The picture folder replaced by a file: no temporary file can be made there, so even a
    // read with a large body fails, and one with a small body is served.
    std::filesystem::remove_all(backend.media.Folder());
    { std::ofstream(backend.media.Folder()) << "not a folder"; }
    auto lost = PostForm("getWallPost", {{"user_id", user}, {"padding", std::string(20'000, 'p')}});
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->status, 503);
    EXPECT_NE(lost->body.find("storage is unavailable"), std::string::npos) << lost->body;
    // Without the padding the body is well under 1 KiB and needs no file, so the blocked folder
    // does not affect it.
    auto small = PostForm("getWallPost", {{"user_id", user}});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
    // The plain file has to go first, since no folder can be made at a path that a file occupies.
    std::filesystem::remove(backend.media.Folder());
    auto again = Upload(user, png);  // the folder is made again
    ASSERT_TRUE(again);
    EXPECT_EQ(FlagOf(Parse(again->body)), "1") << again->body;
    // One and not three: the two earlier pictures were deleted with the old folder.
    EXPECT_EQ(testing::FilesIn(backend.media.Folder()).size(), 1u);
}

TEST_F(HttpTest, EightClientsLikingAtOnceGiveExactCounts) {
    constexpr int kClients = 8;
    std::vector<std::string> users;
    for (int i = 0; i < kClients; ++i) users.push_back(NewUser());
    const std::string post =
        ValueText(Parse(Upload(users[0], testing::MakePng(8, 8))->body)["result"]["wall_post_id"]);
    // Atomic because the client threads all add to it; the test thread looks at it after joining
    // them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            // A client per thread gives each its own connection, so the requests really overlap: 8
            // clients, 10 rounds and 4 values make 320 likes and unlikes on one post.
            httplib::Client own("127.0.0.1", http->Port());
            for (int round = 0; round < 10; ++round) {
                // The repeated "1" must not count twice, and the "0" must take back exactly one
                // like. Every round ends on "1", so each user finishes as one like and the total
                // must be 8, however the threads interleave.
                for (const char* value : {"1", "1", "0", "1"}) {
                    auto res = own.Post(
                        "/tullo/api/wallPostlikeDislike",
                        FormBody({{"user_id", users[i]}, {"wall_post_id", post}, {"like_dislike", value}}),
                        "application/x-www-form-urlencoded");
                    if (!res || FlagOf(Parse(res->body)) != "1") ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Asked as an arbitrary one of the users: count_like is the total over everyone, not the
    // asker's own like.
    auto wall = PostForm("getWallPost", {{"user_id", users[3]}});
    EXPECT_EQ(ValueText(Parse(wall->body)["result"][0]["count_like"]), std::to_string(kClients));
}

TEST_F(HttpTest, EachRequestIsLoggedOnOneLineWithoutItsValues) {
    const std::string user = NewUser();
    backend.storage.PutCoupon("SECRETCODE", 5);
    PostForm("couponValidate", {{"user_id", user}, {"coupon_code", "SECRETCODE"}});
    // Item 99 is refused, so that a failed request is seen in the log too, with its 400.
    PostForm("productPurchase", {{"user_id", user}, {"coupon_code", "SECRETCODE"}, {"cloth_id", "99"}});
    // The server's threads write to logText, so it may be read only once they have stopped.
    http->Stop();
    const std::string text = logText.str();
    EXPECT_NE(text.find(" GET /tullo/api/generateId 200 "), std::string::npos) << text;
    EXPECT_NE(text.find(" POST /tullo/api/couponValidate 200 "), std::string::npos) << text;
    EXPECT_NE(text.find(" POST /tullo/api/productPurchase 400 "), std::string::npos) << text;
    // One line each for NewUser and the two forms. PutCoupon went straight to the storage and logs
    // nothing.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.find(user), std::string::npos);
    EXPECT_EQ(text.find("SECRETCODE"), std::string::npos);
}

TEST_F(HttpTest, AStalledRequestIsClosedAfterTheRequestTimeLimit) {
    http->Stop();
    HttpServerOptions options = TestOptions();
    options.requestTimeout = std::chrono::milliseconds(300);
    StartServer(options);
    RawConnection stalled(http->Port());
    ASSERT_TRUE(stalled.Connected());
    // The head is complete and promises 100 bytes, but just the 8 of "user_id=" follow. The server
    // is left waiting for the body, which is what requestTimeout has to end.
    ASSERT_TRUE(stalled.Send("POST /tullo/api/getWallPost HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nuser_id="));
    // Ten seconds is a generous bound for slow machines, not the expected time; the limit itself
    // is 300 ms.
    EXPECT_TRUE(stalled.ClosedWithin(std::chrono::seconds(10)));
}

TEST_F(HttpTest, AHeadThatDoesNotArriveInTimeIsClosedButASlowBodyWithinTheRequestLimitIsServed) {
    http->Stop();
    HttpServerOptions options = TestOptions();
    options.headerTimeout = std::chrono::milliseconds(300);
    options.requestTimeout = std::chrono::seconds(20);
    StartServer(options);
    RawConnection trickling(http->Port());
    RawConnection idle(http->Port());
    // The blank line that ends a head is missing, so this request never becomes complete. The
    // other connection, `idle`, sends nothing at all; both must be closed by headerTimeout, as
    // requestTimeout is 20 s here.
    ASSERT_TRUE(trickling.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n"));
    EXPECT_TRUE(trickling.ClosedWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(idle.ClosedWithin(std::chrono::seconds(10)));
    // The head in time, the body a piece every 100 ms for twice the head's limit: served.
    const std::string user = NewUser();
    const std::string body = "user_id=" + user;
    RawConnection slowBody(http->Port());
    ASSERT_TRUE(slowBody.Send("POST /tullo/api/getWallPost HTTP/1.1\r\nHost: t\r\nContent-Type: "
                              "application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n"));
    // The step is chosen so that the body takes at most six pieces: 40 bytes give 40 / 6 + 1 = 7,
    // so pieces start at 0, 7, 14, 21, 28 and 35. With a pause before each that is about 600 ms,
    // past the 300 ms for the head and far below the 20 s for the request.
    for (std::size_t sent = 0; sent < body.size(); sent += body.size() / 6 + 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(slowBody.Send(body.substr(sent, body.size() / 6 + 1)));
    }
    // The user is new and has posted nothing, so a successful answer holds an empty list.
    EXPECT_TRUE(slowBody.Receive("\"result\":[]", std::chrono::seconds(10))) << slowBody.Received();
}

// The statuses of the answers in `received`, in order.
std::vector<int> Statuses(const std::string& received) {
    std::vector<int> statuses;
    // "HTTP/1.1 " is 9 characters long and the three after it are the status: "HTTP/1.1 404 Not
    // Found" gives 404. The search does not tell heads from bodies, so it suits answers whose
    // bodies do not contain that text, and each status line must have arrived in full.
    for (auto at = received.find("HTTP/1.1 "); at != std::string::npos; at = received.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(received.substr(at + 9, 3)));
    return statuses;
}

// Builds the raw bytes of a form request. `form` is inserted unescaped, so it must already be
// valid form text. No Connection header is sent, so under HTTP/1.1 the connection stays open for
// the next request.
std::string FormRequest(const std::string& endpoint, const std::string& form) {
    return "POST /tullo/api/" + endpoint + " HTTP/1.1\r\nHost: t\r\nContent-Type: " +
           "application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
           "\r\n\r\n" + form;
}

TEST_F(HttpTest, PipelinedRequestsInOneWriteAreAllAnsweredInOrder) {
    const std::string user = NewUser();
    const std::string post = FormRequest("getWallPost", "user_id=" + user);
    // Likes are answered later, from the thread that stores them: still in order.
    const std::string wallPostId = ValueText(Parse(Upload(user, testing::MakePng(8, 8))->body)["result"]["wall_post_id"]);
    const std::string like = FormRequest("wallPostlikeDislike", "user_id=" + user + "&wall_post_id=" + wallPostId + "&like_dislike=1");
    const std::string unknownLike = FormRequest("wallPostlikeDislike", "user_id=" + user + "&wall_post_id=1&like_dislike=1");
    // Likes, answered late, stand between requests that can be answered at once. An answer sent as
    // soon as it is ready would overtake a like and change the order of statuses. The POSTs
    // without a body say Content-Length: 0, so that the next request starts right after their
    // head.
    const std::vector<std::pair<std::string, int>> requests = {
        {"GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n", 200},
        {"POST /healthz HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 405},
        {"GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n", 404},
        {post, 200},
        {"GET /tullo/api/getClothes HTTP/1.1\r\nHost: t\r\n\r\n", 200},
        {"GET /tullo/api/nothing HTTP/1.1\r\nHost: t\r\n\r\n", 404},
        {like, 200},
        {unknownLike, 404},
        {post, 200},
        {like, 200},
        {"POST /tullo/api/generateId HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 405},
        {"GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n", 200},
        {"GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 200},
    };
    std::string wire;
    std::vector<int> expected;
    for (const auto& [request, status] : requests) {
        wire += request;
        expected.push_back(status);
    }
    RawConnection connection(http->Port());
    ASSERT_TRUE(connection.Send(wire));
    // Waiting for the close also makes sure that all the answers have been received before they
    // are compared.
    EXPECT_TRUE(connection.ClosedWithin(std::chrono::seconds(10)));  // after the last, as it asked
    EXPECT_EQ(Statuses(connection.Received()), expected) << connection.Received().substr(0, 2000);
}

TEST_F(HttpTest, AClientThatExpectsContinueGetsItBeforeSendingTheBody) {
    const std::string user = NewUser();
    const std::string body = "user_id=" + user;
    RawConnection connection(http->Port());
    ASSERT_TRUE(connection.Send("POST /tullo/api/getWallPost HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n"));
    // The body is held back until this arrives; a server that waited silently for the body would
    // leave both sides waiting.
    ASSERT_TRUE(connection.Receive("HTTP/1.1 100 Continue\r\n\r\n", std::chrono::seconds(10)));
    EXPECT_EQ(connection.Received().find("HTTP/1.1 100 Continue"), 0u);
    ASSERT_TRUE(connection.Send(body));
    EXPECT_TRUE(connection.Receive("\"result\":[]", std::chrono::seconds(10))) << connection.Received();
    // The interim 100 and the final 200 are both status lines, so both are counted, in this order.
    EXPECT_EQ(Statuses(connection.Received()), (std::vector<int>{100, 200}));
}

TEST_F(HttpTest, ConnectionsOverTheLimitWaitUntilOneCloses) {
    http->Stop();
    HttpServerOptions options = TestOptions();
    options.maxConnections = 2;
    StartServer(options);
    // Held by pointer so that it can be closed halfway through the test while idle2 stays open.
    auto idle1 = std::make_unique<RawConnection>(http->Port());
    RawConnection idle2(http->Port());
    ASSERT_TRUE(idle1->Connected() && idle2.Connected());
    // Both are accepted once they have sent something the server reads.
    idle1->Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_TRUE(idle2.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n"));
    // Waiting here also collects what the server sends, which the next line looks at. A connection
    // that stays open after its answer goes on occupying one of the two places.
    EXPECT_FALSE(idle1->ClosedWithin(std::chrono::milliseconds(300)));
    ASSERT_NE(idle1->Received().find("200 OK"), std::string::npos);

    httplib::Client third("127.0.0.1", http->Port());
    third.set_read_timeout(std::chrono::milliseconds(500));
    // The system may complete the TCP connection on its own while the server is not accepting, so
    // a successful connect proves nothing. The sign of waiting is that no answer comes before the
    // read timeout.
    EXPECT_FALSE(third.Get("/healthz"));
    // Closing the first connection frees a place, and the next client must then be served without
    // a restart.
    idle1.reset();
    httplib::Client fourth("127.0.0.1", http->Port());
    fourth.set_read_timeout(std::chrono::seconds(10));
    auto res = fourth.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// Each serving thread accepts from the one listening socket and holds its share of the
// connection limit: as many connections as the limit are all served, whichever thread takes
// each, and a like answered from the batcher's thread reaches every one of them.
TEST_F(HttpTest, EveryServingThreadTakesConnectionsUpToTheWholeLimit) {
    // The user and the post are made on the fixture's first server and remain valid through both
    // restarts below, because the backend stays the same.
    const std::string user = NewUser();
    const std::string post = ValueText(Parse(Upload(user, testing::MakePng(8, 8))->body)["result"]["wall_post_id"]);
    for (const unsigned threads : {2u, 3u}) {
        SCOPED_TRACE(threads);
        http->Stop();
        HttpServerOptions options = TestOptions();
        options.threads = threads;
        // Four connections for two threads and six for three, so two for each thread if its share
        // is used in full.
        options.maxConnections = 2 * threads;
        options.headerTimeout = std::chrono::minutes(1);  // the connections answered stay open
        StartServer(options);
        std::vector<std::unique_ptr<RawConnection>> open;
        for (std::size_t i = 0; i < options.maxConnections; ++i) {
            // Kept in `open` so that none closes before all are answered. If one thread stopped
            // accepting below its share, the last connections would get no answer.
            open.push_back(std::make_unique<RawConnection>(http->Port()));
            // Even numbers like and odd ones unlike. The resulting count depends on the order, so
            // below just the presence of a count is checked.
            ASSERT_TRUE(open.back()->Send(FormRequest(
                "wallPostlikeDislike", "user_id=" + user + "&wall_post_id=" + post + "&like_dislike=" + (i % 2 ? "0" : "1"))));
        }
        // Receiving starts after all requests are sent, so the connections are all open together.
        for (std::size_t i = 0; i < open.size(); ++i) {
            EXPECT_TRUE(open[i]->Receive("\"count_like\"", std::chrono::seconds(10))) << i << ": " << open[i]->Received();
        }
    }
}

TEST_F(HttpTest, StoppingWithKeepAliveConnectionsStillOpenIsClean) {
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<RawConnection>(http->Port()));
        open.back()->Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
    }
    for (auto& connection : open) {
        // Still open after its answer, which establishes that the stop below really meets live
        // keep-alive connections.
        EXPECT_FALSE(connection->ClosedWithin(std::chrono::milliseconds(200)));
        EXPECT_NE(connection->Received().find("200 OK"), std::string::npos);
    }
    http->Stop();  // with the connections open: RESTinio alone would release them into freed memory
    for (auto& connection : open) EXPECT_TRUE(connection->ClosedWithin(std::chrono::seconds(5)));
}

// Connections arriving while the server stops: an accept finishing on one thread must not
// meet the listening socket's close on another (ThreadSanitizer and ASan watch this one).
TEST_F(HttpTest, StoppingWhileClientsKeepConnectingIsClean) {
    for (int round = 0; round < 10; ++round) {
        // The first round uses the server that SetUp started; later rounds need a new one because
        // the round before stopped theirs.
        if (round > 0) StartServer(TestOptions());
        const std::uint16_t port = http->Port();
        std::atomic<bool> stopped{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c) {
            clients.emplace_back([&] {
                while (!stopped) {
                    RawConnection connection(port);
                    if (connection.Connected() && connection.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n") &&
                        connection.Receive("200 OK", std::chrono::milliseconds(500))) {
                        ++answered;
                    }
                }
            });
        }
        while (answered < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Called while the clients are still looping: `stopped` is set only afterwards, so new
        // connections keep arriving throughout the stop.
        http->Stop();
        stopped = true;
        // The threads refer to this round's local variables and must end before these go out of
        // scope.
        for (auto& client : clients) client.join();
        // Stopped means closed: nothing answers on the port any more.
        RawConnection late(port);
        // The whole exchange has to fail, not one particular step of it: it does not matter
        // whether connecting, sending or receiving is where it ends.
        EXPECT_FALSE(late.Connected() && late.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n") &&
                     late.Receive("200 OK", std::chrono::milliseconds(200)))
            << "round " << round;
    }
}

// A storage whose every operation fails, to see what a failing handler answers.
class FailingStorage final : public Storage {
  public:
    // Chooses what Fail() throws: a StorageError, or a value that is no exception class at all.
    explicit FailingStorage(bool throwNonStandard) : nonStandard_(throwNonStandard) {}
    UserKey AddUser(std::string_view, std::int64_t) override { Fail(); }
    std::optional<UserKey> FindUser(std::string_view) override { Fail(); }
    std::vector<CatalogueItem> Catalogue() override { Fail(); }
    bool SeedCatalogue(const std::vector<CatalogueItem>&) override { Fail(); }
    bool UpdateItem(int, std::optional<std::int64_t>, std::optional<int>) override { Fail(); }
    std::int64_t CatalogueVersion() override { Fail(); }
    std::optional<Coupon> FindActiveCoupon(std::string_view) override { Fail(); }
    void PutCoupon(std::string_view, double) override { Fail(); }
    bool DisableCoupon(std::string_view) override { Fail(); }
    std::vector<Coupon> Coupons() override { Fail(); }
    PostId AddPost(UserKey, std::string_view, std::int64_t) override { Fail(); }
    std::vector<WallPostView> Posts(std::optional<UserKey>, std::size_t) override { Fail(); }
    std::vector<WallPostRecord> PostRecords() override { Fail(); }
    std::optional<std::string> RemovePost(PostId) override { Fail(); }
    std::optional<std::int64_t> SetLike(UserKey, PostId, bool) override { Fail(); }
    std::int64_t AddPurchase(UserKey, int, std::string_view, std::int64_t, const PurchaseCheck&) override {
        Fail();
    }
    std::vector<Purchase> Purchases() override { Fail(); }

  private:
    // [[noreturn]] is what lets the overrides above have return types and yet no return statement.
    [[noreturn]] void Fail() const {
        // An int does not derive from std::exception, so a handler that catches only that type
        // would miss it; it takes a catch (...) to turn this into an answer.
        if (nonStandard_) throw 42;
        // The path in the message is a marker: the test searches bodies and headers for
        // "secret-path" to see that the reason stays inside the server.
        throw StorageError("disk I/O error at /srv/private/secret-path");
    }
    bool nonStandard_;
};

TEST(HttpFailingHandlers, AThrowingHandlerAnswersAGenericFailureAndTheServerKeepsServing) {
    // A storage failure is 503 (the storage is unavailable), anything else 500; neither says why.
    for (const bool nonStandard : {false, true}) {
        SCOPED_TRACE(nonStandard ? "throws an int" : "throws a StorageError");
        const int expected = nonStandard ? 500 : 503;
        testing::TempDir dir;
        FailingStorage storage(nonStandard);
        MediaStore media(dir.Path() / "media");
        Api api(storage, media, ApiSettings{});
        std::ostringstream logText;
        RequestLog log(logText);
        // Declared after the storage, the media store, the API and the log, and so destroyed
        // first, while everything it was given still exists.
        HttpServer http(TestOptions(), api, media, log);
        http.Start();
        httplib::Client client("127.0.0.1", http.Port());
        // The second round shows that the failures of the first have not cost the server its
        // ability to answer.
        for (int round = 0; round < 2; ++round) {
            for (const char* path : {"/tullo/api/generateId", "/tullo/api/getClothes", "/healthz"}) {
                auto res = client.Get(path);
                ASSERT_TRUE(res) << path;
                EXPECT_EQ(res->status, expected);
                EXPECT_EQ(FlagOf(Parse(res->body)), "0");
                EXPECT_EQ(res->body.find("secret-path"), std::string::npos);
                // Headers are searched as well as the body, since an error text could leave by
                // either.
                for (const auto& [name, value] : res->headers)
                    EXPECT_EQ(value.find("secret-path"), std::string::npos) << name;
            }
            auto res = client.Post("/tullo/api/getWallPost", FormBody({{"user_id", std::string(32, 'a')}}),
                                   "application/x-www-form-urlencoded");
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, expected);
            if (!nonStandard) {
                EXPECT_NE(res->body.find("storage is unavailable"), std::string::npos) << res->body;
            }
        }
    }
}

TEST(HttpStorageFaults, AFullDiskOrAMissingPictureFolderRefusesWritesWith503ReadsGoOnAndItRecoversAlone) {
    testing::TempDir dir;
    // Declared after `dir`, so it is destroyed first, while the folder it sits in still exists.
    testing::SmallDisk disk(dir.Path() / "disk");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto data = dir.Path() / "disk";
    // The database and the picture folder both lie on the small disk, so filling it hits both
    // kinds of write.
    std::unique_ptr<Storage> storage = OpenStorage(ParseDatabaseUrl("sqlite:" + (data / "db.sqlite3").string(), data), 4);
    SeedCatalogueOnFirstStart(*storage);
    MediaStore media(data / "media");
    ApiSettings settings = testing::Backend::DefaultSettings();
    settings.maxPostsPerMinute = 0;
    settings.storageFailureShown = std::chrono::milliseconds(300);
    Api api(*storage, media, settings);
    std::ostringstream logText;
    RequestLog log(logText);
    HttpServer http(TestOptions(), api, media, log);
    http.Start();
    httplib::Client client("127.0.0.1", http.Port());
    client.set_read_timeout(std::chrono::seconds(10));
    const std::string user = Parse(client.Get("/tullo/api/generateId")->body)["result"]["user_id"].get<std::string>();
    const std::string png = testing::MakePng(64, 64);
    const auto upload = [&] {
        const httplib::MultipartFormDataItems items = {{"user_id", user, "", ""},
                                                       {"post_image", png, "screenShot.png", "image/png"}};
        return client.Post("/tullo/api/addWallPost", items);
    };
    const auto health = [&] { return client.Get("/healthz"); };
    // Polls until /healthz gives `status` (a failure is shown for a moment after it happens).
    const auto healthBecomes = [&](int status) {
        // At most 200 tries 50 ms apart, about 10 seconds, which is far longer than the 300 ms set
        // above for showing a failure. It returns as soon as the status fits.
        for (int i = 0; i < 200; ++i) {
            if (health()->status == status) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // A first success on the healthy disk: it shows that later refusals come from the disk, and
    // leaves the one post that the wall must still show.
    ASSERT_EQ(upload()->status, 200);
    EXPECT_EQ(health()->status, 200);

    disk.Fill();
    const auto refused = upload();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(FlagOf(Parse(refused->body)), "0");
    EXPECT_NE(refused->body.find("storage is unavailable"), std::string::npos) << refused->body;
    EXPECT_EQ(refused->body.find(data.string()), std::string::npos);  // no path leaves the server
    // Asked right after the refused upload, while that failure is still being shown.
    const auto unhealthy = health();
    EXPECT_EQ(unhealthy->status, 503);
    EXPECT_NE(unhealthy->body.find("writes failing"), std::string::npos) << unhealthy->body;
    // Reads go on.
    EXPECT_EQ(client.Get("/tullo/api/getClothes")->status, 200);
    const auto wall = client.Post("/tullo/api/getWallPost", FormBody({{"user_id", user}}),
                                  "application/x-www-form-urlencoded");
    EXPECT_EQ(wall->status, 200);
    // Just the first post: the refused upload must not have left an entry without a picture.
    EXPECT_EQ(Parse(wall->body)["result"].size(), 1u);

    disk.Free();  // space is back: no restart needed
    EXPECT_TRUE(healthBecomes(200));
    EXPECT_EQ(upload()->status, 200);

    std::filesystem::remove_all(data / "media");
    // No upload is needed to notice this; the missing folder alone turns /healthz to 503, and the
    // body names it.
    EXPECT_TRUE(healthBecomes(503));
    EXPECT_NE(health()->body.find("picture folder"), std::string::npos);
    EXPECT_EQ(upload()->status, 200);  // the folder is made again
    EXPECT_TRUE(healthBecomes(200));
    // Stopped before the log text is read, as the server's threads write to it. The log is where
    // the failure is recorded, while the client was told only that the storage is unavailable.
    http.Stop();
    EXPECT_NE(logText.str().find("storage error"), std::string::npos);
}

}  // namespace
}  // namespace server
