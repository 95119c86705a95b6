#pragma once
// Whether files can be written in a folder now, for /healthz: it exists, is writable, and
// its file system has room.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace server {

// Below this much free space a write of a picture or a database page may fail.
inline constexpr std::uintmax_t kMinimumFreeBytes = 1u << 20;

// What stops writes in `folder`, naming it as `what`, or nothing.
std::optional<std::string> FolderWriteProblem(const std::filesystem::path& folder, const std::string& what);

}  // namespace server
