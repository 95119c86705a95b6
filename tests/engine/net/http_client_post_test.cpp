/*
 * Checks what POST requests look like when they reach the server, both URL-encoded forms and
 * multipart uploads. The fixture scripts one route for each kind, the tests send through the
 * shared client, and the assertions then read the server's record of the request: raw body,
 * decoded fields, parts and headers. Field order, binary content and the absence of extra headers
 * are checked there, because the client's own result can't show them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/net/http_client_fixture.h"

namespace engine::test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

class HttpClientPostTest : public HttpClientTest {
  protected:
    // GoogleTest runs this before each test body, once the fixture's server and client exist, so
    // both routes are ready before anything is sent.
    void SetUp() override {
        server.Answer("POST", "/form", {.body = R"({"status":"1"})"});
        server.Answer("POST", "/upload", {.body = "stored"});
    }

    // Uses EXPECT because the fatal ASSERT macros need a function returning void. When nothing
    // arrived it returns an empty record, as calling front() on an empty vector is undefined; the
    // comparisons that follow then fail normally.
    RecordedRequest OnlyRequest() {
        const auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }
};

TEST_F(HttpClientPostTest, FormFieldsAreEscapedAndKeepTheirOrder) {
    // Not in name order, with an empty value, the form's own delimiters, '+', spaces and UTF-8.
    const Fields fields = {{"user_id", ""},
                           {"coupon_code", "a&b=c+d e"},
                           {"name", "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93"},
                           {"plain", "AZaz09-._~"},
                           {"a b", "%41"}};
    const auto request = client.PostForm(server.Url("/form"), fields);
    Await(request);

    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Body(), R"({"status":"1"})");
    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.contentType, "application/x-www-form-urlencoded");
    // A space becomes %20 and not '+', and a literal '+' becomes %2B, so the two can't be
    // confused. The value "%41" is sent as "%2541"; left unescaped, it would be decoded as "A".
    // UTF-8 is escaped byte by byte, and letters, digits and "-._~" pass unchanged.
    EXPECT_EQ(received.body,
              "user_id=&coupon_code=a%26b%3Dc%2Bd%20e&name=%C3%A9t%C3%A9%20%E2%9C%93"
              "&plain=AZaz09-._~&a%20b=%2541");
    // The server's decoded view must match the input pair for pair, including order and the empty
    // value.
    EXPECT_EQ(received.formFields, fields);
}

TEST_F(HttpClientPostTest, EmptyFormSendsEmptyBody) {
    Await(client.PostForm(server.Url("/form"), {}));

    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.body, "");
    // The zero length is stated explicitly, so the server knows that no body follows.
    EXPECT_EQ(received.Header("Content-Length"), "0");
    EXPECT_EQ(received.contentType, "application/x-www-form-urlencoded");
}

TEST_F(HttpClientPostTest, MultipartCarriesTextFieldsThenTheFileIntact) {
    // Binary with NULs, CRLFs and dash runs that look like a part boundary.
    std::vector<std::uint8_t> png;
    // The cast keeps the low 8 bits, so i = 37 gives 259 and is stored as 3. As 7 is odd, each run
    // of 256 steps visits every byte value once, NUL included.
    for (int i = 0; i < 4096; ++i) png.push_back(static_cast<std::uint8_t>(i * 7));
    const std::string lookalike = "\r\n--------------------------\r\n\0--\r\n";
    // Inserting at offset 100 leaves pattern bytes on both sides, so damage before or after the
    // insert would show.
    png.insert(png.begin() + 100, lookalike.begin(), lookalike.end());

    const auto request = client.PostMultipart(server.Url("/upload"), {{"user_id", "u-77"}, {"note", "a b&c"}},
                                              FilePart{.fieldName = "post_image",
                                                       .fileName = "screenShot.png",
                                                       .contentType = "image/png",
                                                       .bytes = png});
    Await(request);

    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Body(), "stored");
    const RecordedRequest received = OnlyRequest();
    // rfind with position 0 is a starts-with test. Only the prefix is compared, since the boundary
    // after it isn't known to the test.
    EXPECT_EQ(received.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << received.contentType;
    // Fatal on a mismatch, because the checks below index parts 0 to 2 directly.
    ASSERT_EQ(received.parts.size(), 3u);
    EXPECT_EQ(received.FieldNames(), (std::vector<std::string>{"user_id", "note", "post_image"}));
    // Plain text fields must carry neither a file name nor a type of their own; only the third
    // part is a file.
    for (int i : {0, 1}) {
        EXPECT_EQ(received.parts[i].fileName, "") << received.parts[i].name;
        EXPECT_EQ(received.parts[i].contentType, "") << received.parts[i].name;
    }
    EXPECT_EQ(received.parts[0].Text(), "u-77");
    EXPECT_EQ(received.parts[1].Text(), "a b&c");
    EXPECT_EQ(received.parts[2].fileName, "screenShot.png");
    EXPECT_EQ(received.parts[2].contentType, "image/png");
    EXPECT_EQ(received.parts[2].bytes, png);
}

TEST_F(HttpClientPostTest, LargePostsSendNoHeadersButTheirContentType) {
    // curl asks "Expect: 100-continue" before large bodies; some servers never answer it.
    const std::string big(1536 * 1024, 'x');
    // Both posts carry 1572864 bytes and are in flight together, so the order in which the server
    // records them isn't fixed. The size checks at the end therefore look requests up by path.
    const auto form = client.PostForm(server.Url("/form"), {{"blob", big}});
    const auto upload =
        client.PostMultipart(server.Url("/upload"), {{"user_id", "u"}},
                             FilePart{.fieldName = "post_image",
                                      .fileName = "a.png",
                                      .contentType = "image/png",
                                      .bytes = std::vector<std::uint8_t>(big.begin(), big.end())});
    ASSERT_TRUE(client.WaitIdle(kCap));

    EXPECT_EQ(form->Error(), "");
    EXPECT_EQ(upload->Error(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& received : requests) {
        EXPECT_FALSE(received.HasHeader("Expect")) << received.path << ": " << received.Header("Expect");
        for (const auto& [name, value] : received.headers) {
            EXPECT_TRUE(name == "Host" || name == "Accept" || name == "Content-Type" ||
                        name == "Content-Length")
                << received.path << ": unexpected header " << name << ": " << value;
        }
    }
    // The at() calls throw if a request or part is absent, which GoogleTest reports as a failure.
    // Part 1 is the file, after the user_id field.
    EXPECT_EQ(server.RequestsTo("/form").at(0).Field("blob").size(), big.size());
    EXPECT_EQ(server.RequestsTo("/upload").at(0).parts.at(1).bytes.size(), big.size());
}

}  // namespace
}  // namespace engine::test
