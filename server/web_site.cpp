/*
 * Turns a request under /play into a status, headers and, for a 200, an opened file.
 * WebSite::Answer drives the work: it finds the serving folder afresh, decodes the path, maps a
 * folder to its index.html, opens the file, swaps in a compressed sibling if the client takes one,
 * and then settles the entity tag and a possible 304. Paths are checked as text in DecodeSitePath
 * and again on disk in OpenInside, because only the disk shows where a link leads. The list of
 * folders is the object's only state, and requests just read it.
 */
#include "server/web_site.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <tuple>
#include <utility>

namespace server {

namespace {

constexpr std::string_view kNotInstalled =
    "The game's web build is not installed on this server. Build it with `./run web` (it makes "
    "build/web/site in the source tree), or start tullo-server with --web-root DIR naming the "
    "folder that holds its index.html.\n";
constexpr std::string_view kNoSuchFile = "no such file in the game's web build\n";
constexpr std::string_view kText = "text/plain; charset=utf-8";

std::string Lower(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values, so each char passes through unsigned char
    // first.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The result is a view into the caller's text, so it lives no longer than that text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A negative result means the character is no hex digit; callers test for that.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

WebAnswer Message(int status, std::string_view text) {
    WebAnswer answer;
    answer.status = status;
    answer.contentType = std::string(kText);
    // Keeps redirects and 404s out of caches, so a site installed later is seen on the next
    // request.
    answer.cacheControl = "no-store";
    answer.message = std::string(text);
    return answer;
}

// Inside `root` (both resolved): the same path or one below it.
bool Inside(const std::filesystem::path& resolved, const std::filesystem::path& root) {
    // Compares whole path components, not characters: /srv/site2 is not inside /srv/site, though
    // the strings share a prefix.
    auto r = root.begin();
    auto p = resolved.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == resolved.end() || *p != *r) return false;
    }
    return true;
}

// Size and time are in hex: a 4096-byte brotli file gets "1000-<time>-br" with the quotes as part
// of the tag. The precision argument is needed because a string_view need not end in NUL.
std::string ETagOf(const OpenedFile& file, std::string_view encoding) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%.*s\"", static_cast<unsigned long long>(file.Size()),
                  static_cast<unsigned long long>(file.ModifiedNanoseconds()), encoding.empty() ? "" : "-",
                  static_cast<int>(encoding.size()), encoding.data());
    return tag;
}

// The file at `path` (resolved) if it lies inside `root` (resolved) once its links are resolved.
std::optional<OpenedFile> OpenInside(const std::filesystem::path& path, const std::filesystem::path& root) {
    std::error_code error;
    // canonical fails for a path that does not exist, so a missing file and one outside the root
    // both come back as nothing.
    const auto resolved = std::filesystem::canonical(path, error);
    if (error || !Inside(resolved, root)) return std::nullopt;
    return OpenedFile::Open(resolved);
}

}  // namespace

std::optional<std::string> DecodeSitePath(std::string_view encoded) {
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            // Both hex digits must exist: a text ending in "%4" is refused here before anything is
            // read past its end.
            if (i + 2 >= encoded.size()) return std::nullopt;
            const int high = HexValue(encoded[i + 1]);
            const int low = HexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The segment check therefore runs on the
            // decoded text, where such a slash separates segments like any other.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0' || c == '\\') return std::nullopt;
        decoded += c;
    }
    // Every segment but a last empty one (a trailing slash) must be a plain name.
    std::size_t start = 0;
    while (start < decoded.size()) {
        const std::size_t end = std::min(decoded.find('/', start), decoded.size());
        const std::string_view segment = std::string_view(decoded).substr(start, end - start);
        // Refusing an empty first segment also matters to Answer: joining a path that starts with
        // a slash to the root would replace the root.
        if (segment.empty() || segment.front() == '.') return std::nullopt;
        start = end + 1;
    }
    return decoded;
}

std::string ContentTypeFor(std::string_view name) {
    // Extensions are listed in lowercase with their dot, the form the look-up below compares with.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},
        {".xml", "application/xml"},
    }};
    const auto slash = name.rfind('/');
    // Drops the folders first, so a dot in a folder's name is not taken for the start of an
    // extension.
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string extension = Lower(name.substr(dot));
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension) return std::string(type);
    }
    return "application/octet-stream";
}

bool HasContentHash(std::string_view name) {
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);  // the extension is not a part
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(".-_", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        const bool hex = std::all_of(part.begin(), part.end(), [](char c) { return HexValue(c) >= 0; });
        // The digit requirement keeps a word spelled only with the letters a to f, such as
        // "deadbeef", from passing as a hash. For index-5e1b77a2.js the parts are "index" and
        // "5e1b77a2", and the second one passes.
        const bool digit = std::any_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (part.size() >= 8 && hex && digit) return true;
        start = end + 1;
    }
    return false;
}

AcceptedEncodings ParseAcceptEncoding(std::string_view header) {
    // Each coding's q-value: -1 when not named.
    double brotli = -1;
    double gzip = -1;
    double any = -1;
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        double q = 1;
        const auto semicolon = item.find(';');
        if (semicolon != std::string_view::npos) {
            std::string parameters = Lower(item.substr(semicolon + 1));
            const auto at = parameters.find("q=");
            if (at != std::string::npos) {
                try {
                    q = std::stod(parameters.substr(at + 2));
                } catch (const std::exception&) {
                    q = 0;  // an unreadable weight takes nothing
                }
            }
            item = item.substr(0, semicolon);
        }
        const std::string coding = Lower(Trim(item));
        if (coding == "br") brotli = q;
        // Both names mean gzip; when a header lists both, the higher weight counts.
        if (coding == "gzip" || coding == "x-gzip") gzip = std::max(gzip, q);
        if (coding == "*") any = q;
    }
    // "gzip;q=0, *" leaves brotli at -1, gzip at 0 and any at 1, so brotli is taken through the
    // star while gzip stays refused. That is why unnamed (-1) and refused (0) must differ.
    return {brotli > 0 || (brotli < 0 && any > 0), gzip > 0 || (gzip < 0 && any > 0)};
}

bool IfNoneMatchNames(std::string_view ifNoneMatch, std::string_view etag) {
    const auto opaque = [](std::string_view tag) {
        tag = Trim(tag);
        if (tag.starts_with("W/")) tag.remove_prefix(2);  // weak comparison, as for GET
        return tag;
    };
    if (Trim(ifNoneMatch) == "*") return true;
    while (!ifNoneMatch.empty()) {
        const auto comma = ifNoneMatch.find(',');
        // Splitting at commas suits the tags ETagOf makes, which hold only hex digits, dashes and
        // an encoding name.
        if (opaque(ifNoneMatch.substr(0, comma)) == opaque(etag)) return true;
        if (comma == std::string_view::npos) break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

WebSite::WebSite(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}

std::optional<std::filesystem::path> WebSite::Root() const {
    for (const auto& root : roots_) {
        std::error_code error;
        // Resolved on each call, because Inside compares against a root free of links. A root that
        // is missing or is no folder is passed over for the next.
        const auto resolved = std::filesystem::canonical(root, error);
        if (!error && std::filesystem::is_directory(resolved, error)) return resolved;
    }
    return std::nullopt;
}

WebAnswer WebSite::Answer(const WebRequest& request) const {
    std::string_view path = request.path;
    if (path == kWebPath) {
        WebAnswer answer = Message(301, "the game is at /play/\n");
        answer.location = std::string(kWebPath) + "/";
        return answer;
    }
    // The min keeps a path shorter than the prefix from being cut beyond its end.
    path.remove_prefix(std::min(path.size(), kWebPath.size() + 1));  // "/play/"
    const auto root = Root();
    if (!root) return Message(404, kNotInstalled);
    const auto relative = DecodeSitePath(path);
    if (!relative) return Message(404, kNoSuchFile);

    std::filesystem::path target = *root / *relative;
    std::error_code error;
    const bool folder = std::filesystem::is_directory(target, error);
    if (folder && !relative->empty() && relative->back() != '/') {
        // A folder's own files are found relative to it only with the slash.
        WebAnswer answer = Message(301, "moved to the folder's address with a slash\n");
        // Uses the path as received, still percent-encoded, so the address needs no encoding
        // again.
        answer.location = std::string(request.path) + "/";
        return answer;
    }
    if (folder) target /= "index.html";
    auto file = OpenInside(target, *root);
    if (!file) return Message(404, kNoSuchFile);

    // Taken from the requested file and not from a sibling, so app.wasm sent as app.wasm.br still
    // has the type application/wasm.
    const std::string name = target.filename().string();
    WebAnswer answer;
    answer.status = 200;
    answer.contentType = ContentTypeFor(name);
    answer.variesWithEncoding = true;
    // index.html is excluded by name because it must be revalidated to lead players to newly
    // hashed files. The max-age below is 365 days in seconds.
    const bool fixedName = name != "index.html" && HasContentHash(name);
    answer.cacheControl = fixedName ? "public, max-age=31536000, immutable" : "no-cache";

    const AcceptedEncodings accepted = ParseAcceptEncoding(request.acceptEncoding);
    // Order is preference: the first accepted encoding whose sibling opens wins. If none does, the
    // plain file opened above is sent.
    for (const auto& [wanted, suffix, encoding] :
         {std::tuple{accepted.brotli, ".br", "br"}, std::tuple{accepted.gzip, ".gz", "gzip"}}) {
        if (!wanted) continue;
        // Goes through the same check as the plain file, since a sibling may itself be a link out
        // of the site.
        auto sibling = OpenInside(target.string() + suffix, *root);
        if (!sibling) continue;
        file = std::move(sibling);
        answer.contentEncoding = encoding;
        break;
    }
    // Must follow the choice of sibling: the tag describes the bytes actually sent, so a cached
    // gzip copy does not validate a brotli one.
    answer.etag = ETagOf(*file, answer.contentEncoding);
    if (!request.ifNoneMatch.empty() && IfNoneMatchNames(request.ifNoneMatch, answer.etag)) {
        answer.status = 304;
        // Leaves the file unset, while the tag and caching headers set above still go out with the
        // 304.
        return answer;
    }
    answer.file = std::move(file);
    return answer;
}

}  // namespace server
