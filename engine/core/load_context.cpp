/*
 * Looks up scene objects and assets by path for code that reads field values, turning a missing
 * object or an AssetError into a FieldError.
 */
#include "engine/core/load_context.h"

#include "engine/core/assets.h"
#include "engine/core/load_context.h"
#include "engine/core/scene.h"

namespace engine {

SceneObject& LoadContext::RequireObject(std::string_view path) const {
    SceneObject* o = scene_.Find(path);
    if (!o) throw FieldError("no object at path \"" + std::string(path) + "\"");
    return *o;
}

std::shared_ptr<void> LoadContext::LoadAsset(std::type_index type, const std::string& path) const {
    if (!assets_) throw FieldError("assets cannot be loaded here (\"" + path + "\")");
    try {
        return assets_->Load(type, path);
    } catch (const AssetError& e) {
        throw FieldError(e.what());
    }
}

// Without an asset cache this returns an empty string, whereas LoadAsset throws.
std::string LoadContext::AssetPath(const void* asset) const { return assets_ ? assets_->PathOf(asset) : std::string(); }

}  // namespace engine
