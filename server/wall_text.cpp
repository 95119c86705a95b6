/*
 * Writes a wall snapshot's posts as JSON once and stamps each viewer's likes into a copy. TextOf
 * keeps the text in the snapshot under its mutex, and WallBody works from that text without
 * locking, since it is const once made.
 */
#include "server/wall_text.h"

#include <charconv>
#include <mutex>

#include "server/answer.h"
#include "server/media_store.h"

namespace server {

namespace {

void AppendNumber(std::string& text, std::int64_t value) {
    // An int64_t takes at most 20 characters, sign included, so to_chars cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

WallText Write(const WallSnapshot& snapshot, std::string_view urlPrefix) {
    WallText text;
    text.urlPrefix = urlPrefix;
    // Every picture name of the media store's form needs no escaping, so its address is the
    // escaped prefix and the name; any other stored name is escaped with its address.
    std::string quotedPrefix = DumpJson(Json(urlPrefix));
    quotedPrefix.pop_back();  // the closing quote
    text.entries.reserve(snapshot.posts.size() * (quotedPrefix.size() + 110));
    text.flagAt.reserve(snapshot.posts.size());
    for (const WallPostView& post : snapshot.posts) {
        if (!text.flagAt.empty()) text.entries += ',';
        text.entries += "{\"wall_post_id\":";
        AppendNumber(text.entries, post.id);
        text.entries += ",\"post_image\":";
        if (MediaStore::IsPictureName(post.picture)) {
            text.entries += quotedPrefix;
            text.entries += post.picture;
            text.entries += '"';
        } else {
            text.entries += DumpJson(Json(std::string(urlPrefix) + post.picture));
        }
        text.entries += ",\"post_like\":";
        // Recorded before the '0' is appended, so the offset is that of the flag itself.
        text.flagAt.push_back(text.entries.size());
        text.entries += '0';
        text.entries += ",\"count_like\":";
        AppendNumber(text.entries, post.likeCount);
        text.entries += '}';
    }
    return text;
}

}  // namespace

std::shared_ptr<const WallText> TextOf(const WallSnapshot& snapshot, std::string_view urlPrefix) {
    // Held while writing too, so simultaneous first callers wait for one text. A changed prefix
    // replaces the kept pointer, but earlier callers' shared_ptr keeps the old text alive.
    std::lock_guard lock(snapshot.textMutex);
    if (!snapshot.text || snapshot.text->urlPrefix != urlPrefix)
        snapshot.text = std::make_shared<const WallText>(Write(snapshot, urlPrefix));
    return snapshot.text;
}

std::string WallBody(std::string_view head, const WallPage& page, const WallText& text) {
    std::string body;
    body.reserve(head.size() + text.entries.size() + 2);
    body += head;
    const std::size_t entries = body.size();
    body += text.entries;
    // With a 20-byte head and flagAt[i] of 150, byte 170 changes. One character replaces another,
    // so later offsets still hold. Each index must be below flagAt.size().
    for (const std::size_t i : page.liked) body[entries + text.flagAt[i]] = '1';
    body += "]}";
    return body;
}

}  // namespace server
