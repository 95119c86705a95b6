#pragma once
// The values of a game's SceneSettings (application.h), gathered from its settings files and
// its command line into scene field overrides.
#include <map>
#include <string>
#include <vector>

#include "engine/core/scene_loader.h"
#include "engine/runtime/application.h"
#include "engine/runtime/config_file.h"

namespace engine {

// One override per setting that has a value: the command line's (`flags`, by setting name)
// when given, else the files'. An empty value counts as none. A bad value from a file is told
// to `warn` and skipped; a bad one from the command line throws std::invalid_argument naming
// the option, the value and what is expected.
std::vector<FieldOverride> SettingOverrides(const std::vector<SceneSetting>& settings, const ConfigValues& files,
                                            const std::map<std::string, std::string>& flags, const ConfigWarning& warn);

// The names of the settings: the keys the settings files may hold.
std::vector<std::string> SettingNames(const std::vector<SceneSetting>& settings);

}  // namespace engine
