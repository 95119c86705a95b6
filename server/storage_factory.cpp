/*
 * Opens the database that the settings name and fills it with starting data. OpenStorage picks the
 * backend from the location's kind; the other functions work on the resulting Storage or on the
 * location alone.
 */
#include "server/storage_factory.h"

#include <stdexcept>
#include <system_error>

#include "server/catalogue_seed.h"
#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

namespace server {

std::unique_ptr<Storage> OpenStorage(const DatabaseLocation& location, std::size_t connections,
                                     std::int64_t walLimitMib) {
    // Returns before any folder work, which concerns only the SQLite file.
    if (location.kind == DatabaseLocation::Kind::Postgres) {
        return std::make_unique<PostgresStorage>(location.url, connections);
    }
    const auto folder = location.sqliteFile.parent_path();
    // A bare file name such as game.db has an empty parent path and needs no folder made.
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw StorageError("cannot create the database folder " + folder.string() + ": " +
                               error.message() + " (pass --data-dir or --db sqlite:PATH somewhere writable)");
        }
    }
    // The limit goes on in bytes: 64 MiB << 20 is 67108864.
    return std::make_unique<SqliteStorage>(location.sqliteFile, SqliteStorage::kDefaultBusyTimeoutMs,
                                           walLimitMib << 20);
}

bool DatabaseExists(const DatabaseLocation& location) {
    if (location.kind == DatabaseLocation::Kind::Postgres) return true;
    std::error_code error;
    // The error_code overload answers false on a failed check instead of throwing.
    return std::filesystem::exists(location.sqliteFile, error);
}

bool SeedCatalogueOnFirstStart(Storage& storage) {
    return storage.SeedCatalogue(ParseCatalogueSeed(BuiltInCatalogueSeed()));
}

void AddDemoCoupons(Storage& storage) {
    storage.PutCoupon("TULLO10", 10);
    storage.PutCoupon("HALFPRICE", 50);
}

}  // namespace server
