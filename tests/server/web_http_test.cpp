// The game's web build over HTTP at /play/: the headers a browser caches by, precompressed
// files, HEAD, and requests that try to leave the site folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "server/http_server.h"
#include "server/request_log.h"
#include "tests/server/raw_connection.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

// Creates the parent folders first, so a test can name a file in a folder that does not exist yet.
// The stream is a temporary: the file is written out and closed when the statement ends, before a
// server can open it. An existing file is replaced.
void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The seed is fixed and the standard defines what mt19937 yields, so the bytes are the same in
// each run. Each char keeps the low eight bits of one draw.
std::string Noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The order of the members is part of the design: they are destroyed from the last to the first,
// so the client goes before the server, and the server before the backend, the log and the folder
// it works with.
class WebOverHttp : public ::testing::Test {
  protected:
    // The log may take logText and the body may write large because both are declared, and so
    // initialised, before they are used here.
    WebOverHttp() : log(logText) {
        Write(site() / "index.html", "<html>front</html>");
        Write(site() / "tullo.3f9a0c1d.wasm", "wasm bytes");
        Write(site() / "tullo.3f9a0c1d.wasm.br", "brotli bytes");
        Write(site() / "tullo.3f9a0c1d.wasm.gz", "gzip bytes");
        Write(site() / "tullo.data", large);
        Write(site() / "empty.txt", "");
        // Lies beside the site folder, not in it. The traversal test searches answers for this
        // text.
        Write(dir.Path() / "secret.txt", "outside the site");
        // The name escape.txt is plain, so a check of the request's text alone would let it pass;
        // only looking at where the link leads can refuse it.
        std::filesystem::create_symlink(dir.Path() / "secret.txt", site() / "escape.txt");
    }
    void SetUp() override {
        HttpServerOptions options;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number is known after Start(), which is why the client is made last.
        options.listen = ParseListenAddress("127.0.0.1:0");
        options.webRoots = {site()};
        http = std::make_unique<HttpServer>(options, backend.api, backend.media, log);
        http->Start();
        client = std::make_unique<httplib::Client>("127.0.0.1", http->Port());
        // A stalled answer fails the test after ten seconds instead of hanging it.
        client->set_read_timeout(std::chrono::seconds(10));
        client->set_decompress(false);  // the bytes as sent
    }
    std::filesystem::path site() const { return dir.Path() / "site"; }

    testing::TempDir dir;
    // Noise rather than one repeated byte, so that a piece lost, doubled or out of place makes the
    // comparison fail.
    const std::string large = Noise(3'000'000);
    std::ostringstream logText;
    RequestLog log;
    testing::Backend backend;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(WebOverHttp, ThePageAndItsFilesComeWithTypesEncodingsAndCacheHeaders) {
    // The client does not follow redirects unless told to, so the 301 itself arrives here.
    auto bare = client->Get("/play");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 301);
    EXPECT_EQ(bare->get_header_value("Location"), "/play/");

    auto front = client->Get("/play/");
    ASSERT_TRUE(front);
    EXPECT_EQ(front->status, 200);
    EXPECT_EQ(front->body, "<html>front</html>");
    EXPECT_EQ(front->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(front->get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(front->get_header_value("Vary"), "Accept-Encoding");
    const std::string etag = front->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());

    auto cached = client->Get("/play/", {{"If-None-Match", etag}});
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->status, 304);
    EXPECT_EQ(cached->body, "");
    EXPECT_EQ(cached->get_header_value("ETag"), etag);

    // Both siblings would do for this client, and Brotli is expected to win. The type stays that
    // of the .wasm file, not of the .br file whose bytes are sent.
    auto wasm = client->Get("/play/tullo.3f9a0c1d.wasm", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->status, 200);
    EXPECT_EQ(wasm->body, "brotli bytes");
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(wasm->get_header_value("Content-Encoding"), "br");
    // 31536000 seconds are 365 days. The hash 3f9a0c1d in the name makes this possible: new
    // contents come under a new name, so a cached copy need not be checked again.
    EXPECT_EQ(wasm->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    auto plain = client->Get("/play/tullo.3f9a0c1d.wasm");
    EXPECT_EQ(plain->body, "wasm bytes");
    EXPECT_FALSE(plain->has_header("Content-Encoding"));

    // HEAD: the headers a GET gets, no body.
    auto head = client->Head("/play/tullo.3f9a0c1d.wasm", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // Ten bytes, the length a GET would send. The plain file is ten bytes long too, so it is the
    // Content-Encoding below that tells which one HEAD described.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(std::string("gzip bytes").size()));
    EXPECT_EQ(head->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(head->body, "");

    auto post = client->Post("/play/", "", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");

    // The same connection goes on after each of those answers.
    auto data = client->Get("/play/tullo.data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->get_header_value("Content-Type"), "application/octet-stream");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of noise.
    EXPECT_TRUE(data->body == large) << "a 3 MB file arrived with " << data->body.size() << " bytes";
}

TEST_F(WebOverHttp, RequestsThatTryToLeaveTheSiteFolderFindNothing) {
    // The targets climb out with plain dots, escaped dots in either case, an escaped slash and an
    // escaped backslash; the others try a link and an escaped NUL.
    for (const char* target : {"/play/../secret.txt", "/play/%2e%2e/secret.txt", "/play/%2E%2E%2Fsecret.txt",
                               "/play/escape.txt", "/play/index.html%00", "/play/..%5csecret.txt",
                               "/play/.%2e/.%2e/secret.txt"}) {
        SCOPED_TRACE(target);
        // A raw connection sends the target byte for byte, with no client library to tidy or
        // escape it on the way.
        testing::RawConnection connection(http->Port());
        ASSERT_TRUE(
            connection.Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
        // The request asked for the connection to be closed, so the close marks the end of the
        // answer and the checks below see all of it.
        EXPECT_TRUE(connection.ClosedWithin(std::chrono::seconds(10)));
        EXPECT_TRUE(connection.Received().starts_with("HTTP/1.1 404")) << connection.Received();
        EXPECT_EQ(connection.Received().find("outside the site"), std::string::npos) << connection.Received();
    }
}

// A file's answer leaves with its head held back until the file's first bytes join it: an
// empty file has none, and its head must go out on its own, on a connection kept open.
TEST_F(WebOverHttp, AnEmptyFileIsAnsweredAtOnceOnAKeptConnection) {
    testing::RawConnection connection(http->Port());
    ASSERT_TRUE(connection.Send("GET /play/empty.txt HTTP/1.1\r\nHost: t\r\n\r\n"));
    // A kept connection has no close to wait for, so the test waits for text. The line break after
    // the 0 makes it the whole value.
    ASSERT_TRUE(connection.Receive("Content-Length: 0\r\n", std::chrono::seconds(10))) << connection.Received();
    EXPECT_TRUE(connection.Received().starts_with("HTTP/1.1 200")) << connection.Received();
    ASSERT_TRUE(connection.Send("GET /play/tullo.3f9a0c1d.wasm HTTP/1.1\r\nHost: t\r\n\r\n"));
    // The blank line directly before the bytes shows that they are the body of this second answer.
    EXPECT_TRUE(connection.Receive("\r\n\r\nwasm bytes", std::chrono::seconds(10))) << connection.Received();
}

// Clients that ask for a large file and reset the connection at once, many times over: a
// download whose sendfile fails on its first call used to free its own completion while it
// ran. The server goes on serving the file whole.
TEST_F(WebOverHttp, DownloadsResetByTheirClientsAtOnceLeaveTheServerServing) {
    const std::string request = "GET /play/tullo.data HTTP/1.1\r\nHost: t\r\n\r\n";
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(http->Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // MSG_NOSIGNAL turns a write to a closed connection into an error here, where SIGPIPE
        // would end the whole test program.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        // Of the 300 rounds, the 100 where i is a multiple of 3 reset without reading; the other
        // 200 first wait for some bytes, so the reset meets a download under way.
        if (i % 3 != 0) {
            char first[256];
            (void)::recv(fd, first, sizeof first, 0);  // some resets come after the first bytes
        }
        // Lingering switched on with a time of zero makes close() drop what is pending and send a
        // reset.
        const linger reset{1, 0};  // close with a reset, not a goodbye
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    auto data = client->Get("/play/tullo.data");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->body == large) << "the file arrived with " << data->body.size() << " bytes";
}

// Does without the fixture, which always fills a site folder: here the only root is a path that
// was never created. The answer must name both the command that builds the site and the option
// that points to one.
TEST(WebNotInstalled, PlayAnswers404SayingHowToBuildTheWebVersion) {
    std::ostringstream logText;
    RequestLog log(logText);
    testing::Backend backend;
    testing::TempDir dir;
    HttpServerOptions options;
    options.listen = ParseListenAddress("127.0.0.1:0");
    options.webRoots = {dir.Path() / "not-built"};
    HttpServer http(options, backend.api, backend.media, log);
    http.Start();
    httplib::Client client("127.0.0.1", http.Port());
    auto res = client.Get("/play/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_NE(res->body.find("./run web"), std::string::npos) << res->body;
    EXPECT_NE(res->body.find("--web-root"), std::string::npos) << res->body;
}

}  // namespace
}  // namespace server
