#include "engine/store/store_file.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>

#include "engine/store/journal_mode.h"

namespace engine {

namespace {

// Marks a file as ours in the SQLite header ("TULP"), so a database made by some other program
// that happens to sit at the path is never mistaken for the store.
constexpr std::int64_t kApplicationId = 0x54554C50;
// Bumped when the table's layout changes; a file with a higher number was written by a newer build.
constexpr std::int64_t kFormatVersion = 1;
// Waiting at start-up costs nothing visible; a second copy of the app may be mid-commit.
constexpr int kOpenBusyTimeoutMs = 2000;

// Each row says which kind of value it holds ('i' or 's'), so the string "5" and the number 5 are
// different values, and the checks keep anything else out of the table.
constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK (type IN ('i', 's')),"
    " value NOT NULL,"
    " CHECK ((type = 'i' AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)"
    "     OR (type = 's' AND typeof(value) = 'text'))"
    ") WITHOUT ROWID";

bool IsFileFault(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

enum class Contents { Empty, Ours };

// Reads only: nothing here may change the file, so a rejected file is set aside as it was found.
Contents Examine(SqliteDb& db) {
    SqliteStatement check(db.Handle(), "PRAGMA quick_check");
    if (check.Step()) {
        const std::string verdict = check.ColumnText(0);
        if (verdict != "ok") throw StoreFileRejected("damaged: " + verdict);
    }
    const std::int64_t applicationId = db.QueryInt("PRAGMA application_id");
    const std::int64_t version = db.QueryInt("PRAGMA user_version");
    const std::int64_t objects = db.QueryInt("SELECT count(*) FROM sqlite_schema");
    if (applicationId == 0 && version == 0 && objects == 0) return Contents::Empty;
    if (applicationId != kApplicationId) throw StoreFileRejected("it holds another program's database");
    if (version > kFormatVersion) {
        throw StoreFileRejected("it was written by a newer version (format " + std::to_string(version) +
                                ", this build reads format " + std::to_string(kFormatVersion) + ")");
    }
    if (version != kFormatVersion) throw StoreFileRejected("unknown format " + std::to_string(version));
    return Contents::Ours;
}

void CreateSchema(SqliteDb& db) {
    // IF NOT EXISTS: another copy of the app may have created it between our check and this point.
    db.Exec("BEGIN IMMEDIATE");
    try {
        db.Exec(kCreateSql);
        db.Exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        db.Exec(("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str());
        db.Exec("COMMIT");
    } catch (...) {
        db.RollBackIfInTransaction();
        throw;
    }
}

PrefMap Load(SqliteDb& db) {
    PrefMap values;
    SqliteStatement select(db.Handle(), "SELECT key, type, value FROM prefs");
    while (select.Step()) {
        std::string key = select.ColumnText(0);
        const std::string type = select.ColumnText(1);
        const int valueType = select.ColumnType(2);
        if (type == "i" && valueType == SQLITE_INTEGER) {
            const std::int64_t value = select.ColumnInt(2);
            if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
                throw StoreFileRejected("the number stored for key '" + key + "' is out of range");
            }
            values.emplace(std::move(key), static_cast<int>(value));
        } else if (type == "s" && valueType == SQLITE_TEXT) {
            values.emplace(std::move(key), select.ColumnText(2));
        } else {
            throw StoreFileRejected("the value stored for key '" + key + "' has no valid type");
        }
    }
    return values;
}

}  // namespace

StoreFile OpenStoreFile(const std::filesystem::path& file,
                        const std::function<void(const std::string&)>& logError) {
    SqliteDb db(file.string());
    db.SetBusyTimeout(kOpenBusyTimeoutMs);
    // Until the file is known to be ours, closing must not fold a leftover write-ahead log into it.
    db.SetCheckpointOnClose(false);
    try {
        const Contents contents = Examine(db);
        if (db.IsReadOnly()) {
            throw SqliteError(SQLITE_READONLY, "opening '" + file.string() + "': the file is read-only");
        }
        // WAL: a commit appends to the log and never rewrites the file in place, so a process killed
        // mid-commit leaves the last whole commit readable. synchronous=NORMAL skips the flush to the
        // disk at each commit: the commit still survives a crash of the process (the data is in the
        // operating system's hands), and only a power cut can lose the last few commits, never tear
        // one. That keeps a once-a-frame commit to a few tens of microseconds.
        // (The platform may choose another journal: see journal_mode.h.)
        const std::string wanted = StoreJournalMode();
        const std::string mode = db.QueryText(("PRAGMA journal_mode = " + wanted).c_str());
        if (mode != wanted) {
            logError("store: could not switch '" + file.string() + "' to the " + wanted + " journal (mode is '" +
                     mode + "'); saving still works, only slower. Keep the data folder on a local disk.");
        }
        db.Exec("PRAGMA synchronous = NORMAL");
        if (contents == Contents::Empty) CreateSchema(db);
        PrefMap values = Load(db);
        db.SetCheckpointOnClose(true);
        return StoreFile{std::move(db), std::move(values)};
    } catch (const SqliteError& error) {
        if (IsFileFault(error.Code())) throw StoreFileRejected(error.what());
        // "no such table/column": the header says ours but the table is not; the file is not usable.
        if (error.Code() == SQLITE_ERROR) throw StoreFileRejected(error.what());
        throw;
    }
}

StoreFile OpenMemoryStore() {
    SqliteDb db(":memory:");
    CreateSchema(db);
    return StoreFile{std::move(db), PrefMap{}};
}

}  // namespace engine
