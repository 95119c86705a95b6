/*
 * Answers asset requests from a cache keyed by type and path, calling the loader registered for
 * the type only on a miss. A failed load throws before anything is stored, so the next request
 * tries again.
 */
#include "engine/core/assets.h"

namespace engine {

std::shared_ptr<void> AssetCache::Load(std::type_index type, const std::string& assetPath) {
    auto key = std::make_pair(type, assetPath);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto loader = loaders_.find(type);
    if (loader == loaders_.end())
        throw AssetError("no loader for asset \"" + assetPath + "\" of this kind; the module that draws or plays it must be set up first");
    const std::filesystem::path rel(assetPath);
    // The path is normalised as text first: "a/../b.png" becomes "b.png" and passes,
    // "a/../../b.png" becomes "../b.png" and is refused.
    if (assetPath.empty() || rel.is_absolute() || rel.lexically_normal().string().starts_with(".."))
        throw AssetError("asset path \"" + assetPath + "\" must be relative to the assets folder and stay inside it");
    const std::filesystem::path file = root_ / rel;
    std::shared_ptr<void> asset;
    try {
        asset = loader->second(file, assetPath);
    } catch (const std::exception& e) {
        throw AssetError("cannot load asset " + file.string() + ": " + e.what());
    }
    if (!asset) throw AssetError("cannot load asset " + file.string());
    // The cache entry keeps the asset alive, so its address stays a valid key.
    paths_[asset.get()] = assetPath;
    cache_.emplace(key, asset);
    return asset;
}

std::string AssetCache::PathOf(const void* asset) const {
    auto it = paths_.find(asset);
    return it == paths_.end() ? std::string() : it->second;
}

}  // namespace engine
