// Every endpoint and every field it reads, tried over real HTTP with missing, empty, 1 MB
// and hostile values (SQL, path traversal plain and percent-encoded, NUL bytes, invalid
// UTF-8, non-ASCII, numbers of the wrong form). Each case must give exactly its expected
// answer, change the database only as that answer says, and leave every file outside the
// data folder as it was.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>

#include "server/user_token.h"
#include "tests/server/security_support.h"

namespace server {
namespace {

using testing::Exchange;
using testing::FlagOf;
using testing::Parse;
using testing::PercentEncode;
using testing::RawAnswer;
using testing::ServedBackend;

constexpr std::size_t kOneMegabyte = 1u << 20;

// One hostile value. `raw`: put into the request as it is, not percent-encoded first.
struct Hostile {
    std::string label;
    std::optional<std::string> value;  // nothing: the field is left out
    bool raw = false;
};

std::vector<Hostile> CommonValues() {
    return {
        {"missing", std::nullopt},
        {"empty", ""},
        {"1 MB", std::string(kOneMegabyte, 'A')},
        {"SQL or", "' OR 1=1 --"},
        {"SQL drop", "1; DROP TABLE users; --"},
        {"SQL quote", "x\" OR \"\"=\""},
        {"traversal", "../../etc/passwd"},
        {"traversal encoded once", "%2e%2e%2f%2e%2e%2fetc%2fpasswd", true},
        {"traversal encoded twice", "%2e%2e%2f%2e%2e%2fetc%2fpasswd"},
        {"absolute path", "/etc/passwd"},
        {"NUL only", std::string(1, '\0')},
        {"invalid UTF-8", "\xff\xfe\xc3"},
        {"non-ASCII",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\x89"},
        {"control characters", "a\r\nb\tc\x01"},
    };
}

std::vector<Hostile> NumberValues() {
    return {
        {"negative", "-1"},
        {"zero", "0"},
        {"huge", "99999999999999999999"},
        {"large", "999999999999999999"},
        {"exponent", "1e3"},
        {"hex", "0x1F"},
        {"plus sign", "+1"},
        {"spaced", " 1 "},
        {"fraction", "1.0"},
        {"boolean", "true"},
        {"JSON array", "[1]"},
        {"JSON null", "null"},
    };
}

// Variants that keep the valid value as a prefix or change its case, for fields compared
// exactly (ids, codes).
std::vector<Hostile> NearValues(const std::string& valid) {
    std::string upper = valid;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string lower = valid;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<Hostile> values = {
        {"valid then NUL", valid + std::string(1, '\0') + "x"},
        {"valid then space", valid + " "},
        {"valid then SQL", valid + "' OR '1'='1"},
    };
    if (upper != valid) values.push_back({"valid upper case", upper});
    if (lower != valid) values.push_back({"valid lower case", lower});
    return values;
}

std::vector<Hostile> Join(std::vector<Hostile> a, const std::vector<Hostile>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The form decoder refuses a body whose decoded text is not UTF-8, whatever the field.
bool RefusedByFormDecoding(const Hostile& v) {
    return v.label == "invalid UTF-8";
}

// What a case must give. `status` 0: the connection is closed without an answer.
struct Expected {
    int status = 0;
    std::string flag;                          // the success flag's value text; empty: not JSON
    std::map<std::string, std::int64_t> rows;  // rows added per table (others unchanged)
    int newPictures = 0;                       // files added to the media folder
};

Expected Fails(int status) {
    return Expected{status, "0", {}, 0};
}

// One request: a method and path, and for POST a body with its content type.
struct Request {
    Request(std::string m, std::string t, std::string type, std::string b)
        : method(std::move(m)), target(std::move(t)), contentType(std::move(type)), body(std::move(b)) {}

    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    std::string headers;  // further header lines, each ending in CRLF

    std::string Wire() const {
        std::string text =
            method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
        if (method == "POST") {
            text += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n";
        }
        return text + "\r\n" + body;
    }
};

using Fields = std::vector<std::pair<std::string, Hostile>>;

std::string FormBody(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!value.value) continue;
        if (!body.empty()) body += '&';
        body += name + "=" + (value.raw ? *value.value : PercentEncode(*value.value));
    }
    return body;
}

constexpr std::string_view kBoundary = "securityB0undary7";

// The upload as the game sends it: "user_id", then the file part "post_image". A missing
// file name makes the picture a plain text field.
Request Upload(const Hostile& userId, const std::optional<std::string>& picture,
               const std::optional<std::string>& fileName) {
    std::string body;
    const std::string dash = "--" + std::string(kBoundary);
    if (userId.value) {
        body +=
            dash + "\r\nContent-Disposition: form-data; name=\"user_id\"\r\n\r\n" + *userId.value + "\r\n";
    }
    if (picture) {
        body += dash + "\r\nContent-Disposition: form-data; name=\"post_image\"";
        if (fileName) body += "; filename=\"" + *fileName + "\"\r\nContent-Type: image/png";
        body += "\r\n\r\n" + *picture + "\r\n";
    }
    body += dash + "--\r\n";
    return Request{"POST", "/tullo/api/addWallPost",
                   "multipart/form-data; boundary=" + std::string(kBoundary), body};
}

// A form endpoint's fields as multipart text parts, which the server also reads; their values
// arrive as they are, with no percent-decoding and no check that they are UTF-8.
Request MultipartForm(const std::string& endpoint, const Fields& fields) {
    std::string body;
    const std::string dash = "--" + std::string(kBoundary);
    for (const auto& [name, value] : fields) {
        if (!value.value) continue;
        body += dash + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + *value.value +
                "\r\n";
    }
    body += dash + "--\r\n";
    return Request{"POST", "/tullo/api/" + endpoint,
                   "multipart/form-data; boundary=" + std::string(kBoundary), body};
}

struct Case {
    std::string name;
    Request request;
    Expected expected;
    // Further checks of the answer and the state (the stored coupon code, the picture bytes).
    std::function<void(const RawAnswer&)> check;
};

class SecuritySweep : public testing::StorageTest {
  protected:
    void SetUp() override {
        testing::StorageTest::SetUp();
        if (IsSkipped()) return;
        ApiSettings settings = testing::Backend::DefaultSettings();
        // The sweep posts more than a minute's share; the limit has its own tests.
        settings.maxPostsPerMinute = 0;
        served = std::make_unique<ServedBackend>(GetParam(), settings);
        user = served->NewUser();
        const Json posted = Parse(served->api->AddWallPost(Form{{"user_id", user}}, testing::MakePng(8, 8)));
        ASSERT_EQ(FlagOf(posted), "1") << posted;
        post = std::to_string(posted["result"]["wall_post_id"].get<PostId>());
        picture =
            std::filesystem::path(posted["result"]["post_image"].get<std::string>()).filename().string();
        served->storage->PutCoupon("SAVE15", 15);
        rows = std::make_unique<testing::RowCounter>(GetParam(), served->dbUrl);
    }

    Request FormRequest(const std::string& endpoint, const Fields& fields) const {
        return Request{"POST", "/tullo/api/" + endpoint, "application/x-www-form-urlencoded",
                       FormBody(fields)};
    }

    // The valid fields of a form endpoint with one of them replaced.
    Fields With(Fields fields, const std::string& name, const Hostile& value) const {
        for (auto& [fieldName, fieldValue] : fields) {
            if (fieldName == name) fieldValue = value;
        }
        return fields;
    }

    Hostile Valid(std::string value) const { return Hostile{"valid", std::move(value)}; }

    std::vector<Case> Cases() const;
    void Run(const Case& c);

    std::unique_ptr<ServedBackend> served;
    std::unique_ptr<testing::RowCounter> rows;
    std::string user;
    std::string post;
    std::string picture;
};

std::vector<Case> SecuritySweep::Cases() const {
    std::vector<Case> cases;
    const Hostile validUser = Valid(user);
    const std::vector<Hostile> userIds = Join(Join(CommonValues(), NearValues(user)),
                                              {{"unknown id of the right form", std::string(32, 'a')},
                                               {"33 hex characters", "0123456789abcdef0123456789abcdef0"}});
    const auto text = Join(Join(CommonValues(), NumberValues()), NearValues("SAVE15"));
    const auto numbers = Join(CommonValues(), NumberValues());

    // getWallPost: the wall is public, so an unknown user still gets the posts, flagged 0.
    for (const Hostile& v : Join(userIds, NumberValues())) {
        if (RefusedByFormDecoding(v)) {
            cases.push_back({"getWallPost user_id " + v.label,
                             FormRequest("getWallPost", {{"user_id", v}}),
                             Fails(400),
                             {}});
            continue;
        }
        cases.push_back({"getWallPost user_id " + v.label, FormRequest("getWallPost", {{"user_id", v}}),
                         Fails(403),
                         [](const RawAnswer& a) { EXPECT_EQ(Parse(a.body)["result"].size(), 1u); }});
    }

    // wallPostlikeDislike.
    const Fields like = {{"user_id", validUser}, {"wall_post_id", Valid(post)}, {"like_dislike", Valid("1")}};
    for (const Hostile& v : Join(userIds, NumberValues())) {
        cases.push_back({"wallPostlikeDislike user_id " + v.label,
                         FormRequest("wallPostlikeDislike", With(like, "user_id", v)),
                         Fails(RefusedByFormDecoding(v) ? 400 : 403),
                         {}});
    }
    for (const Hostile& v : Join(numbers, NearValues(post))) {
        const bool wellFormed = v.label == "zero" || v.label == "large";  // no such post
        cases.push_back({"wallPostlikeDislike wall_post_id " + v.label,
                         FormRequest("wallPostlikeDislike", With(like, "wall_post_id", v)),
                         Fails(wellFormed ? 404 : 400),
                         {}});
    }
    for (const Hostile& v : Join(numbers, NearValues("1"))) {
        // "0" takes back a like the user has not given: accepted, nothing changes.
        const Expected expected = v.label == "zero" ? Expected{200, "1", {}, 0} : Fails(400);
        cases.push_back({"wallPostlikeDislike like_dislike " + v.label,
                         FormRequest("wallPostlikeDislike", With(like, "like_dislike", v)),
                         expected,
                         {}});
    }

    // couponValidate: only the exact code of an active coupon is accepted.
    const Fields coupon = {{"user_id", validUser}, {"coupon_code", Valid("SAVE15")}};
    for (const Hostile& v : Join(userIds, NumberValues())) {
        cases.push_back({"couponValidate user_id " + v.label,
                         FormRequest("couponValidate", With(coupon, "user_id", v)),
                         Fails(RefusedByFormDecoding(v) ? 400 : 403),
                         {}});
    }
    for (const Hostile& v : text) {
        if (RefusedByFormDecoding(v)) {
            cases.push_back({"couponValidate coupon_code " + v.label,
                             FormRequest("couponValidate", With(coupon, "coupon_code", v)),
                             Fails(400),
                             {}});
            continue;
        }
        cases.push_back({"couponValidate coupon_code " + v.label,
                         FormRequest("couponValidate", With(coupon, "coupon_code", v)),
                         Fails(v.label == "1 MB" ? 400 : 404), [](const RawAnswer& a) {
                             EXPECT_EQ(testing::ValueText(Parse(a.body)["result"]["discount"]), "0");
                         }});
    }

    // productPurchase: the coupon code is recorded as sent, whatever it is; an over-long one is
    // cut to the longest code there can be, the purchase still kept.
    const Fields purchase = {
        {"user_id", validUser}, {"coupon_code", Valid("SAVE15")}, {"cloth_id", Valid("7")}};
    for (const Hostile& v : Join(userIds, NumberValues())) {
        cases.push_back({"productPurchase user_id " + v.label,
                         FormRequest("productPurchase", With(purchase, "user_id", v)),
                         Fails(RefusedByFormDecoding(v) ? 400 : 403),
                         {}});
    }
    const auto keptCut = [this](const RawAnswer& a) {
        EXPECT_EQ(testing::ValueText(Parse(a.body)["result"]["coupon_code_cut"]), "1");
        const auto purchases = served->storage->Purchases();
        ASSERT_FALSE(purchases.empty());
        EXPECT_EQ(purchases.back().couponCode.size(), kMaxCouponCodeBytes);
        EXPECT_TRUE(purchases.back().check.couponCut);
        EXPECT_EQ(purchases.back().check.coupon, CouponCheck::Invalid);
    };
    for (const Hostile& v : text) {
        if (v.label == "1 MB") {
            cases.push_back({"productPurchase coupon_code 1 MB",
                             FormRequest("productPurchase", With(purchase, "coupon_code", v)),
                             Expected{200, "1", {{"purchases", 1}}, 0}, keptCut});
            continue;
        }
        if (RefusedByFormDecoding(v)) {
            cases.push_back({"productPurchase coupon_code " + v.label,
                             FormRequest("productPurchase", With(purchase, "coupon_code", v)),
                             Fails(400),
                             {}});
            continue;
        }
        std::string sent = v.value.value_or("");
        if (v.raw) sent = "../../etc/passwd";  // the server decodes the percent-encoding once
        cases.push_back({"productPurchase coupon_code " + v.label,
                         FormRequest("productPurchase", With(purchase, "coupon_code", v)),
                         Expected{200, "1", {{"purchases", 1}}, 0}, [this, sent](const RawAnswer&) {
                             const auto purchases = served->storage->Purchases();
                             ASSERT_FALSE(purchases.empty());
                             EXPECT_EQ(purchases.back().couponCode, sent);
                             EXPECT_EQ(purchases.back().slot, 7);
                         }});
    }
    for (const Hostile& v : text) {
        if (v.label == "1 MB") {
            cases.push_back({"productPurchase multipart coupon_code 1 MB",
                             MultipartForm("productPurchase", With(purchase, "coupon_code", v)),
                             Expected{200, "1", {{"purchases", 1}}, 0}, keptCut});
            continue;
        }
        const std::string sent = v.value.value_or("");
        cases.push_back({"productPurchase multipart coupon_code " + v.label,
                         MultipartForm("productPurchase", With(purchase, "coupon_code", v)),
                         Expected{200, "1", {{"purchases", 1}}, 0}, [this, sent](const RawAnswer&) {
                             const auto purchases = served->storage->Purchases();
                             ASSERT_FALSE(purchases.empty());
                             EXPECT_EQ(purchases.back().couponCode, sent);
                         }});
        cases.push_back({"couponValidate multipart coupon_code " + v.label,
                         MultipartForm("couponValidate", With(coupon, "coupon_code", v)),
                         Fails(404),
                         {}});
    }
    for (const Hostile& v : Join(numbers, {{"last slot", "34"}, {"past the last slot", "35"}})) {
        const bool slot = v.label == "zero" || v.label == "last slot";
        const Expected expected = slot ? Expected{200, "1", {{"purchases", 1}}, 0} : Fails(400);
        cases.push_back({"productPurchase cloth_id " + v.label,
                         FormRequest("productPurchase", With(purchase, "cloth_id", v)),
                         expected,
                         {}});
    }

    // addWallPost: a known user, a complete PNG; the client's file name is never used.
    const std::string png = testing::MakePng(8, 8);
    for (const Hostile& v : userIds) {
        cases.push_back({"addWallPost user_id " + v.label, Upload(v, png, "screenShot.png"), Fails(403), {}});
    }
    for (const Hostile& v : CommonValues()) {
        const int status = v.value ? 415 : 400;  // not a PNG, or no file part at all
        cases.push_back({"addWallPost post_image " + v.label,
                         Upload(validUser, v.value, "screenShot.png"),
                         Fails(status),
                         {}});
    }
    for (const Hostile& v : CommonValues()) {
        if (!v.value) {
            cases.push_back(
                {"addWallPost file name missing", Upload(validUser, png, std::nullopt), Fails(400), {}});
            continue;
        }
        // A quote, NUL or line break cannot stand in the part's quoted file name: the part is
        // malformed. Any other name is accepted and ignored.
        const bool breaksHeader =
            v.label == "SQL quote" || v.label == "NUL only" || v.label == "control characters";
        cases.push_back({"addWallPost file name " + v.label,
                         Upload(validUser, png, *v.value),
                         breaksHeader ? Fails(400) : Expected{200, "1", {{"posts", 1}}, 1},
                         {}});
    }

    // The two GET endpoints and /healthz read no field: a query string of any kind changes nothing.
    for (const Hostile& v : CommonValues()) {
        const std::string query = v.value ? "?user_id=" + (v.raw ? *v.value : PercentEncode(*v.value)) : "";
        const bool tooLong = v.label == "1 MB";  // over the 8 KiB address limit: refused unanswered
        cases.push_back({"generateId query " + v.label,
                         Request{"GET", "/tullo/api/generateId" + query, "", ""},
                         tooLong ? Expected{} : Expected{200, "1", {{"users", 1}}, 0},
                         {}});
        cases.push_back({"getClothes query " + v.label,
                         Request{"GET", "/tullo/api/getClothes" + query, "", ""},
                         tooLong ? Expected{} : Expected{200, "1", {}, 0}, [tooLong](const RawAnswer& a) {
                             if (!tooLong) {
                                 EXPECT_EQ(Parse(a.body)["result"].size(), 35u);
                             }
                         }});
        cases.push_back({"healthz query " + v.label, Request{"GET", "/healthz" + query, "", ""},
                         tooLong ? Expected{} : Expected{200, "", {}, 0}, [tooLong](const RawAnswer& a) {
                             if (!tooLong) {
                                 EXPECT_EQ(a.body, "ok\n");
                             }
                         }});
    }

    // Pictures: only names of the server's own form, and only in the media folder.
    auto noPicture = [](const RawAnswer& a) { EXPECT_EQ(a.body, "no such picture\n"); };
    for (const Hostile& v : Join(CommonValues(), NearValues(picture))) {
        if (v.label == "1 MB") {
            cases.push_back(
                {"media name 1 MB", Request{"GET", "/tullo/media/" + *v.value, "", ""}, Expected{}, {}});
            continue;
        }
        const std::string name = v.value ? (v.raw ? *v.value : PercentEncode(*v.value)) : "";
        cases.push_back({"media name " + v.label, Request{"GET", "/tullo/media/" + name, "", ""},
                         Expected{404, "", {}, 0}, noPicture});
    }
    for (const std::string& raw :
         std::vector<std::string>{"../../etc/passwd", "../../secret.png", "..%2f..%2fsecret.png",
                                  "..%2F..%2F..%2Fetc%2Fpasswd", "%2e%2e/%2e%2e/etc/passwd", "./" + picture,
                                  picture + "/", picture + "%00.txt", "%2F" + picture}) {
        cases.push_back({"media raw path " + raw, Request{"GET", "/tullo/media/" + raw, "", ""},
                         Expected{404, "", {}, 0}, noPicture});
    }

    // Bodies of the wrong shape for the form endpoints.
    for (const std::string& endpoint : std::vector<std::string>{"getWallPost", "wallPostlikeDislike",
                                                                "couponValidate", "productPurchase"}) {
        const std::string valid =
            "user_id=" + user + "&wall_post_id=" + post + "&like_dislike=1&coupon_code=SAVE15&cloth_id=7";
        cases.push_back({endpoint + " JSON body",
                         Request{"POST", "/tullo/api/" + endpoint, "application/json",
                                 "{\"user_id\":\"" + user + "\",\"cloth_id\":7}"},
                         Fails(400),
                         {}});
        cases.push_back({endpoint + " a bad user_id first, the valid one repeated",
                         Request{"POST", "/tullo/api/" + endpoint, "application/x-www-form-urlencoded",
                                 "user_id=x&" + valid},
                         Fails(403),
                         {}});
        cases.push_back({endpoint + " array-style name",
                         Request{"POST", "/tullo/api/" + endpoint, "application/x-www-form-urlencoded",
                                 "user_id[]=" + user},
                         Fails(403),
                         {}});
        cases.push_back(
            {endpoint + " broken percent-encoding",
             Request{"POST", "/tullo/api/" + endpoint, "application/x-www-form-urlencoded", valid + "&x=%zz"},
             Fails(400),
             {}});
        cases.push_back({endpoint + " multipart without a boundary",
                         Request{"POST", "/tullo/api/" + endpoint, "multipart/form-data", valid},
                         Fails(400),
                         {}});
    }

    // Headers: over the size and count limits the request is refused unanswered; a NUL or a
    // bare line feed in a header is not HTTP.
    const Request health{"GET", "/healthz", "", ""};
    auto withHeaders = [&](std::string headers) {
        Request request = health;
        request.headers = std::move(headers);
        return request;
    };
    std::string manyHeaders;
    for (int i = 0; i < 200; ++i) manyHeaders += "X-Field-" + std::to_string(i) + ": x\r\n";
    cases.push_back({"headers 1 MB value",
                     withHeaders("Cookie: " + std::string(kOneMegabyte, 'c') + "\r\n"),
                     Expected{},
                     {}});
    cases.push_back(
        {"headers 1 MB name", withHeaders(std::string(kOneMegabyte, 'n') + ": x\r\n"), Expected{}, {}});
    cases.push_back({"headers 200 fields", withHeaders(manyHeaders), Expected{}, {}});
    cases.push_back(
        {"headers NUL in a value", withHeaders(std::string("X-A: a\0b\r\n", 10)), Expected{}, {}});
    cases.push_back({"headers non-ASCII value",
                     withHeaders("X-A: Gr\xc3\xbc\xc3\x9f"
                                 "e \xff\r\n"),
                     Expected{200, "", {}, 0},
                     {}});

    // Last, the valid requests, so the table shows each endpoint does accept its good form.
    cases.push_back({"wallPostlikeDislike valid",
                     FormRequest("wallPostlikeDislike", like),
                     Expected{200, "1", {{"likes", 1}}, 0},
                     {}});
    cases.push_back(
        {"couponValidate valid", FormRequest("couponValidate", coupon), Expected{200, "1", {}, 0}, {}});
    cases.push_back({"productPurchase valid",
                     FormRequest("productPurchase", purchase),
                     Expected{200, "1", {{"purchases", 1}}, 0},
                     {}});
    cases.push_back({"getWallPost valid",
                     FormRequest("getWallPost", {{"user_id", validUser}}),
                     Expected{200, "1", {}, 0},
                     {}});
    cases.push_back({"media valid", Request{"GET", "/tullo/media/" + picture, "", ""},
                     Expected{200, "", {}, 0}, [png](const RawAnswer& a) { EXPECT_EQ(a.body, png); }});
    return cases;
}

// The data folder may hold only the database's own files and pictures of the server's form.
void ExpectOnlyDataFiles(const std::filesystem::path& dataDir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir)) {
        const std::string name = std::filesystem::relative(entry.path(), dataDir).string();
        const bool database =
            name == "tullo.sqlite3" || name == "tullo.sqlite3-wal" || name == "tullo.sqlite3-shm";
        const bool picture = name.starts_with("media/") &&
                             MediaStore::IsPictureName(entry.path().filename().string()) &&
                             entry.path().parent_path().filename() == "media";
        EXPECT_TRUE(database || picture || name == "media") << "unexpected file in the data folder: " << name;
    }
}

void SecuritySweep::Run(const Case& c) {
    SCOPED_TRACE(c.name);
    const auto rowsBefore = rows->Counts();
    const auto outsideBefore = testing::TreeSnapshot(served->scratch.Path(), "srv/data/");
    const std::size_t picturesBefore = testing::FilesIn(served->media->Folder()).size();

    const RawAnswer answer = Exchange(served->Port(), c.request.Wire());
    if (c.expected.status == 0) {
        EXPECT_FALSE(answer.answered) << answer.status << " " << answer.body.substr(0, 300);
    } else {
        ASSERT_TRUE(answer.answered) << "no answer";
        EXPECT_EQ(answer.status, c.expected.status) << answer.body.substr(0, 300);
        if (!c.expected.flag.empty()) {
            EXPECT_EQ(FlagOf(Parse(answer.body)), c.expected.flag) << answer.body.substr(0, 300);
        }
        if (c.check) c.check(answer);
    }

    auto rowsExpected = rowsBefore;
    for (const auto& [table, added] : c.expected.rows) rowsExpected[table] += added;
    EXPECT_EQ(rows->Counts(), rowsExpected);
    EXPECT_EQ(testing::TreeSnapshot(served->scratch.Path(), "srv/data/"), outsideBefore);
    EXPECT_EQ(testing::FilesIn(served->media->Folder()).size(), picturesBefore + c.expected.newPictures);
}

INSTANTIATE_TEST_SUITE_P(Storage, SecuritySweep, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

TEST_P(SecuritySweep, EveryEndpointAndFieldRefusesHostileValuesAndTouchesNothingElse) {
    const std::vector<Case> cases = Cases();
    std::map<std::string, int> perEndpoint;
    for (const Case& c : cases) {
        Run(c);
        ++perEndpoint[c.name.substr(0, c.name.find(' '))];
    }
    ExpectOnlyDataFiles(served->DataDir());
    // The server is still serving after all of it.
    const RawAnswer health =
        Exchange(served->Port(), "GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(health.status, 200);
    std::string counts;
    for (const auto& [endpoint, n] : perEndpoint) counts += " " + endpoint + "=" + std::to_string(n);
    RecordProperty("cases", static_cast<int>(cases.size()));
    std::cout << "[ cases    ] " << cases.size() << ":" << counts << "\n";
}

}  // namespace
}  // namespace server
