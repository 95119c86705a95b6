#pragma once
// Where the game's assets are: the folder the environment variable `variable` names when it
// is set; else under the install prefix (<exe>/../share/<app>/assets); else `sourceAssets`
// (a program run from its build tree); else ./assets.
#include <filesystem>
#include <string>

namespace engine {

std::filesystem::path FindAssetsRoot(const std::string& appName, const std::string& variable,
                                     const std::filesystem::path& sourceAssets);

}  // namespace engine
