#pragma once
// The game's executable: the command line, the world with its modules, the scene, the
// store in the data folder, and either the main loop or an automation script.
//
// Exit status: 0 fine (every expectation of a script held), 1 a script expectation
// failed, 2 a bad command line, script or scene.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class TypeRegistry;
class World;

// A setting the game takes from its command line (`--<name> VALUE`) and its settings files
// (`<name> = VALUE`, config_file.h) into one field of a scene component. The command line
// wins over the files, and --set over both.
struct SceneSetting {
    std::string name;       // "base-url": the option's and the key's name
    std::string valueName;  // "URL", shown in --help
    std::string help;
    std::string type, field;  // the field set: "APIManager", "Baseurl"
    // Checks and tidies a value (for instance adds a missing final slash); throws
    // std::invalid_argument saying what is expected. May be empty: any text is taken.
    std::function<std::string(const std::string&)> normalise;
};

struct GameDefinition {
    std::string name;          // "tullo": the data folder's, the settings files' and the program's name
    std::string version;
    std::string description;
    std::string defaultScene;  // "game": assets/scenes/<name>.json
    std::function<void(TypeRegistry&)> registerTypes;
    std::function<void(World&)> setUpServices;  // after the engine's modules; may be empty
    std::string title;                          // the window's
    std::vector<SceneSetting> settings;
    // Where the assets are when the program is not installed: the environment variable that
    // names the folder ("TULLO_ASSETS_DIR"), then the source tree's (for a build tree's program).
    std::string assetsVariable;
    std::filesystem::path sourceAssets;
};

int RunApplication(int argc, char** argv, const GameDefinition& game);

}  // namespace engine
