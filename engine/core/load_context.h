#pragma once
// What reading a field needs while a scene is loaded or a value is set by name: finding
// objects by path, loading assets and knowing which registered type a name stands for.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

class AssetCache;
class Scene;
class SceneObject;
class TypeRegistry;
struct TypeInfo;

// A field value that cannot be used; the message says what was expected.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoadContext {
public:
    LoadContext(Scene& scene, const TypeRegistry& types, AssetCache* assets)
        : scene_(scene), types_(types), assets_(assets) {}

    Scene& scene() const { return scene_; }
    const TypeRegistry& types() const { return types_; }
    // Throws FieldError when nothing is at the path.
    SceneObject& RequireObject(std::string_view path) const;
    std::shared_ptr<void> LoadAsset(std::type_index type, const std::string& path) const;
    std::string AssetPath(const void* asset) const;

private:
    Scene& scene_;
    const TypeRegistry& types_;
    AssetCache* assets_;
};

}  // namespace engine
