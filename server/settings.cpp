/*
 * Turns raw command-line and environment values into checked settings, or throws
 * std::invalid_argument with a message meant for the user. The parsers work on text alone: they
 * open no socket, file or database, so a path or address that passes may still fail when it is
 * used. An address goes through ParseListenAddress first, and its result together with the port
 * really bound can then give the public URL.
 */
#include "server/settings.h"

#include <arpa/inet.h>

#include <charconv>
#include <stdexcept>

namespace server {

// Going up two levels drops the file name and its folder: /opt/t/bin/server gives
// /opt/t/share/tullo/web. The folders are candidates only; whether they exist is not checked here.
std::vector<std::filesystem::path> DefaultWebRoots(const std::filesystem::path& executable) {
    std::vector<std::filesystem::path> roots;
    if (!executable.empty()) roots.push_back(executable.parent_path().parent_path() / "share" / "tullo" / "web");
    roots.emplace_back(TULLO_SERVER_SOURCE_WEB_SITE);
    return roots;
}

namespace {

// Callers rely on this never returning: they go on to use the values they have just tested.
[[noreturn]] void BadListen(std::string_view text, std::string_view why) {
    throw std::invalid_argument("--listen " + std::string(text) + ": " + std::string(why) +
                                "; expected HOST:PORT such as 127.0.0.1:8080, [::1]:8080 or 0.0.0.0:8080 "
                                "(port 0 picks a free port)");
}

}  // namespace

ListenAddress ParseListenAddress(std::string_view text) {
    ListenAddress address;
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // The size test comes before the index, so "[::1]", where nothing follows the bracket, is
        // refused without reading past the end.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            BadListen(text, "an IPv6 address must be written as [ADDRESS]:PORT");
        }
        // For "[::1]:8080" the closing bracket is at 4, so the host is the 3 characters from 1 and
        // the port starts at 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        address.ipv6 = true;
    } else {
        // Splitting at the last colon turns an unbracketed "::1:8080" into host "::1", which the
        // IPv4 check below then refuses.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) BadListen(text, "the port is missing");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Comparing the end pointer refuses trailing text such as "80x"; 70000 parses but fails the
    // range test.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) {
        BadListen(text, "the port must be a number from 0 to 65535");
    }
    address.port = static_cast<std::uint16_t>(value);
    // Replaced before the check because inet_pton takes numeric addresses only and looks up no
    // names.
    address.host = host == "localhost" ? std::string("127.0.0.1") : std::string(host);
    unsigned char buffer[16];
    const int family = address.ipv6 ? AF_INET6 : AF_INET;
    if (inet_pton(family, address.host.c_str(), buffer) != 1) {
        BadListen(text, address.ipv6 ? "not an IPv6 address" : "not an IPv4 address (or localhost)");
    }
    return address;
}

std::string DefaultPublicUrl(const ListenAddress& listen, std::uint16_t boundPort) {
    const std::string host = listen.ipv6 ? "[" + listen.host + "]" : listen.host;
    return "http://" + host + ":" + std::to_string(boundPort);
}

std::string NormalisePublicUrl(std::string_view text) {
    std::string url(text);
    while (url.ends_with('/')) url.pop_back();
    const auto scheme = url.find("://");
    const bool knownScheme = url.starts_with("http://") || url.starts_with("https://");
    if (!knownScheme || scheme + 3 >= url.size()) {
        throw std::invalid_argument("--public-url " + std::string(text) +
                                    ": expected an absolute address such as https://tullo.example.org");
    }
    for (unsigned char c : url) {
        if (c <= ' ' || c == '"' || c == '\\' || c >= 0x7f) {
            throw std::invalid_argument("--public-url " + std::string(text) +
                                        ": spaces, quotes and non-ASCII characters must be percent-encoded");
        }
    }
    return url;
}

std::filesystem::path DefaultDataDir(
    const std::function<std::optional<std::string>(const char*)>& environment) {
    // A variable that is set but empty counts as unset, so the search moves on to HOME.
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return std::filesystem::path(*xdg) / "tullo-server";
    }
    if (auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / "tullo-server";
    }
    throw std::invalid_argument(
        "neither XDG_DATA_HOME nor HOME is set, so there is no default data dir; pass --data-dir DIR");
}

DatabaseLocation ParseDatabaseUrl(std::string_view url, const std::filesystem::path& dataDir) {
    DatabaseLocation location;
    location.url = std::string(url);
    if (url.empty()) {
        location.sqliteFile = dataDir / "tullo.sqlite3";
        return location;
    }
    if (url.starts_with("sqlite:")) {
        std::string_view path = url.substr(7);
        if (path.starts_with("//")) path.remove_prefix(2);  // sqlite:///abs/path and sqlite://rel/path
        if (path.empty())
            throw std::invalid_argument(
                "--db sqlite: needs a file, as in sqlite:/var/lib/tullo/tullo.sqlite3");
        location.sqliteFile = std::filesystem::path(path);
        return location;
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        // Only the prefix is checked; the rest stays unparsed in url, and sqliteFile stays empty.
        location.kind = DatabaseLocation::Kind::Postgres;
        return location;
    }
    throw std::invalid_argument("--db: expected sqlite:PATH or postgresql://..., or leave --db out for " +
                                (dataDir / "tullo.sqlite3").string());
}

}  // namespace server
