// The fast answer readers against the readers as first written (answer_oracle.h): the value
// text of single values, and the lists and flag text of list answers, on a table of tricky
// bodies and on bodies made by mutating real answers. The one-pass reader may leave a body
// to the parser, but whatever it reads must come out exactly as the parser's way has it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/backend/answer_text.h"
#include "src/backend/list_answer.h"
#include "tests/src/backend/answer_oracle.h"

namespace game {
namespace {

using test::OracleJsonText;
using test::OracleListAnswer;
using test::OracleReadList;
using test::OracleValueText;

// "status" is looked up inside each element of "result"; the top-level "status" that Answer writes
// is a different member and never lands in these lists.
const std::vector<std::string> kClothes = {"cloth_id", "price", "status"};
const std::vector<std::string> kWall = {"wall_post_id", "post_image", "post_like", "count_like"};

// Wraps `inner` in `depth` arrays. The oracle counts the outermost array as level 1, so
// Nested(256, "1") is still written out and Nested(257, "1") reads as "".
std::string Nested(int depth, const std::string& inner) { return std::string(depth, '[') + inner + std::string(depth, ']'); }

// ---- single values -------------------------------------------------------------------------

TEST(ValueTextOfScalars, MatchesTheLibraryWriter) {
    const double inf = std::numeric_limits<double>::infinity();
    // The NUL string needs its length of 6, as a plain literal would stop at the NUL. Not-a-number
    // and the infinities have no JSON form, and the library writes them as null. The two nested
    // arrays lie on either side of the 256-level limit: 300 levels give "", while 250 levels are
    // written out, and ValueText then turns the quotes round the x into spaces that stay, because
    // trimming reaches only the ends.
    const std::vector<Json> values = {
        "plain", " padded  ", "", " ", "\"", "a\"b", "ends with quote\"", "\\", "a\\\"b", std::string("nul\0in", 6),
        "\x01\x1f\x7f", "\b\f\n\r\t", "\v", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        // Invalid UTF-8 only comes from values made in code; the writer replaces it.
        "bad\xff", "\xC3", "cut\xE2\x82", "\xED\xA0\x80", "\xC0\xAF",
        0, -5, 7u, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
        0.0, -0.0, 0.1, 10.99, 1e100, 1e-5, 1e-4, 1e15, 1e16, 123456789.125, 5e-324, 1.7976931348623157e308, -2.5,
        std::nan(""), inf, -inf, true, false, nullptr,
        Json::object(), Json::array({1, "a", nullptr}), Json{{"k", "v \"q\""}}, Json::parse(Nested(300, "1")),
        Json::parse(Nested(250, "\"x\""))};
    for (const Json& v : values) {
        // The trace shows the written text instead of the value because some of the strings are
        // not valid UTF-8, and the writer replaces those bytes.
        SCOPED_TRACE(OracleJsonText(v));
        EXPECT_EQ(JsonText(v), OracleJsonText(v));
        EXPECT_EQ(ValueText(v), OracleValueText(v));
    }
}

// ---- list answers --------------------------------------------------------------------------

using Lists = std::vector<std::vector<std::string>>;

// Pairs members[f] with lists[f]. Each field holds a pointer to an inner vector, so `lists` needs
// at least as many entries as `members`, and must neither be resized nor go away while the fields
// are in use.
std::vector<ListField> FieldsInto(const std::vector<std::string>& members, Lists& lists) {
    std::vector<ListField> fields;
    for (std::size_t f = 0; f < members.size(); ++f) fields.push_back({members[f], &lists[f]});
    return fields;
}

// What a reader did to lists that held one entry "old" each.
struct Outcome {
    // Empty when the body was refused. An object without members is still an answer: "{}" gives a
    // flag of "", not nullopt.
    std::optional<std::string> flag;
    Lists lists;
};

// Turns the oracle's result into the state Run starts from. For "[]" the oracle gives nullopt, so
// every list must still hold its single "old"; for "{}" the flag is "" and every list must come
// out empty, the "old" gone.
Outcome Expected(const std::string& body, const std::vector<std::string>& members) {
    const std::optional<OracleListAnswer> oracle = OracleReadList(body, members);
    if (!oracle) return {std::nullopt, Lists(members.size(), {"old"})};
    return {oracle->flagJson, oracle->lists};
}

// `read` is any callable that takes the body and the fields and returns the flag text, or nullopt
// for a body it did not read. The "old" entries make both mistakes visible: a list that should
// have been replaced, and one that should have been left alone.
template <class Read>
Outcome Run(const std::string& body, const std::vector<std::string>& members, Read read) {
    Outcome out{std::nullopt, Lists(members.size(), {"old"})};
    // The fields point into out.lists, so they are built once that has its final size and are used
    // only before `out` is returned.
    const std::vector<ListField> fields = FieldsInto(members, out.lists);
    out.flag = read(body, fields);
    return out;
}

// Both readers, and the one-pass reader alone, against the oracle. Returns whether the
// one-pass reader read the body itself.
bool CheckBody(const std::string& body, const std::vector<std::string>& members) {
    const Outcome expected = Expected(body, members);
    const Outcome viaReader = Run(body, members, [](std::string_view b, std::span<const ListField> f) { return ReadListAnswer(b, f); });
    EXPECT_EQ(viaReader.flag, expected.flag);
    EXPECT_EQ(viaReader.lists, expected.lists);
    // Run on its own as well, so that a mistake on the parser's way shows even for bodies that the
    // one-pass reader takes.
    const Outcome viaDocument = Run(body, members, ReadListAnswerFromDocument);
    EXPECT_EQ(viaDocument.flag, expected.flag);
    EXPECT_EQ(viaDocument.lists, expected.lists);

    bool onePass = false;
    // The reader is new for each body, so nothing carries over between cases. A refused body gives
    // nullopt whatever was already written to `flag`, so half-read flag text never counts as a
    // result.
    const Outcome alone = Run(body, members, [&](std::string_view b, std::span<const ListField> f) {
        ListAnswerReader reader;
        std::string flag;
        onePass = reader.ReadInOnePass(b, f, flag);
        return onePass ? std::optional<std::string>(flag) : std::nullopt;
    });
    if (onePass) {
        EXPECT_EQ(alone.flag, expected.flag);
        EXPECT_EQ(alone.lists, expected.lists);
    } else {
        // The flag is not compared here, since a refusal does not mean the body is invalid: a
        // surrogate pair is good JSON and is still refused. The lists matter even when the fault
        // comes late. In the "cut short" row a whole price of "5" comes before the missing
        // bracket, and it must not have reached the list.
        EXPECT_EQ(alone.lists, Lists(members.size(), {"old"})) << "a body left to the parser must leave the lists alone";
    }
    return onePass;
}

// One row of the table. `what` names the row in a failure's trace, and `onePass` holds for the
// kClothes members only.
struct Case {
    const char* what;
    std::string body;
    bool onePass;  // read by the one-pass reader itself (else left to the parser)
};

// Pastes `elements` unchecked between the brackets of "result", so a row can put broken JSON
// there. An empty string gives an empty array.
std::string Answer(const std::string& elements) { return "{\"status\":1,\"message\":\"ok\",\"result\":[" + elements + "]}"; }

const std::vector<Case> kCases = {
    {"the usual answer", Answer(R"({"cloth_id":"1","price":"10","status":"1"},{"cloth_id":"2","price":"20","status":"0"})"), true},
    {"whole numbers, at and past the 64-bit limits, minus zero",
     Answer(R"({"cloth_id":1,"price":-0,"status":18446744073709551615},)"
            R"({"cloth_id":18446744073709551616,"price":-9223372036854775808,"status":-9223372036854775809},)"
            R"({"cloth_id":0,"price":-12,"status":123456789012345678901234567890})"),
     true},
    {"floating-point numbers", Answer(R"({"cloth_id":10.990,"price":1E2,"status":0.1e-7},{"cloth_id":1e308,"price":-0.0,"status":123456789.123456789},{"cloth_id":5e-324,"price":1.5E+3,"status":2e15})"), true},
    {"a number too large for a double is invalid", Answer(R"({"price":1e400})"), false},
    {"a number too large in a member nobody reads", "{\"status\":1,\"big\":-1e999,\"result\":[]}", false},
    {"spaces around and inside strings", Answer(R"({"cloth_id":" 1 ","price":"   ","status":""},{"cloth_id":"a b"})"), true},
    {"escapes", Answer(R"({"cloth_id":"a\"b","price":"\\","status":"\/"},{"cloth_id":"\b\f\n\r\t","price":"\u0001\u001f\u007f\u00e9\u20ac","status":"end\""},{"cloth_id":"\"start","price":" \u0020 ","status":"a\u0000b"})"), true},
    {"a surrogate pair", Answer(R"({"price":"\ud83d\ude00"})"), false},
    {"a lone surrogate is invalid", Answer(R"({"price":"\ud800"})"), false},
    {"a bad escape is invalid", Answer(R"({"price":"\x41"})"), false},
    {"raw UTF-8", Answer("{\"price\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}"), true},
    {"invalid UTF-8: a stray byte", Answer("{\"price\":\"\xff\"}"), false},
    {"invalid UTF-8: overlong", Answer("{\"price\":\"\xC0\xAF\"}"), false},
    {"invalid UTF-8: an encoded surrogate", Answer("{\"price\":\"\xED\xA0\x80\"}"), false},
    {"invalid UTF-8: past U+10FFFF", Answer("{\"price\":\"\xF4\x90\x80\x80\"}"), false},
    {"invalid UTF-8: cut short", Answer("{\"price\":\"\xE2\x82\"}"), false},
    {"a raw tab in a string is invalid", Answer("{\"price\":\"a\tb\"}"), false},
    {"true, false, null", Answer(R"({"cloth_id":true,"price":false,"status":null})"), true},
    {"a field whose value is an object or an array", Answer(R"({"cloth_id":{"a":[1,"x \"y\""]},"price":[],"status":{}})"), false},
    {"members nobody reads, nested", Answer(R"({"extra":{"deep":[[[]],{"k":[1,2,{"z":null}]}]},"price":"5"})"), true},
    {"elements that are not objects", Answer(R"(1,"x",null,[],{},[{"price":"no"}],true)"), true},
    {"missing members and other orders", Answer(R"({"cloth_id":"1"},{"status":"s","cloth_id":"c"},{"price":"p","other":1})"), true},
    {"a member named twice in an element: the last one counts", Answer(R"({"price":"1","price":"2","price":3})"), true},
    {"\"result\" named twice", R"({"status":1,"result":[{"price":"a"}],"result":[{"price":"b"},{"price":"c"}]})", false},
    {"the flag's name again later", R"({"status":0,"result":[],"status":1})", false},
    {"\"result\" first: it is the flag too", R"({"result":[{"price":"1"}]})", false},
    {"\"result\" first as a scalar", R"({"result":1})", true},
    {"\"result\" an object", R"({"status":1,"result":{"price":"1"}})", true},
    {"\"result\" absent", R"({"status":"1"})", true},
    {"an empty object", "{}", true},
    {"an empty result", Answer(""), true},
    {"a flag with escapes", R"({"status":"a\"b\u00e9\\","result":[]})", true},
    {"a flag that is a number", R"({"status":-0,"result":[]})", true},
    {"a flag that is an object", R"({"status":{"a":1},"result":[]})", false},
    {"white space everywhere", " \r\n\t{ \"status\" : 1 ,\n \"result\" : [ { \"price\" : \"5\" , \"status\" :\t2 } , 7 ] } \n", true},
    {"a byte-order mark", "\xEF\xBB\xBF{\"status\":1,\"result\":[{\"price\":\"5\"}]}", false},
    {"an escaped member name", Answer(R"({"pr\u0069ce":"5","st\u0061tus":"1"})"), false},
    {"an escaped top-level name", R"({"status":1,"res\u0075lt":[{"price":"5"}]})", false},
    {"nested deeper than the one-pass reader goes", Answer("{\"x\":" + Nested(40, "1") + ",\"price\":\"5\"}"), false},
    {"nested very deep", Answer("{\"x\":" + Nested(10000, "") + "}"), false},
    {"a field nested past what the writer writes", Answer("{\"price\":" + Nested(300, "1") + "}"), false},
    {"not an object: array", "[]", false},
    {"not an object: number", "1", false},
    {"not an object: string", "\"x\"", false},
    {"not an object: null", "null", false},
    {"empty", "", false},
    {"only spaces", "   ", false},
    {"cut short", "{\"status\":1,\"result\":[{\"price\":\"5\"}", false},
    {"trailing text", "{\"status\":1} x", false},
    {"two objects", "{\"status\":1}{}", false},
    {"a trailing comma in the object", "{\"status\":1,}", false},
    {"a trailing comma in the result", Answer(R"({"price":"1"},)"), false},
    {"a trailing comma in an element", Answer(R"({"price":"1",})"), false},
    {"no colon", "{\"status\" 1}", false},
    {"single quotes", "{'status':1}", false},
    {"leading zero", "{\"status\":01}", false},
    {"a bare dot", "{\"status\":1.}", false},
    {"no leading digit", "{\"status\":.5}", false},
    {"a plus sign", "{\"status\":+1}", false},
    {"a lone minus", "{\"status\":-}", false},
    {"an exponent without digits", "{\"status\":1e}", false},
    {"a cut literal", "{\"status\":tru}", false},
    {"NaN", "{\"status\":NaN}", false},
    {"a comment", "{\"status\":1 /* c */}", false},
    {"a NUL after the object", std::string("{\"status\":1}\0", 13), false},
    {"a form feed as white space", "{\"status\":1,\f\"result\":[]}", false},
};

// With kWall the elements mostly lack the wanted members, which tests the filling: an element
// without a member, or one that is not an object, still adds "" to each list, so that entry n of
// every list belongs to element n.
TEST(ListAnswer, TrickyBodiesReadAsTheParserReadsThem) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Compared exactly, so a change in which bodies the one-pass reader takes shows up here
        // even when the values still come out right.
        EXPECT_EQ(CheckBody(c.body, kClothes), c.onePass);
        CheckBody(c.body, kWall);  // other members read: whether in one pass may differ
    }
}

TEST(ListAnswer, TheUsualWallAnswerIsReadInOnePass) {
    std::string elements;
    // Ids and likes are bare numbers while the like count is quoted. Both kinds end as plain text:
    // "7" is written with its quotes, these become spaces, and trimming leaves 7.
    for (int i = 0; i < 20; ++i) {
        if (i) elements += ',';
        elements += R"({"wall_post_id":)" + std::to_string(i) + R"(,"post_image":"http://127.0.0.1:18377/tullo/media/)" +
                    std::to_string(i) + R"(.png","post_like":)" + std::to_string(i % 2) + R"(,"count_like":"7"})";
    }
    // The comparisons inside CheckBody would also hold if this body went to the parser; only the
    // returned value shows that the usual answer takes the one-pass way.
    EXPECT_TRUE(CheckBody(Answer(elements), kWall));
}

TEST(ListAnswer, OddFieldListsReadAsTheParserReadsThem) {
    const std::string body = Answer(R"({"price":"5","":"empty"},{"price":"6"})");
    // Both lists must still receive 5 and 6, because the oracle looks each field up separately.
    // The one-pass reader refuses such a field list and the parser fills both.
    EXPECT_FALSE(CheckBody(body, {"price", "price"}));  // one member into two lists
    // An empty name is an ordinary member name. The first element has it and the second does not,
    // so its list is "empty" and then "", beside prices 5 and 6.
    EXPECT_TRUE(CheckBody(body, {"", "price"}));         // the empty name
    // With nothing to fill, the flag text is still read and compared.
    EXPECT_TRUE(CheckBody(body, {}));                    // no lists at all
    // A name that needs escaping (the member names in the body are escaped too).
    EXPECT_FALSE(CheckBody(Answer(R"({"a\"b":"q","price":"5"})"), {"a\"b", "price"}));
}

TEST(ListAnswer, AReaderUsedAgainAndAgainReplacesTheListsEveryTime) {
    Lists lists(kClothes.size());
    const std::vector<ListField> fields = FieldsInto(kClothes, lists);
    // One reader serves all the bodies, so state left over from an earlier body would show in a
    // later one.
    ListAnswerReader reader;
    // The order matters. The lists go from three entries to one, so old entries must be dropped,
    // not overwritten; then a refused body must leave that one entry; then a body through the
    // document, a longer one in which no element has every member, and an empty result that must
    // clear the lists.
    const std::vector<std::string> bodies = {
        Answer(R"({"cloth_id":"a long id that needs its own storage","price":"1"},{"cloth_id":"2"},{"cloth_id":"3"})"),
        Answer(R"({"cloth_id":"x"})"),
        "not json",
        Answer(R"({"price":"\ud83d\ude00"},{"price":"p"})"),  // through the document
        Answer(R"({"cloth_id":"first","status":"1"},{"cloth_id":"second"},{},{"price":5})"),
        Answer("")};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // Copied before the read because a refused body is judged against it: after "not json",
        // cloth_id must still hold just "x".
        const Lists before = lists;
        const std::optional<OracleListAnswer> expected = OracleReadList(body, kClothes);
        const std::optional<std::string> flag = reader.Read(body, fields);
        ASSERT_EQ(flag.has_value(), expected.has_value());
        EXPECT_EQ(lists, expected ? expected->lists : before);
        if (flag) {
            EXPECT_EQ(*flag, expected->flagJson);
        }
    }
}

// ---- bodies made by mutating real answers --------------------------------------------------

std::vector<std::string> SeedBodies() {
    std::vector<std::string> seeds;
    for (const char* folder : {"backend_answers", "answer_text"}) {
        // The folder comes from the build, and the iterator throws if it is missing. The order in
        // which files are listed is unspecified, so the same body number can come from another
        // seed on another machine; the failure trace therefore carries the body itself.
        const std::filesystem::path dir = std::filesystem::path(TULLO_FUZZ_CORPUS_DIR) / folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // Binary mode keeps every byte as stored, with no line-end translation on any
            // platform.
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // The size limit keeps out the row nested 10000 deep, which is over 20000 bytes long; the row
    // nested 300 deep stays in.
    for (const Case& c : kCases)
        if (c.body.size() < 4096) seeds.push_back(c.body);
    return seeds;
}

// One to three random edits: a byte replaced, a token put in, a range cut out or repeated, or
// the end cut off. The bytes and tokens are the ones JSON readers trip over.
std::string Mutate(std::string body, std::mt19937& random) {
    // The NUL token is built by count, since a literal holding only a NUL would become an empty
    // string.
    static const std::vector<std::string> kTokens = {
        "\"", "\\", "{", "}", "[", "]", ",", ":", " ", "0", "-", ".", "e", "E", "+", "1e400", "-0", "1.5e3", "0.1",
        "18446744073709551616", "-9223372036854775809", "null", "true", "false", "\\\"", "\\\\", "\\u0041",
        "\\ud83d\\ude00", "\\ud800", "\\u0000", "\\/", "\\n", "{\"a\":1}", "[1,[2,{}]]", "\"result\":[1],",
        "\"status\":1,", "\"cloth_id\":\"x\",", "\"price\":{\"n\":[1]},", "\"post_image\":\" u \",", "\t", "\n",
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xFF", "\xED\xA0\x80", std::string(1, '\0'), "\x1f",
        "\x7f", "\xEF\xBB\xBF"};
    // Gives 0 to n - 1, and 0 for an n of 0, where the remainder would otherwise divide by zero.
    // The numbers of mt19937 are fixed by the standard, so the same seed gives the same picks with
    // every library.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % std::max<std::size_t>(n, 1)); };
    const std::size_t edits = 1 + pick(3);
    for (std::size_t e = 0; e < edits; ++e) {
        // `at` may be the end of the body. Inserting, erasing and resizing accept that position;
        // the cases that need a byte there check first and do nothing, so an edit can leave the
        // body unchanged.
        const std::size_t at = pick(body.size() + 1);
        switch (pick(6)) {
            case 0:
                // Takes only the token's first byte, so a token of several bytes, such as an
                // accented letter, leaves a cut UTF-8 sequence.
                if (at < body.size()) body[at] = kTokens[pick(kTokens.size())][0];
                break;
            case 1:
                if (at < body.size()) body[at] = static_cast<char>(random());
                break;
            case 2: body.insert(at, kTokens[pick(kTokens.size())]); break;
            // Cuts out 1 to 8 bytes, or fewer when the end comes first.
            case 3: body.erase(at, 1 + pick(8)); break;
            case 4:
                // Repeats the next 1 to 40 bytes in place, which can double a member, a bracket or
                // half an escape. `substr` makes a copy first, so the body is not read while it
                // changes.
                if (at < body.size()) body.insert(at, body.substr(at, 1 + pick(40)));
                break;
            // Takes the remaining pick, 5. With `at` 0 the body becomes empty, which the readers
            // must refuse as well.
            default: body.resize(at);
        }
    }
    return body;
}

TEST(ListAnswer, MutatedRealAnswersReadAsTheParserReadsThem) {
    const std::vector<std::string> seeds = SeedBodies();
    ASSERT_GE(seeds.size(), 20u);
    // A fixed seed, so the sequence of edits is the same in every run.
    std::mt19937 random(20261223);
    int onePass = 0;
    const int kBodies = 3000;
    for (int i = 0; i < kBodies; ++i) {
        const std::string body = Mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], random);
        SCOPED_TRACE(::testing::Message() << "mutated body #" << i << ": " << body);
        // Odd bodies are read for the wall's members and even ones for the clothes'.
        const bool read = CheckBody(body, i % 2 ? kWall : kClothes);
        onePass += read ? 1 : 0;
        // The checks in CheckBody do not stop the test themselves, so without this one mistake
        // could be reported for thousands of bodies.
        if (::testing::Test::HasFailure()) return;  // the first difference says enough
    }
    // Most edits break the JSON, but enough survive to exercise the one-pass reader too.
    EXPECT_GT(onePass, kBodies / 20);
}

}  // namespace
}  // namespace game
