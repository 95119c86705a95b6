// Parsing the values of --listen, --public-url, --db and the default data dir.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "server/settings.h"

namespace server {
namespace {

TEST(Settings, ListenAddressesOfEveryAcceptedForm) {
    struct Case {
        const char* text;
        const char* host;
        std::uint16_t port;
        bool ipv6;
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1:8080", "127.0.0.1", 8080, false},
                                           {"0.0.0.0:0", "0.0.0.0", 0, false},
                                           {"localhost:65535", "127.0.0.1", 65535, false},
                                           {"[::1]:9000", "::1", 9000, true},
                                           {"[::]:80", "::", 80, true}}) {
        SCOPED_TRACE(c.text);
        const ListenAddress address = ParseListenAddress(c.text);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.ipv6, c.ipv6);
    }
    // Nearly valid texts: 65536 is one above the largest 16-bit port, "80x" has digits followed by
    // rubbish, and "::1:80" lacks the brackets that tell address from port. Brackets around an
    // IPv4 address are refused too, as is a host name other than localhost.
    for (const char* bad :
         {"", "8080", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:80x",
          "example.org:80", "::1:80", "[::1]80", "[::1]", "[127.0.0.1]:80", "999.0.0.1:80"}) {
        SCOPED_TRACE(bad);
        // Caught by hand rather than with EXPECT_THROW, because the message is checked as well.
        // ADD_FAILURE does not leave the loop, so the remaining texts are still tried.
        try {
            ParseListenAddress(bad);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("expected HOST:PORT"), std::string::npos) << e.what();
        }
    }
}

// The port in the URL is the second argument, not the parsed one, which is 0 in both calls. The
// host is stored without brackets, so they must be put back for IPv6.
TEST(Settings, DefaultPublicUrlUsesTheBoundPortAndBracketsIpv6) {
    EXPECT_EQ(DefaultPublicUrl(ParseListenAddress("127.0.0.1:0"), 41234), "http://127.0.0.1:41234");
    EXPECT_EQ(DefaultPublicUrl(ParseListenAddress("[::1]:0"), 80), "http://[::1]:80");
}

// A path is kept and every slash at its end goes: "/game//" becomes "/game".
TEST(Settings, PublicUrlsMustBeAbsoluteAndLoseTheirTrailingSlash) {
    EXPECT_EQ(NormalisePublicUrl("https://tullo.example.org/"), "https://tullo.example.org");
    EXPECT_EQ(NormalisePublicUrl("http://10.0.0.5:8080/game//"), "http://10.0.0.5:8080/game");
    for (const char* bad :
         {"", "tullo.example.org", "ftp://x", "https://", "https://a b", "https://a\"b", "/tullo"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(NormalisePublicUrl(bad), std::invalid_argument);
    }
}

TEST(Settings, DataDirFollowsXdgThenHome) {
    std::map<std::string, std::string> env;
    // Stands in for the environment. It reads env by reference, so each assignment below changes
    // what the next call sees, and nullopt keeps an unset variable apart from an empty one.
    auto read = [&](const char* name) -> std::optional<std::string> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
    EXPECT_THROW(DefaultDataDir(read), std::invalid_argument);
    env["HOME"] = "/home/u";
    EXPECT_EQ(DefaultDataDir(read), "/home/u/.local/share/tullo-server");
    // An empty XDG_DATA_HOME counts as unset, so HOME still decides.
    env["XDG_DATA_HOME"] = "";
    EXPECT_EQ(DefaultDataDir(read), "/home/u/.local/share/tullo-server");
    env["XDG_DATA_HOME"] = "/data";
    EXPECT_EQ(DefaultDataDir(read), "/data/tullo-server");
}

// Only a wholly empty value falls back to tullo.sqlite3 in the data dir; "sqlite:" with no path is
// an error. A relative path stays as written and is not joined to the data dir.
TEST(Settings, DatabaseUrls) {
    const std::filesystem::path dataDir = "/srv/tullo";
    EXPECT_EQ(ParseDatabaseUrl("", dataDir).sqliteFile, "/srv/tullo/tullo.sqlite3");
    EXPECT_EQ(ParseDatabaseUrl("sqlite:/var/db.sqlite3", dataDir).sqliteFile, "/var/db.sqlite3");
    EXPECT_EQ(ParseDatabaseUrl("sqlite:///var/db.sqlite3", dataDir).sqliteFile, "/var/db.sqlite3");
    EXPECT_EQ(ParseDatabaseUrl("sqlite:rel/db.sqlite3", dataDir).sqliteFile, "rel/db.sqlite3");
    EXPECT_EQ(ParseDatabaseUrl("postgresql://u@h/db", dataDir).kind, DatabaseLocation::Kind::Postgres);
    EXPECT_EQ(ParseDatabaseUrl("postgres://h/db", dataDir).kind, DatabaseLocation::Kind::Postgres);
    EXPECT_THROW(ParseDatabaseUrl("sqlite:", dataDir), std::invalid_argument);
    EXPECT_THROW(ParseDatabaseUrl("/var/db.sqlite3", dataDir), std::invalid_argument);
    EXPECT_THROW(ParseDatabaseUrl("mysql://h/db", dataDir), std::invalid_argument);
}

}  // namespace
}  // namespace server
