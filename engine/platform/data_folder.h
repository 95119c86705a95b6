#pragma once
// The game's persistent data folder: $XDG_DATA_HOME/<app>, else ~/.local/share/<app>.
#include <filesystem>
#include <string>

namespace engine {

// The default folder for the app; does not create it.
std::filesystem::path DefaultDataFolder(const std::string& appName);
// The data folder of this run, resolved once at start: `given` (from the command line; empty
// for the default), made absolute against the current folder and written without "." or ".."
// steps or a trailing "/". Every path formed from it then names the same file, whoever joins
// it with a file name. Does not create it.
std::filesystem::path ResolveDataFolder(const std::filesystem::path& given, const std::string& appName);
// Creates the folder (and parents) when missing; throws std::runtime_error naming the path
// and the reason when that is not possible.
void EnsureFolder(const std::filesystem::path& folder);

}  // namespace engine

namespace engine {
// The data folder of this run, offered to components as a world service.
struct DataFolderPath {
    std::filesystem::path path;
};
}  // namespace engine
