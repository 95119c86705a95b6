#pragma once
// The game's executable: the command line, the world with its modules, the scene, the
// store in the data folder, and either the main loop or an automation script.
//
// Exit status: 0 fine (every expectation of a script held), 1 a script expectation
// failed, 2 a bad command line, script or scene.
#include <functional>
#include <string>

namespace engine {

class TypeRegistry;
class World;

struct GameDefinition {
    std::string name;          // "tullo": the data folder's name and the program's
    std::string version;
    std::string description;
    std::string defaultScene;  // "game": assets/scenes/<name>.json
    std::function<void(TypeRegistry&)> registerTypes;
    std::function<void(World&)> setUpServices;  // after the engine's modules; may be empty
};

int RunApplication(int argc, char** argv, const GameDefinition& game);

}  // namespace engine
