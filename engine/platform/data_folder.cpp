/*
 * Chooses, normalises and creates the data folder in separate steps; only EnsureFolder writes to
 * the disk, so a path can be resolved without leaving a folder behind.
 */
#include "engine/platform/data_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace engine {

std::filesystem::path DefaultDataFolder(const std::string& appName) {
    // An empty or relative XDG_DATA_HOME is passed over, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / appName;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share" / appName;
    return std::filesystem::current_path() / ("." + appName);
}

std::filesystem::path ResolveDataFolder(const std::filesystem::path& given, const std::string& appName) {
    std::filesystem::path folder = std::filesystem::absolute(given.empty() ? DefaultDataFolder(appName) : given).lexically_normal();
    // lexically_normal keeps a trailing slash, so "/data/game/" has an empty filename and
    // parent_path turns it into "/data/game". A root path stays as it is.
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) folder = folder.parent_path();
    return folder;
}

void EnsureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder))
        throw std::runtime_error("cannot create the data folder " + folder.string() + ": " +
                                 (ec ? ec.message() : "a file is in the way") + "; choose another with --data-dir");
}

}  // namespace engine
