/*
 * Turns the argument list into one CommandLine: the settings and at most one admin command.
 * ParseCommandLine binds options to settings fields or local variables, lets CLI11 fill them, then
 * converts and checks what the parser alone could not, such as paths that depend on other options.
 * Bad input gives exit status 2 and a message on `err`, so a caller has to look at exitStatus
 * before using the rest. Without a subcommand `admin` stays empty, which means serve.
 */
#include "server/cli.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "server/api.h"
#include "server/client_address.h"

namespace server {

namespace {

// The two literals are joined at compile time, so TULLO_SERVER_VERSION has to be defined as a
// quoted string.
constexpr const char* kVersion = "tullo-server " TULLO_SERVER_VERSION;

// A positional id: a whole number from 1.
std::string CheckPostId(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For a CLI11 validator an empty string means accepted and any other text is the error.
    // Comparing `end` with the end of the text refuses "12x", where from_chars stops after 12, and
    // a number too large for 64 bits is refused through `error`.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && value > 0) return {};
    return "expected a post id, a whole number from 1 (see post list), not \"" + text + "\"";
}

// hardware_concurrency() may return 0 when the count is not known, and the server still needs
// threads then. So 0 gives 2, 8 gives 8 and 64 gives 16.
unsigned DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : std::min(cores, 16u);
}

}  // namespace

// Keeps an unset variable (nothing) apart from one set to an empty string, and copies the value
// out of the environment's own storage.
std::optional<std::string> ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                             const Environment& environment) {
    CommandLine result;
    // A reference, so the options bound to its fields below write straight into the result.
    ServerSettings& settings = result.settings;
    // Set before parsing, so the value stands unless --threads replaces it.
    settings.threads = DefaultThreads();

    CLI::App app{
        "Tullo's reference backend: the game's seven API endpoints, the wall's pictures and a health check.\n"
        "Without a subcommand it serves until SIGINT or SIGTERM; the subcommands administer the same data.",
        "tullo-server"};
    app.set_version_flag("--version", kVersion);
    app.fallthrough();  // the storage options may also follow an admin subcommand
    // A repeated option takes its last value, so options added after the service's defaults
    // (TULLO_SERVER_OPTS in /etc/default/tullo-server) replace them.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // CLI11 keeps references to these locals and writes to them during app.parse, so they have to
    // live until then. They hold raw text or numbers that are turned into settings only after
    // parsing succeeds.
    std::string listen = "127.0.0.1:8080";
    std::string dataDir;
    std::string publicUrl;
    std::string requestTimeoutHelp = "Time limit for a request once its head has arrived: its body and the answer";
    // Starts from the setting's own default, so that the help shows it and leaving the option out
    // changes nothing. The header timeout below is handled the same way.
    std::int64_t requestTimeoutMs = settings.requestTimeout.count();
    app.add_option("--listen", listen, "Address to serve on, HOST:PORT; port 0 picks a free port")
        ->capture_default_str();
    app.add_option("--data-dir", dataDir,
                   "Folder for the database and the pictures (default $XDG_DATA_HOME/tullo-server)");
    app.add_option(
        "--public-url", publicUrl,
        "Address clients reach this server at, for picture links (default http://<listen address>)");
    app.add_option("--db", settings.dbUrl,
                   "Storage: sqlite:PATH (default <data-dir>/tullo.sqlite3) or a PostgreSQL connection URI, "
                   "postgresql://USER@HOST:PORT/DATABASE, which several servers may share");
    std::string mediaDir;
    app.add_option("--media-dir", mediaDir,
                   "Folder for the posted pictures (default <data-dir>/media); servers sharing one PostgreSQL "
                   "database must share this folder too");
    // CLI::Range includes both ends: 1024 bytes up to 2^40, which is 1 TiB.
    app.add_option("--max-body-bytes", settings.maxBodyBytes, "Largest request body, chunked or not")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{1024}, std::uint64_t{1} << 40));
    app.add_option("--max-body-in-memory-bytes", settings.maxBodyInMemoryBytes,
                   "Largest part of a request body held in memory; the rest of a larger one is written to a "
                   "temporary file in the picture folder as it arrives")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{1024}, std::uint64_t{1} << 40));
    app.add_option("--max-upload-bytes", settings.maxUploadBytes, "Largest picture accepted by addWallPost")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
    // The range starts at 0 because 0 switches this limit off; the other limits described with "0:
    // no limit" do the same.
    app.add_option("--max-posts-per-minute", settings.maxPostsPerMinute,
                   "Wall posts one user may make in any 60 s on this server (0: no limit); more are "
                   "refused with a failure answer")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000}));
    app.add_option("--request-timeout-ms", requestTimeoutMs, requestTimeoutHelp)
        ->capture_default_str()
        ->check(CLI::Range(std::int64_t{100}, std::int64_t{3'600'000}));
    // Unlike the per-address limit below, this one has no "no limit" value, so 0 is a usage error.
    app.add_option("--max-connections", settings.maxConnections,
                   "Most connections open at once; more wait to be accepted")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{1}, std::size_t{1'000'000}));
    // The cap of 16 applies to the default only; a given value may go up to 256. The bounds are
    // unsigned to match the type of the field.
    app.add_option("--threads", settings.threads, "Threads serving requests (default: cores, at most 16)")
        ->check(CLI::Range(1u, 256u));
    std::int64_t headerTimeoutMs = settings.headerTimeout.count();
    app.add_option("--header-timeout-ms", headerTimeoutMs,
                   "Time limit for a request's head (request line and headers) to arrive, from the connection's "
                   "start or the previous answer; idle and trickling connections are closed after it")
        ->capture_default_str()
        ->check(CLI::Range(std::int64_t{100}, std::int64_t{3'600'000}));
    app.add_option("--max-connections-per-address", settings.maxConnectionsPerAddress,
                   "Most connections one peer address may hold open at once (0: no limit); more are closed "
                   "when accepted")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000}));
    app.add_option("--max-new-ids-per-minute", settings.maxNewIdsPerMinute,
                   "generateId calls one client address may make a minute, in bursts up to it (0: no limit); "
                   "more are answered 429 with a failure flag")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000}));
    app.add_option("--max-posts-per-minute-per-address", settings.maxPostsPerMinutePerAddress,
                   "Wall posts one client address may make a minute, whatever the user ids (0: no limit)")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000}));
    app.add_option("--max-coupon-checks-per-minute", settings.maxCouponChecksPerMinute,
                   "couponValidate calls one user may make a minute (0: no limit)")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000}));
    app.add_option("--max-coupon-checks-per-minute-per-address", settings.maxCouponChecksPerMinutePerAddress,
                   "couponValidate calls one client address may make a minute, whatever the user ids (0: no limit)")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000}));
    app.add_option("--wall-posts", settings.wallPosts,
                   "Posts getWallPost answers: the newest this many, newest first")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{1}, std::size_t{100'000}));
    // The upper end is 2^20 MiB, which is 1 TiB.
    app.add_option("--wal-limit-mib", settings.walLimitMib,
                   "SQLite only: size of the write-ahead log past which it is started over, holding writes "
                   "for a moment each time (at most a quarter of the database folder's free space)")
        ->capture_default_str()
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 20));
    // Kept as plain text here; its entries are checked after parsing.
    app.add_option("--trusted-proxies", settings.trustedProxies,
                   "Reverse proxies whose X-Forwarded-For header names the client, as addresses and networks "
                   "separated by commas (127.0.0.1,10.0.0.0/8,::1); default: none, the connection's peer is "
                   "the client");
    std::string webRoot;
    app.add_option("--web-root", webRoot,
                   "Folder of the game's web build, served at /play/ (default: the installed one, "
                   "<prefix>/share/tullo/web, else build/web/site of the source tree this server was built from)");
    app.add_flag("--seed-demo", settings.seedDemo,
                 "Add the demo coupons TULLO10 (10 %) and HALFPRICE (50 %)");
    app.add_flag("--create", result.createDatabase,
                 "Let an admin command make a new database where there is none (without it they refuse, "
                 "which catches a mistyped --data-dir)");

    // Admin subcommands.
    admin::CouponAdd couponAdd;
    admin::CouponDisable couponDisable;
    admin::ItemSet itemSet;
    // -1 lies outside what --price and --status accept, so after parsing it can only mean that the
    // option was not given.
    std::int64_t itemPrice = -1;
    int itemStatus = -1;
    admin::PostRemove postRemove;

    // require_subcommand(1) makes a bare `coupon` a usage error; without it, the line would parse
    // with no admin command chosen and so mean serve. The same holds for `item`, `post` and
    // `purchase`.
    auto* coupon = app.add_subcommand("coupon", "Add, disable or list coupons")->require_subcommand(1);
    auto* couponAddCmd = coupon->add_subcommand("add", "Add a coupon, or re-activate it with this percent");
    couponAddCmd->add_option("CODE", couponAdd.code, "The exact code users type")->required();
    couponAddCmd->add_option("PERCENT", couponAdd.percent, "Discount in percent, 0 to 100")
        ->required()
        ->check(CLI::Range(0.0, 100.0));
    auto* couponDisableCmd = coupon->add_subcommand("disable", "Stop accepting a coupon");
    couponDisableCmd->add_option("CODE", couponDisable.code)->required();
    auto* couponListCmd = coupon->add_subcommand("list", "List coupons");

    auto* item = app.add_subcommand("item", "Change or list the catalogue")->require_subcommand(1);
    auto* itemSetCmd = item->add_subcommand("set", "Set an item's price and/or status");
    // The bounds are written out as numbers, so they have to change together with the catalogue's
    // size.
    itemSetCmd->add_option("SLOT", itemSet.slot, "Catalogue slot, 0 to 34")
        ->required()
        ->check(CLI::Range(0, 34));
    itemSetCmd->add_option("--price", itemPrice, "Price in coins")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1'000'000'000}));
    itemSetCmd->add_option("--status", itemStatus, "1: on offer, 0: not on offer")->check(CLI::Range(0, 1));
    auto* itemListCmd = item->add_subcommand("list", "List the catalogue in slot order");

    auto* post = app.add_subcommand("post", "List or remove wall posts")->require_subcommand(1);
    auto* postListCmd = post->add_subcommand("list", "List wall posts, newest first");
    auto* postRemoveCmd = post->add_subcommand("remove", "Remove a post with its picture and likes");
    // The validator sees the text as typed, before it is converted to a number, which lets its
    // message quote the text and point to `post list`.
    postRemoveCmd->add_option("ID", postRemove.id, "The post's id (see post list)")
        ->required()
        ->check(CLI::Validator(CheckPostId, "ID"));

    auto* purchase = app.add_subcommand("purchase", "List recorded purchases")->require_subcommand(1);
    auto* purchaseListCmd = purchase->add_subcommand("list", "List purchases, oldest first");

    // None means serve. More than one is refused, since the result has room for a single admin
    // command.
    app.require_subcommand(0, 1);

    try {
        // Conversions, ranges and validators run inside this call, so the bound variables can be
        // relied on only after it returns.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end with 0; every usage error exits 2, whichever of the option
        // parser's own codes it has.
        result.exitStatus = app.exit(e, out, err) == 0 ? 0 : 2;
        return result;
    }

    // For errors found after CLI11 has finished. It gives the same status 2 as a parser error and
    // returns a copy of the result, whose settings may be only partly filled in.
    auto fail = [&](const std::string& message) {
        err << "tullo-server: " << message << '\n';
        result.exitStatus = 2;
        return result;
    };

    // A std::invalid_argument from these steps becomes a usage error with its own text as the
    // message; other exceptions pass on to the caller.
    try {
        settings.listen = ParseListenAddress(listen);
        if (!publicUrl.empty()) settings.publicUrl = NormalisePublicUrl(publicUrl);
        // The data folder has to be settled before the picture folder, whose default lies inside
        // it: `--data-dir data` alone gives data/media, while a given --media-dir is taken as it
        // stands.
        settings.dataDir = dataDir.empty() ? DefaultDataDir(environment) : std::filesystem::path(dataDir);
        settings.webRoot = webRoot;
        settings.mediaDir = mediaDir.empty() ? settings.dataDir / "media" : std::filesystem::path(mediaDir);
        TrustedProxies::Parse(settings.trustedProxies);  // refused here rather than at start
    } catch (const std::invalid_argument& e) {
        return fail(e.what());
    }
    // The numbers have passed their range checks, so both limits lie between 100 ms and one hour.
    settings.requestTimeout = std::chrono::milliseconds(requestTimeoutMs);
    settings.headerTimeout = std::chrono::milliseconds(headerTimeoutMs);

    // Only the innermost subcommands are tested, because `coupon` alone does not say which action
    // is meant. If none was parsed, `admin` remains empty.
    if (couponAddCmd->parsed()) {
        // required() asks only that the argument is present, and a quoted empty string is present.
        if (couponAdd.code.empty()) return fail("coupon add: the code must not be empty");
        // The length counts bytes, not characters: a letter that takes two bytes in UTF-8 counts
        // twice.
        if (couponAdd.code.size() > kMaxCouponCodeBytes) {
            return fail("coupon add: the code is longer than " + std::to_string(kMaxCouponCodeBytes) +
                        " bytes, which couponValidate never accepts; choose a shorter code");
        }
        result.admin = couponAdd;
    } else if (couponDisableCmd->parsed()) {
        result.admin = couponDisable;
    } else if (couponListCmd->parsed()) {
        result.admin = admin::CouponList{};
    } else if (itemSetCmd->parsed()) {
        // Both still at -1 means there is nothing to change. With `item set 3 --price 50` only the
        // price is filled in and the status is left unset in the command, so 0 remains usable as a
        // real value for either.
        if (itemPrice < 0 && itemStatus < 0) return fail("item set: give --price P, --status 0|1 or both");
        if (itemPrice >= 0) itemSet.price = itemPrice;
        if (itemStatus >= 0) itemSet.status = itemStatus;
        result.admin = itemSet;
    } else if (itemListCmd->parsed()) {
        result.admin = admin::ItemList{};
    } else if (postListCmd->parsed()) {
        result.admin = admin::PostList{};
    } else if (postRemoveCmd->parsed()) {
        result.admin = postRemove;
    } else if (purchaseListCmd->parsed()) {
        result.admin = admin::PurchaseList{};
    }
    // exitStatus is still empty here, which tells the caller to carry on.
    return result;
}

}  // namespace server
