#pragma once
// Renaming a file without ever replacing one already at the new name (the store's damaged files
// are set aside this way, so no earlier copy is lost). Desktop: renameat2(RENAME_NOREPLACE),
// atomic. A platform without it may check and rename, as long as nothing else writes the folder.
#include <filesystem>

namespace engine {

// Throws std::runtime_error naming both paths and what to do when the rename fails, including
// when something is already at `to`.
void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace engine
