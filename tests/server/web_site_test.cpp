// The web build's files: which request reaches which file, with which type, encoding and
// caching, and that no request leaves the site folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "server/web_site.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::TempDir;

// Replaces a file that is already there, which the revalidation test uses to publish a new page.
void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Takes the descriptor out of the answer and closes it, so call it once for each answer. An answer
// without a file, such as a 304 or a 404, gives an empty string.
std::string ReadAnswer(WebAnswer& answer) {
    if (!answer.file) return {};
    const int fd = answer.file->Release();
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

TEST(WebSitePaths, OnlyPlainNamesInsideTheSiteDecode) {
    // Each pair is the path after /play/ as sent and its decoded form, or nullopt for a refusal.
    // The checks must hold after decoding: %2E%2E%2Fx holds no dot or slash as sent but becomes
    // ../x. An escaped NUL is refused because C file calls would end the name there, opening
    // index.html for index.html%00.png. A cut-off escape (%2) and one that is not hex (%zz) are
    // refused too, not taken literally.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", ""},
        {"index.html", "index.html"},
        {"assets/art/cap.svg", "assets/art/cap.svg"},
        {"assets/", "assets/"},
        {"a%20b.png", "a b.png"},
        {"..", std::nullopt},
        {"../etc/passwd", std::nullopt},
        {"assets/../../x", std::nullopt},
        {"%2e%2e/x", std::nullopt},
        {"%2E%2E%2Fx", std::nullopt},
        {"assets%2f..%2f..%2fx", std::nullopt},
        {".hidden", std::nullopt},
        {"./index.html", std::nullopt},
        {"a//b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"index.html%00.png", std::nullopt},
        {"a%5c..%5cb", std::nullopt},
        {"a\\b", std::nullopt},
        {"bad%2", std::nullopt},
        {"bad%zz", std::nullopt},
    };
    for (const auto& [encoded, expected] : cases) {
        // Compares optionals, so the empty path, which is valid and means the front page, is not
        // confused with a refusal.
        EXPECT_EQ(DecodeSitePath(encoded), expected) << encoded;
    }
}

TEST(WebSiteRules, TypesHashesEncodingsAndValidators) {
    // The extension decides, in either case of letters (tullo.WASM). A name without one gets the
    // general binary type.
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"index.html", "text/html; charset=utf-8"},
             {"tullo.js", "text/javascript; charset=utf-8"},
             {"tullo.WASM", "application/wasm"},
             {"tullo.data", "application/octet-stream"},
             {"art/cap.svg", "image/svg+xml"},
             {"art/hint.png", "image/png"},
             {"fonts/main.ttf", "font/ttf"},
             {"fonts/main.woff2", "font/woff2"},
             {"sounds/pop.ogg", "audio/ogg"},
             {"sounds/pop.wav", "audio/wav"},
             {"README", "application/octet-stream"},
         }) {
        EXPECT_EQ(ContentTypeFor(name), type) << name;
    }

    // A hash is a part of the name set off by a dot, dash or underscore, of hex digits only: 8 and
    // 16 are accepted, 7 are not. It needs a decimal digit and may not be the extension. Being
    // strict matters, because a hashed name is cached for a year: a wrong yes would keep an old
    // file in browsers after a release.
    for (const auto& [name, hashed] : std::vector<std::pair<std::string, bool>>{
             {"tullo.3f9a0c1d.wasm", true},
             {"index-5e1b77a2.js", true},
             {"tullo_0123456789abcdef.data", true},
             {"index.html", false},
             {"tullo.wasm", false},
             {"decafbad.js", false},  // hex letters only: a word, not a hash
             {"tullo.3f9a0c1.js", false},  // seven digits
             {"x.12345678", false},        // the extension is not a part
         }) {
        EXPECT_EQ(HasContentHash(name), hashed) << name;
    }

    struct EncodingCase {
        const char* header;
        bool brotli;
        bool gzip;
    };
    // A weight of zero refuses an encoding, however it is written (0 or 0.0), and an unreadable
    // weight counts as a refusal. The star speaks for encodings not named: with "*;q=0.1, br;q=0"
    // gzip is accepted through the star, while Brotli keeps its own zero.
    for (const EncodingCase& c : std::vector<EncodingCase>{
             {"", false, false},
             {"gzip, deflate, br", true, true},
             {"gzip", false, true},
             {"BR;q=0.5", true, false},
             {"br;q=0, gzip", false, true},
             {"br;q=0.0, gzip;q=0", false, false},
             {"*", true, true},
             {"*;q=0.1, br;q=0", false, true},
             {"identity", false, false},
             {"br;q=nonsense", false, false},
         }) {
        const AcceptedEncodings accepted = ParseAcceptEncoding(c.header);
        EXPECT_EQ(accepted.brotli, c.brotli) << c.header;
        EXPECT_EQ(accepted.gzip, c.gzip) << c.header;
    }

    // The header may list several tags, and a W/ mark is ignored in the comparison. Tags match
    // whole and with their quotes: "a1-b2-br" merely begins like "a1-b2", and a1-b2 without quotes
    // is no tag.
    EXPECT_TRUE(IfNoneMatchNames("\"a1-b2\"", "\"a1-b2\""));
    EXPECT_TRUE(IfNoneMatchNames("\"x\", W/\"a1-b2\"", "\"a1-b2\""));
    EXPECT_TRUE(IfNoneMatchNames(" * ", "\"a1-b2\""));
    EXPECT_FALSE(IfNoneMatchNames("\"a1-b2-br\"", "\"a1-b2\""));
    EXPECT_FALSE(IfNoneMatchNames("a1-b2", "\"a1-b2\""));
}

class WebSiteTest : public ::testing::Test {
  protected:
    // The site object is made before its folder exists; the constructor's body fills the folder
    // afterwards. That works because the root is looked up later, as the last test here shows.
    WebSiteTest() : site({dir.Path() / "site"}) {
        Write(root() / "index.html", "<html>front</html>");
        Write(root() / "tullo.3f9a0c1d.wasm", "wasm bytes");
        Write(root() / "tullo.3f9a0c1d.wasm.br", "brotli bytes");
        Write(root() / "tullo.3f9a0c1d.wasm.gz", "gzip bytes");
        // Has no hash in its name and only a gzip sibling, for the no-cache rule and for falling
        // back from Brotli.
        Write(root() / "tullo.js", "js bytes");
        Write(root() / "tullo.js.gz", "js gzip bytes");
        Write(root() / "levels/index.html", "<html>levels</html>");
        Write(dir.Path() / "secret.txt", "outside the site");
    }
    std::filesystem::path root() const { return dir.Path() / "site"; }
    // Asks the site object directly, with no server between. The empty defaults stand for a
    // request without those headers.
    WebAnswer Get(std::string_view path, std::string_view acceptEncoding = "", std::string_view ifNoneMatch = "") {
        return site.Answer(WebRequest{path, acceptEncoding, ifNoneMatch});
    }

    TempDir dir;
    WebSite site;
};

TEST_F(WebSiteTest, TheFrontPageAndFilesComeWithTheirTypeAndCaching) {
    WebAnswer front = Get("/play/");
    ASSERT_EQ(front.status, 200);
    EXPECT_EQ(ReadAnswer(front), "<html>front</html>");
    EXPECT_EQ(front.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(front.cacheControl, "no-cache");
    // Expected even though index.html has no compressed sibling here.
    EXPECT_TRUE(front.variesWithEncoding);

    WebAnswer wasm = Get("/play/tullo.3f9a0c1d.wasm");
    ASSERT_EQ(wasm.status, 200);
    EXPECT_EQ(ReadAnswer(wasm), "wasm bytes");
    EXPECT_EQ(wasm.contentType, "application/wasm");
    EXPECT_EQ(wasm.contentEncoding, "");
    EXPECT_EQ(wasm.cacheControl, "public, max-age=31536000, immutable");

    // Without a hash the same name can hold new contents after a release, so a browser may keep
    // the file but must ask before using it again.
    EXPECT_EQ(Get("/play/tullo.js").cacheControl, "no-cache");
    WebAnswer levels = Get("/play/levels/");
    EXPECT_EQ(ReadAnswer(levels), "<html>levels</html>");

    const WebAnswer bare = Get("/play");
    EXPECT_EQ(bare.status, 301);
    EXPECT_EQ(bare.location, "/play/");
    // A folder named without its slash is redirected, not answered in place: relative links in its
    // page would otherwise resolve against /play/ instead of /play/levels/.
    const WebAnswer folder = Get("/play/levels");
    EXPECT_EQ(folder.status, 301);
    EXPECT_EQ(folder.location, "/play/levels/");
}

TEST_F(WebSiteTest, APrecompressedSiblingIsChosenByWhatTheClientAccepts) {
    struct Case {
        const char* path;
        const char* accept;
        const char* encoding;
        const char* bytes;
    };
    // Brotli comes before gzip when both are accepted and present; a missing sibling or a refused
    // encoding moves on to the next, and at last to the plain file with an empty encoding.
    for (const Case& c : std::vector<Case>{
             {"/play/tullo.3f9a0c1d.wasm", "gzip, deflate, br", "br", "brotli bytes"},
             {"/play/tullo.3f9a0c1d.wasm", "gzip", "gzip", "gzip bytes"},
             {"/play/tullo.3f9a0c1d.wasm", "br;q=0, gzip", "gzip", "gzip bytes"},
             {"/play/tullo.3f9a0c1d.wasm", "", "", "wasm bytes"},
             {"/play/tullo.js", "br, gzip", "gzip", "js gzip bytes"},  // no .br beside it
             {"/play/", "br, gzip", "", "<html>front</html>"},
         }) {
        SCOPED_TRACE(std::string(c.path) + " with " + c.accept);
        WebAnswer answer = Get(c.path, c.accept);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentEncoding, c.encoding);
        EXPECT_EQ(ReadAnswer(answer), c.bytes);
        // The type follows the path asked for, whichever sibling's bytes were sent.
        EXPECT_EQ(answer.contentType, c.path == std::string("/play/tullo.js") ? "text/javascript; charset=utf-8"
                                      : c.path == std::string("/play/") ? "text/html; charset=utf-8"
                                                                        : "application/wasm");
    }
}

TEST_F(WebSiteTest, ARevalidationIsAnswered304UntilTheFileChanges) {
    const WebAnswer first = Get("/play/", "br");
    ASSERT_FALSE(first.etag.empty());
    // Sends back the tag just received with the same Accept-Encoding, as a browser does when it
    // checks its copy.
    const WebAnswer again = Get("/play/", "br", first.etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.etag, first.etag);
    EXPECT_EQ(again.cacheControl, "no-cache");

    // Each encoding is its own representation.
    const WebAnswer brotli = Get("/play/tullo.3f9a0c1d.wasm", "br");
    const WebAnswer plain = Get("/play/tullo.3f9a0c1d.wasm", "");
    EXPECT_NE(brotli.etag, plain.etag);
    // The tag of the Brotli bytes must not confirm a copy to a client that accepts no encoding: a
    // 304 would tell it to use bytes it cannot read.
    EXPECT_EQ(Get("/play/tullo.3f9a0c1d.wasm", "", brotli.etag).status, 200);

    // A new release of index.html: the old tag no longer matches.
    Write(root() / "index.html", "<html>release 2, a longer page</html>");
    // The page grew from 18 to 37 bytes, so the change shows in its size even if both writes fall
    // within one tick of the file clock.
    WebAnswer renewed = Get("/play/", "br", first.etag);
    EXPECT_EQ(renewed.status, 200);
    EXPECT_EQ(ReadAnswer(renewed), "<html>release 2, a longer page</html>");
}

TEST_F(WebSiteTest, NoRequestLeavesTheSiteFolder) {
    std::filesystem::create_symlink(dir.Path() / "secret.txt", root() / "escape.txt");
    // Links to the folder above the site, so up/secret.txt leaves through a folder in the middle
    // of a path made of plain names.
    std::filesystem::create_symlink(dir.Path(), root() / "up");
    std::filesystem::create_symlink(root() / "tullo.js", root() / "alias.js");
    // A file that is merely missing is in the list too: it gets the same 404 as the paths that
    // lead outside.
    for (const char* path : {"/play/../secret.txt", "/play/%2e%2e/secret.txt", "/play/escape.txt",
                             "/play/up/secret.txt", "/play/.%2e/secret.txt",
                             "/play/missing.js", "/play/index.html%00"}) {
        SCOPED_TRACE(path);
        const WebAnswer answer = Get(path);
        EXPECT_EQ(answer.status, 404);
        EXPECT_FALSE(answer.file.has_value());
    }
    // A link that stays inside the site is followed.
    WebAnswer alias = Get("/play/alias.js");
    EXPECT_EQ(alias.status, 200);
    EXPECT_EQ(ReadAnswer(alias), "js bytes");
}

TEST(WebSiteMissing, WithoutABuildTheAnswerSaysHowToMakeOneAndALaterBuildIsServed) {
    TempDir dir;
    // The roots are tried in this order. Neither exists yet, and making the object must still
    // succeed.
    const WebSite site({dir.Path() / "installed", dir.Path() / "built"});
    const WebAnswer missing = site.Answer(WebRequest{"/play/", "", ""});
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.message.find("./run web"), std::string::npos) << missing.message;
    EXPECT_NE(missing.message.find("--web-root"), std::string::npos) << missing.message;
    EXPECT_FALSE(site.Root().has_value());

    Write(dir.Path() / "built" / "index.html", "built");
    // Root() gives the path with links resolved, so the expected one is resolved as well.
    // canonical() needs an existing path and can be called only after the write.
    EXPECT_EQ(site.Root(), std::filesystem::canonical(dir.Path() / "built"));
    EXPECT_EQ(site.Answer(WebRequest{"/play/", "", ""}).status, 200);
    Write(dir.Path() / "installed" / "index.html", "installed");  // the installed one comes first
    // The same object moves from one root to the other, so a root found once is not kept for good.
    WebAnswer installed = site.Answer(WebRequest{"/play/", "", ""});
    EXPECT_EQ(ReadAnswer(installed), "installed");
}

}  // namespace
}  // namespace server
