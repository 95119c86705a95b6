#pragma once
// The game's settings files: one `key = value` a line, `#` starts a comment line, blank lines
// are skipped, and the value runs to the end of the line (spaces around it dropped).
//
//   /etc/<app>/<app>.conf                  the system's settings (a package installs it)
//   $XDG_CONFIG_HOME/<app>/<app>.conf      the user's ($HOME/.config when unset), read second
//
// A key in a later file replaces the same key of an earlier one, so the user's file wins over
// the system's; the command line wins over both (application.cpp).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ConfigValue {
    std::string value;
    std::string origin;  // "FILE:LINE", for messages about the value
};
using ConfigValues = std::map<std::string, ConfigValue, std::less<>>;
using ConfigWarning = std::function<void(const std::string&)>;
using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

// The program's own environment, for ConfigFiles.
std::optional<std::string> ProcessEnvironment(const char* name);

// The files to read for `appName`, in the order to read them.
std::vector<std::filesystem::path> ConfigFiles(const std::string& appName, const EnvironmentLookup& environment);

// Reads `file` into `values`, replacing keys read before. A missing file is no error (the
// files are optional); an unreadable one, a line that is not `key = value` and an unknown key
// are told to `warn`, naming the file and line, and skipped, so a typo never stops the game.
void ReadConfigFile(const std::filesystem::path& file, const std::vector<std::string>& knownKeys,
                    ConfigValues& values, const ConfigWarning& warn);

}  // namespace engine
