#pragma once
// File helpers for the data folder: test, delete and list files. Each reports failure through a
// std::error_code instead of throwing, so a caller can stop at the failing step and log why.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

// True when a file (or anything else) is at the path. ec is set only when the check itself
// failed (for instance a folder on the way cannot be read); a missing file is not an error.
bool FileExists(const std::filesystem::path& path, std::error_code& ec);

// Deletes one file. A missing file is reported (no_such_file_or_directory), and so is a folder
// (is_a_directory): this deletes files only.
void DeleteFile(const std::filesystem::path& path, std::error_code& ec);

// The files directly in `folder` (sub-folders are not searched, and are not listed) whose names
// match the shell pattern (fnmatch: "*.png", "shot-?.png"), as full paths sorted by name so that
// the order does not depend on the file system. On error the list is empty and ec says why.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, const std::string& pattern,
                                             std::error_code& ec);

}  // namespace engine
