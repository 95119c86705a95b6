// tullo-server: serves the API until SIGINT or SIGTERM, or runs one admin command.
#include <signal.h>

#include <exception>
#include <iostream>

#include "server/admin.h"
#include "server/api.h"
#include "server/cli.h"
#include "server/http_server.h"
#include "server/media_store.h"
#include "server/open_file_limit.h"
#include "server/request_log.h"
#include "server/storage_factory.h"
#include "server/web_site.h"

namespace {

using namespace server;

// The signals that stop the server are taken synchronously by the main thread (sigwait), so
// they must be blocked before any thread starts, which inherits the mask: the storage starts
// its checkpoint thread when it opens, and a SIGTERM that thread took would end the process
// at once instead of stopping it cleanly.
sigset_t StopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    return stopSignals;
}

int Serve(const ServerSettings& settings, Storage& storage, MediaStore& media) {
    const sigset_t stopSignals = StopSignals();
    signal(SIGPIPE, SIG_IGN);

    if (settings.seedDemo) AddDemoCoupons(storage);
    RequestLog log(std::cerr);
    ApiSettings apiSettings;
    apiSettings.maxUploadBytes = settings.maxUploadBytes;
    apiSettings.maxPostsPerMinute = settings.maxPostsPerMinute;
    apiSettings.wallPosts = settings.wallPosts;
    apiSettings.newIdsPerMinutePerAddress = settings.maxNewIdsPerMinute;
    apiSettings.postsPerMinutePerAddress = settings.maxPostsPerMinutePerAddress;
    apiSettings.couponChecksPerMinutePerUser = settings.maxCouponChecksPerMinute;
    apiSettings.couponChecksPerMinutePerAddress = settings.maxCouponChecksPerMinutePerAddress;
    Api api(storage, media, apiSettings);

    HttpServerOptions options;
    options.listen = settings.listen;
    options.maxBodyBytes = settings.maxBodyBytes;
    options.maxBodyInMemoryBytes = settings.maxBodyInMemoryBytes;
    options.requestTimeout = settings.requestTimeout;
    options.headerTimeout = settings.headerTimeout;
    std::string limitNote;
    options.maxConnections = ConnectionsWithinLimit(settings.maxConnections, RaiseOpenFileLimit(), limitNote);
    if (!limitNote.empty()) log.Note(limitNote);
    options.threads = settings.threads;
    options.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
    options.trustedProxies = TrustedProxies::Parse(settings.trustedProxies);
    if (!settings.webRoot.empty()) {
        options.webRoots = {settings.webRoot};
    } else {
        std::error_code ignored;  // without /proc: only the source tree's build is looked for
        options.webRoots = DefaultWebRoots(std::filesystem::read_symlink("/proc/self/exe", ignored));
    }
    HttpServer http(options, api, media, log);
    http.Start([&](std::uint16_t port) {
        api.SetPublicUrl(settings.publicUrl.empty() ? DefaultPublicUrl(settings.listen, port)
                                                    : settings.publicUrl);
    });

    // The one line a starting script waits for; everything else goes to stderr.
    std::cout << "listening on " << DefaultPublicUrl(settings.listen, http.Port()) << std::endl;
    if (settings.publicUrl.empty() && (settings.listen.host == "0.0.0.0" || settings.listen.host == "::")) {
        log.Note("tullo-server: warning: pictures are linked as " + api.PictureUrl("NAME.png") +
                 ", which clients cannot reach; pass --public-url with the address they use");
    }
    const WebSite site(options.webRoots);
    const auto webRoot = site.Root();
    log.Note(webRoot ? "tullo-server: the game's web build in " + webRoot->string() + " is served at " +
                           DefaultPublicUrl(settings.listen, http.Port()) + "/play/"
                     : std::string("tullo-server: no web build found (build it with ./run web, or give --web-root "
                                   "DIR); /play/ answers 404 until there is one"));
    log.Note("tullo-server: data in " + settings.dataDir.string() + ", pictures in " +
             settings.mediaDir.string() + " served at " +
             api.PictureUrl("NAME.png") + ", " + std::to_string(settings.threads) +
             " threads; stop with SIGINT or SIGTERM");

    int signalNumber = 0;
    while (sigwait(&stopSignals, &signalNumber) != 0) {
    }
    log.Note(std::string("tullo-server: stopping on ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM"));
    http.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(argc, argv, std::cout, std::cerr, ProcessEnvironment);
    if (commandLine.exitStatus) return *commandLine.exitStatus;
    const ServerSettings& settings = commandLine.settings;
    if (!commandLine.admin) {
        // Serving only: an admin command keeps the default, so Ctrl-C still ends it.
        const sigset_t stopSignals = StopSignals();
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    }
    DatabaseLocation location;
    try {
        location = ParseDatabaseUrl(settings.dbUrl, settings.dataDir);
    } catch (const std::invalid_argument& e) {
        std::cerr << "tullo-server: " << e.what() << '\n';
        return 2;  // a bad --db is a usage error
    }
    if (commandLine.admin && !commandLine.createDatabase && !DatabaseExists(location)) {
        std::cerr << "tullo-server: there is no database at " << location.sqliteFile.string()
                  << ": check --data-dir and --db (the service's is /var/lib/tullo-server), or add --create "
                     "to make a new one\n";
        return 2;
    }
    try {
        // One database connection for each serving thread and one for the thread that stores
        // likes; an admin command needs one.
        const auto storage =
            OpenStorage(location, commandLine.admin ? 1 : settings.threads + 1, settings.walLimitMib);
        SeedCatalogueOnFirstStart(*storage);
        MediaStore media(settings.mediaDir, !commandLine.admin.has_value());
        if (commandLine.admin) return admin::Run(*commandLine.admin, *storage, media, std::cout, std::cerr);
        return Serve(settings, *storage, media);
    } catch (const std::exception& e) {
        std::cerr << "tullo-server: " << e.what() << '\n';
        return 1;
    }
}
