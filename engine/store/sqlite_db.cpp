/*
 * Wraps SQLite's C calls so that handles free themselves and a failed open, prepare, bind, step or
 * exec becomes a SqliteError. A statement is prepared once, its parameters bound, then stepped:
 * Run goes to the end and clears it for reuse, while readers take columns only after Step returned
 * true. A statement borrows the raw connection for its error messages, so the connection must
 * outlive its use.
 */
#include "engine/store/sqlite_db.h"

#include <sqlite3.h>

namespace engine {

namespace {

[[noreturn]] void Throw(sqlite3* db, int rc, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The low byte is the primary code: SQLITE_IOERR_READ (266) becomes SQLITE_IOERR (10), which
    // callers can switch on.
    throw SqliteError(rc & 0xff, message);
}

}  // namespace

void SqliteStatement::Finalize::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &raw, nullptr);
    stmt_.reset(raw);
    if (rc != SQLITE_OK) Throw(db, rc, "preparing \"" + std::string(sql) + "\"");
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `text` need not live until
// Step. Indexes start at 1.
void SqliteStatement::BindText(int index, std::string_view text) {
    const int rc =
        sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) Throw(db_, rc, "binding a text value");
}

void SqliteStatement::BindInt(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_.get(), index, value);
    if (rc != SQLITE_OK) Throw(db_, rc, "binding a whole number");
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is taken before the reset, which starts the statement over.
    const SqliteError error(
        rc & 0xff, std::string("running \"") + sqlite3_sql(stmt_.get()) + "\": " + sqlite3_errmsg(db_));
    sqlite3_reset(stmt_.get());
    throw error;
}

// Rows are discarded. If Step throws, Reset is skipped and the old bindings stay until bound
// again.
void SqliteStatement::Run() {
    while (Step()) {
    }
    Reset();
}

void SqliteStatement::Reset() {
    sqlite3_reset(stmt_.get());
    // A reset alone keeps the bindings; once cleared, a parameter left unbound reads as NULL.
    sqlite3_clear_bindings(stmt_.get());
}

int SqliteStatement::ColumnType(int column) const {
    return sqlite3_column_type(stmt_.get(), column);
}

std::int64_t SqliteStatement::ColumnInt(int column) const {
    return sqlite3_column_int64(stmt_.get(), column);
}

std::string SqliteStatement::ColumnText(int column) const {
    // Text may hold NUL bytes, so the length comes from SQLite rather than from strlen.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    const int size = sqlite3_column_bytes(stmt_.get(), column);
    return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

void SqliteDb::Close::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

SqliteDb::SqliteDb(const std::string& path) {
    sqlite3* raw = nullptr;
    // NOMUTEX: a connection is used from one thread only, so SQLite's own locking buys nothing.
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails; owning it before the throw gets
    // it closed.
    db_.reset(raw);
    if (rc != SQLITE_OK) Throw(raw, rc, "opening '" + path + "'");
}

void SqliteDb::Exec(const char* sql) {
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Throw(db_.get(), rc, std::string("running \"") + sql + "\"");
}

std::int64_t SqliteDb::QueryInt(const char* sql) {
    SqliteStatement statement(db_.get(), sql);
    return statement.Step() ? statement.ColumnInt(0) : 0;
}

std::string SqliteDb::QueryText(const char* sql) {
    SqliteStatement statement(db_.get(), sql);
    return statement.Step() ? statement.ColumnText(0) : std::string();
}

void SqliteDb::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_.get(), milliseconds);
}

void SqliteDb::SetCheckpointOnClose(bool on) {
    // SQLite's option is the negated one, so on = true passes 0.
    sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 0 : 1, nullptr);
}

bool SqliteDb::InTransaction() const {
    return sqlite3_get_autocommit(db_.get()) == 0;
}

void SqliteDb::RollBackIfInTransaction() noexcept {
    // Some errors, such as a full disk, can make SQLite roll back by itself, and a second ROLLBACK
    // would fail.
    if (InTransaction()) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// A write-protected file can still open, because SQLite falls back to read-only access.
bool SqliteDb::IsReadOnly() const {
    return sqlite3_db_readonly(db_.get(), "main") == 1;
}

}  // namespace engine
