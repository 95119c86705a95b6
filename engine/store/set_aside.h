#pragma once

#include <filesystem>

namespace engine {

// Renames an unreadable store file to "<file>.corrupt-YYYYmmdd-HHMMSS" (local time; "-2", "-3", ...
// appended when that name is taken), together with the "-wal", "-shm" and "-journal" files SQLite
// keeps beside it, which move to the same new name plus their suffix. Nothing is ever overwritten or
// deleted, so the old data can still be recovered by hand. Returns the new path of `file`.
// Throws std::runtime_error naming both paths when a rename fails.
std::filesystem::path SetAsideCorruptFile(const std::filesystem::path& file);

}  // namespace engine
