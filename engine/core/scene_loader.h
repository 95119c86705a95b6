#pragma once
// Reads a scene document (assets/scenes/<name>.json) into a Scene.
//
//   { "name": "game",
//     "objects": [ { "name": "Main", "tag": "", "active": true, "position": [0, 0, 0],
//                    "rotation": 0, "scale": [1, 1, 1],
//                    "components": [ { "type": "Tullo", "fields": { "coins_txt": "/Canvas/Coins" } } ],
//                    "children": [] } ] }
//
// A bad document is refused whole with one SceneError line naming the file, the object
// path and the field.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace engine {

class Behaviour;
class Scene;
class TypeRegistry;
class AssetCache;
class World;

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SceneDocument {
    Json json;
    std::string sourceName;  // the file, for messages
};

// "Type.field=VALUE" from the command line: VALUE is JSON when it parses as JSON, else text.
struct FieldOverride {
    std::string type, field;
    Json value;
    static FieldOverride Parse(const std::string& text);  // throws std::invalid_argument
};

SceneDocument ReadSceneFile(const std::string& path);  // throws SceneError

struct LoadedScene {
    std::unique_ptr<Scene> scene;
    std::vector<Behaviour*> awakeOrder;  // behaviours in creation order, for Awake
};

// Builds the scene with every field set; Awake is left to the caller.
LoadedScene BuildScene(World& world, const SceneDocument& doc, const std::vector<FieldOverride>& overrides);

}  // namespace engine
