/*
 * Runs a real tullo-server as a child process and fills its wall over HTTP. The constructor goes
 * in a fixed order: start the server, read the address it prints, obtain one user id, then upload
 * the generated pictures under that id. A step that fails throws with the server's reply or log in
 * the message, so a constructed object has its whole wall in place.
 */
#include "tests/golden/demo_backend.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/json.h"
#include "engine/media/picture.h"
#include "engine/media/png_encode.h"
#include "engine/net/http_client.h"

namespace golden {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Post number `n`: a colour of its own with n + 1 light bars, so every tile can be told apart.
std::vector<std::uint8_t> PostPicture(int n) {
    // Colours repeat every six posts, so the bars tell those apart: posts 0 and 6 are both red,
    // with one bar and seven.
    static const engine::Pixel kColours[] = {{231, 76, 60, 255},  {46, 134, 222, 255}, {39, 174, 96, 255},
                                             {241, 196, 15, 255}, {142, 68, 173, 255}, {230, 126, 34, 255}};
    constexpr int kSide = 240;
    engine::Picture picture(kSide, kSide, kColours[n % std::size(kColours)]);
    // Bars are 10 rows high and start 16 apart. Bar 13 covers rows 228 to 237 and is the last to
    // fit in the 240; later ones draw nothing.
    for (int bar = 0; bar <= n; ++bar)
        for (int y = 20 + bar * 16; y < 30 + bar * 16 && y < kSide; ++y)
            for (int x = 30; x < kSide - 30; ++x) picture.Set(x, y, {255, 255, 255, 255});
    return engine::EncodePng(picture);
}

// The body of a finished request, or an exception that says what went wrong.
engine::Json AnswerOf(engine::HttpClient& http, const engine::HttpRequest& request, const std::string& what) {
    if (!http.WaitIdle(60000ms)) throw std::runtime_error(what + ": no answer within 60 s");
    if (!request.Error().empty()) throw std::runtime_error(what + ": " + request.Error());
    // Parsing without exceptions turns a malformed body into a value that is not an object, so it
    // ends in the same error as a refusal.
    engine::Json body = engine::Json::parse(request.Body(), nullptr, false);
    if (!body.is_object() || body.value("status", 0) != 1) throw std::runtime_error(what + " was refused: " + request.Body());
    return body;
}

}  // namespace

DemoBackend::DemoBackend(const fs::path& folder, int posts) : folder_(folder) {
    fs::create_directories(folder_);
    // Port 0 lets the system pick a free port, so the real address is known only from the line the
    // server prints.
    server_ = std::make_unique<engine::test::ChildProcess>(
        std::vector<std::string>{TULLO_SERVER_EXE, "--listen", "127.0.0.1:0", "--data-dir", (folder_ / "server").string(), "--seed-demo",
                                 "--max-posts-per-minute", "0"},
        std::nullopt, folder_ / "server.log");
    const std::optional<std::string> listening = server_->ReadLine(60s);
    if (!listening || listening->rfind("listening on ", 0) != 0)
        throw std::runtime_error("tullo-server did not start: " + listening.value_or("(no line)") + "\n" + ReadAll(folder_ / "server.log"));
    url_ = listening->substr(std::string("listening on ").size());

    engine::HttpClient http;
    const std::string api = url_ + "/tullo/api/";
    auto id = http.Get(api + "generateId");
    const std::string user = AnswerOf(http, *id, "generateId").at("result").at("user_id").get<std::string>();
    // Each answer is awaited before the next upload, which keeps the wall in the order of `n`.
    for (int n = 0; n < posts; ++n) {
        auto post = http.PostMultipart(api + "addWallPost", {{"user_id", user}},
                                       engine::FilePart{"post_image", "post.png", "image/png", PostPicture(n)});
        (void)AnswerOf(http, *post, "addWallPost " + std::to_string(n));
    }
}

DemoBackend::~DemoBackend() {
    // Does not run when the constructor throws; then only the members' own destructors clean up.
    server_->Signal(SIGTERM);
    (void)server_->Wait(10s);
}

}  // namespace golden
