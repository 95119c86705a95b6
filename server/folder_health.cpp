/*
 * Checks a folder's existence, permissions and free space in turn, returning the first problem as
 * text.
 */
#include "server/folder_health.h"

#include <sys/statvfs.h>
#include <unistd.h>

namespace server {

std::optional<std::string> FolderWriteProblem(const std::filesystem::path& folder, const std::string& what) {
    const std::string named = what + " " + folder.string();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return named + " is missing";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return named + " is not writable";
    struct statvfs space {};
    // A failed statvfs reports no problem.
    if (::statvfs(folder.c_str(), &space) == 0) {
        // Blocks open to unprivileged users, in f_frsize units: 256 free blocks of 4096 bytes just
        // pass.
        const std::uintmax_t free = static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize;
        if (free < kMinimumFreeBytes) return named + " has only " + std::to_string(free) + " bytes free";
    }
    return std::nullopt;
}

}  // namespace server
