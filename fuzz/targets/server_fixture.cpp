/*
 * Sets up a real server Api on a SQLite file and a media folder inside a fresh temporary
 * directory, then creates one user and one post through that Api. Expand puts their ids into fuzz
 * inputs in place of short tokens, so that inputs can reach code that needs existing records. The
 * server target keeps one fixture for its whole run, so what one input stores is still there for
 * the next.
 */
#include "fuzz/targets/server_fixture.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "server/storage_factory.h"

namespace fuzz {

namespace {

constexpr unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x41, 0x08, 0x0c, 0x01, 0x45, 0xcc, 0x07,
    0xf9, 0xca, 0x27, 0x19, 0xcf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The search goes on after the inserted text, so a replacement that contains the token is not
// expanded again and the loop ends. The token must not be empty.
void ReplaceAll(std::string& text, std::string_view token, std::string_view with) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
        text.replace(at, token.size(), with);
}

server::Json ParseBody(const server::Answer& answer) { return server::Json::parse(answer.body); }

// Without a per-user post limit, so that every input reaches the posting code rather than
// the limit's refusal after the first few posts.
server::ApiSettings NoPostLimit() {
    server::ApiSettings settings;
    settings.maxPostsPerMinute = 0;
    return settings;
}

}  // namespace

ServerFixture::Folder::Folder() {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tullo-fuzz-server-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so path can be set only after it
    // succeeds.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path = pattern;
}

ServerFixture::Folder::~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

ServerFixture::ServerFixture()
    : storage_(folder_.path / "tullo.sqlite3"), media_(folder_.path / "media"), api_(storage_, media_, NoPostLimit()) {
    server::SeedCatalogueOnFirstStart(storage_);
    server::AddDemoCoupons(storage_);
    // The user comes first because the post is made in its name. A missing member makes at()
    // throw, so a failed setup stops here.
    userId_ = ParseBody(api_.GenerateId()).at("result").at("user_id").get<std::string>();
    const server::Json post = ParseBody(api_.AddWallPost(server::Form{{"user_id", userId_}}, TinyPng()));
    const server::Json& id = post.at("result").at("wall_post_id");
    // dump() would keep the quotes around a string id, so it is used only for other values, such
    // as a number.
    postId_ = id.is_string() ? id.get<std::string>() : id.dump();
}

ServerFixture::~ServerFixture() = default;

std::string_view ServerFixture::TinyPng() { return {reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng}; }

std::string ServerFixture::Expand(std::string_view text) const {
    std::string out(text);
    // "@PNG" has to go before "@P": the other way round, with post id 7, it would turn into "7NG".
    ReplaceAll(out, "@PNG", TinyPng());
    ReplaceAll(out, "@U", userId_);
    ReplaceAll(out, "@P", postId_);
    ReplaceAll(out, "@C", "TULLO10");
    return out;
}

}  // namespace fuzz
