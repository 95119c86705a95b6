#pragma once

// Opening the SQLite file behind Prefs: telling our store apart from anything else that may sit at
// the path, creating the table in a fresh file, and loading every key into memory.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/store/pref_values.h"
#include "engine/store/sqlite_db.h"

namespace engine {

// The file at the path is not a store this code can read: not a database, damaged, another
// program's database, or a newer format. The file has been left exactly as it was.
class StoreFileRejected : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct StoreFile {
    SqliteDb db;
    PrefMap values;
};

// Opens the store at `file`, creating it when missing or empty. Throws StoreFileRejected for a
// file that is not ours, SqliteError when SQLite fails for any other reason (busy, I/O, permissions).
// `logError` hears about problems that do not stop the store from working.
StoreFile OpenStoreFile(const std::filesystem::path& file,
                        const std::function<void(const std::string&)>& logError);

// A private in-memory database with the same table, for tests.
StoreFile OpenMemoryStore();

// The statements Prefs runs to save a frame's changes.
inline constexpr const char* kUpsertSql =
    "INSERT INTO prefs(key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
inline constexpr const char* kDeleteAllSql = "DELETE FROM prefs";
inline constexpr const char* kDeleteOneSql = "DELETE FROM prefs WHERE key = ?1";

}  // namespace engine
