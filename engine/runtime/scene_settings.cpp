/*
 * Turns setting values into scene field overrides, taking one source per setting: a non-empty
 * flag, else a non-empty file value. Either passes through the setting's normalise function, which
 * refuses a bad value by throwing std::invalid_argument.
 */
#include "engine/runtime/scene_settings.h"

#include <stdexcept>

namespace engine {

namespace {

std::string Normalised(const SceneSetting& setting, const std::string& value) {
    // Without a normalise function the value is taken as it stands.
    return setting.normalise ? setting.normalise(value) : value;
}

}  // namespace

std::vector<FieldOverride> SettingOverrides(const std::vector<SceneSetting>& settings, const ConfigValues& files,
                                            const std::map<std::string, std::string>& flags, const ConfigWarning& warn) {
    std::vector<FieldOverride> overrides;
    for (const SceneSetting& setting : settings) {
        // An empty flag falls through to the file's value.
        if (const auto flag = flags.find(setting.name); flag != flags.end() && !flag->second.empty()) {
            try {
                overrides.push_back({setting.type, setting.field, Json(Normalised(setting, flag->second))});
            } catch (const std::invalid_argument& e) {
                // Ends the whole call, dropping the overrides gathered so far, even if a file
                // holds a good value.
                throw std::invalid_argument("--" + setting.name + " " + flag->second + ": " + e.what());
            }
            // The file's value is not looked at once a flag is used, so a bad one there brings no
            // warning.
            continue;
        }
        const auto file = files.find(setting.name);
        if (file == files.end() || file->second.value.empty()) continue;
        try {
            overrides.push_back({setting.type, setting.field, Json(Normalised(setting, file->second.value))});
        } catch (const std::invalid_argument& e) {
            warn(file->second.origin + ": " + setting.name + " = " + file->second.value + ": " + e.what() +
                 "; line ignored");
        }
    }
    return overrides;
}

std::vector<std::string> SettingNames(const std::vector<SceneSetting>& settings) {
    std::vector<std::string> names;
    names.reserve(settings.size());
    for (const SceneSetting& setting : settings) names.push_back(setting.name);
    return names;
}

}  // namespace engine
