#pragma once
// Where the game's assets are: next to the executable in a build tree (the source
// assets folder), or under the install prefix (share/<app>/assets).
#include <filesystem>
#include <string>

namespace engine {

std::filesystem::path FindAssetsRoot(const std::string& appName);

}  // namespace engine
