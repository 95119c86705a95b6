#pragma once
// Opens the storage named by --db and prepares it for serving.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/settings.h"
#include "server/storage.h"

namespace server {

// Opens (for SQLite creating the file and its folder if needed) and migrates the storage.
// `connections`: how many threads use it at once (the PostgreSQL pool's size). Throws
// StorageError or std::invalid_argument with a message that says what to change.
// `walLimitMib`: SQLite's WAL limit (ServerSettings::walLimitMib).
std::unique_ptr<Storage> OpenStorage(const DatabaseLocation& location, std::size_t connections = 1,
                                     std::int64_t walLimitMib = kDefaultWalLimitMib);

// False for an SQLite file that does not exist yet; a PostgreSQL database is taken to exist
// (connecting to it tells otherwise).
bool DatabaseExists(const DatabaseLocation& location);

// Writes the built-in catalogue when the catalogue is empty (the first start); true when
// it did.
bool SeedCatalogueOnFirstStart(Storage& storage);

// The coupons that --seed-demo adds for local runs: TULLO10 (10 %) and HALFPRICE (50 %).
void AddDemoCoupons(Storage& storage);

}  // namespace server
