#pragma once
// The game's web build, served at /play/ from a folder of files (the site: index.html, the
// JS, the wasm, the data, pictures, fonts, sounds). The HTTP front end hands each /play
// request here and sends what comes back: a file (sent from the file, not from memory), a
// 304, a redirect or a 404 with a message.
//
// Caching: a returning player starts from the browser's cache and a new release replaces
// it. Every answer carries an ETag (size and modification time, and the encoding), so a
// revalidation costs a 304. index.html and every other name without a content hash are
// `no-cache` (always revalidated: a new release is seen at once); a name with a content hash
// (a part of 8 or more hex digits: tullo.3f9a0c1d.wasm, index-5e1b77a2.js) never changes
// under that name and is `public, max-age=31536000, immutable`.
//
// Precompressed siblings: for x, x.br and x.gz beside it are sent instead when the client's
// Accept-Encoding takes them (brotli first), with Content-Encoding; `Vary: Accept-Encoding`
// on every file answer.
//
// No request leaves the site folder: the path is percent-decoded once and refused with
// NUL, backslashes, empty, "." or ".." segments or names starting with a dot, and the file
// found must lie inside the folder after every symbolic link is resolved.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/opened_file.h"

namespace server {

inline constexpr std::string_view kWebPath = "/play";

struct WebRequest {
    std::string_view path;  // from "/play" on, as received (percent-encoded)
    std::string_view acceptEncoding;
    std::string_view ifNoneMatch;
};

struct WebAnswer {
    int status = 404;                // 200, 301, 304 or 404
    std::optional<OpenedFile> file;  // 200: what to send
    std::string contentType;         // 200; the message's type otherwise
    std::string contentEncoding;     // "br", "gzip", or empty for the file itself
    std::string cacheControl;
    std::string etag;      // 200 and 304
    std::string location;  // 301: the address to go to
    bool variesWithEncoding = false;
    std::string message;  // 301 and 404: a short text body
};

class WebSite {
  public:
    // The folders that may hold the site, in order of preference: the first one that exists
    // when a request comes serves it, so a site built after the server started is found.
    // None: /play/ answers 404 saying how to build and install it.
    explicit WebSite(std::vector<std::filesystem::path> roots);

    WebAnswer Answer(const WebRequest& request) const;

    // The folder serving now, or nothing.
    std::optional<std::filesystem::path> Root() const;

  private:
    std::vector<std::filesystem::path> roots_;
};

// The site-relative path of a request path after "/play/" ("" for the site's front page),
// or nothing when it is not allowed (see above). A trailing slash is kept.
std::optional<std::string> DecodeSitePath(std::string_view encoded);

// The Content-Type for a file name, by its extension; application/octet-stream if unknown.
std::string ContentTypeFor(std::string_view name);

// Whether a file name carries a content hash (a part of 8 or more hex digits, one a digit).
bool HasContentHash(std::string_view name);

// The encodings of an Accept-Encoding value that a client takes ("br", "gzip"), by q-value
// (q=0 refuses; "*" stands for any not named).
struct AcceptedEncodings {
    bool brotli = false;
    bool gzip = false;
};
AcceptedEncodings ParseAcceptEncoding(std::string_view header);

// Whether an If-None-Match value ("*" or a list of entity tags, weak or strong) names `etag`.
bool IfNoneMatchNames(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace server
