#pragma once
// Versioned schema migrations. Each migration runs once, in version order, inside one
// transaction together with the row that records it in schema_migrations, so a database
// is always at exactly one known version.

#include <span>
#include <string_view>

namespace server {

class SqliteConnection;

struct Migration {
    int version;
    std::string_view description;
    std::string_view sql;
};

// The server's migrations, oldest first.
std::span<const Migration> SchemaMigrations();

// Brings the database up to the newest version of `migrations` and gives that version.
// Throws StorageError when the database was written by a newer program (a version this
// list does not know), since running on it could corrupt what that program stored.
int Migrate(SqliteConnection& connection, std::span<const Migration> migrations);

}  // namespace server
