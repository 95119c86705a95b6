#pragma once
// The wall's answer written from kept text. The entries of a snapshot's posts are written
// once, each with its viewer flag '0'; an answer copies them and sets the flags of the posts
// its viewer likes, so its cost is a copy of the text whatever the wall holds.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage.h"

namespace server {

// The encoded text of a wall's posts, as the answer carries them: every entry with its viewer
// flag '0', and where in the text each entry's flag is. Made once per snapshot; each answer
// sets only its viewer's flags.
struct WallText {
    std::string urlPrefix;  // the picture addresses' start it was written with
    std::string entries;    // the posts' JSON objects, comma separated
    std::vector<std::size_t> flagAt;  // entry i's flag: entries[flagAt[i]]
};

// The snapshot's text for pictures addressed under `urlPrefix` (the public address and the
// media path, unescaped): written on the first call, then the same object for as long as
// the prefix stays the same. Safe to call from several threads at once.
std::shared_ptr<const WallText> TextOf(const WallSnapshot& snapshot, std::string_view urlPrefix);

// The answer's body: `head` (the answer up to and with the result array's '['), the page's
// entries with its viewer's flags, then the closing "]}".
std::string WallBody(std::string_view head, const WallPage& page, const WallText& text);

}  // namespace server
