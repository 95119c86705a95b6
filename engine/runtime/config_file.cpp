#include "engine/runtime/config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace engine {

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string KnownKeysText(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text;
}

}  // namespace

std::optional<std::string> ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::vector<std::filesystem::path> ConfigFiles(const std::string& appName, const EnvironmentLookup& environment) {
    namespace fs = std::filesystem;
    const std::string fileName = appName + ".conf";
    std::vector<fs::path> files{fs::path("/etc") / appName / fileName};
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    const std::optional<std::string> xdg = environment("XDG_CONFIG_HOME");
    if (xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
        files.push_back(fs::path(*xdg) / appName / fileName);
    } else if (const std::optional<std::string> home = environment("HOME"); home && !home->empty()) {
        files.push_back(fs::path(*home) / ".config" / appName / fileName);
    }
    return files;
}

void ReadConfigFile(const std::filesystem::path& file, const std::vector<std::string>& knownKeys,
                    ConfigValues& values, const ConfigWarning& warn) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    if (std::filesystem::is_directory(file, ec)) {
        warn(file.string() + ": cannot be read (it is a folder); its settings are ignored");
        return;
    }
    std::ifstream in(file);
    if (!in) {
        warn(file.string() + ": cannot be read (" + std::strerror(errno) + "); its settings are ignored");
        return;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = Trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        const std::string where = file.string() + ":" + std::to_string(number);
        const auto equals = text.find('=');
        if (equals == std::string::npos) {
            warn(where + ": \"" + text + "\" is not a setting: write key = value; line ignored");
            continue;
        }
        const std::string key = Trimmed(text.substr(0, equals));
        if (std::find(knownKeys.begin(), knownKeys.end(), key) == knownKeys.end()) {
            warn(where + ": unknown key \"" + key + "\" (the keys are " + KnownKeysText(knownKeys) + "); line ignored");
            continue;
        }
        values[key] = ConfigValue{Trimmed(text.substr(equals + 1)), where};
    }
}

}  // namespace engine
