#pragma once
// The schema migrations in PostgreSQL's dialect: the same versions and descriptions as
// SchemaMigrations() (migrations.h), the same tables, keys and checks. Byte strings that
// clients send (coupon codes) are BYTEA, so any bytes, a NUL or text that is not UTF-8
// included, are kept and compared byte for byte as SQLite does.

#include <pqxx/connection>

#include <span>

#include "server/migrations.h"

namespace server {

std::span<const Migration> PostgresSchemaMigrations();

// Brings the database up to the newest version of `migrations` and gives that version,
// in one transaction under an advisory lock, so several servers starting on one new
// database at once apply each migration exactly once. Throws StorageError when the
// database has a version this list does not know (written by a newer program) or a
// migration fails (then nothing of this run is kept).
int MigratePostgres(pqxx::connection& connection, std::span<const Migration> migrations);

}  // namespace server
