#pragma once
// Loads asset files (pictures, sounds, fonts) by their path relative to the assets
// folder, once each: later requests for the same path share the loaded asset.
// Modules register a loader per asset type.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace engine {

class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AssetCache {
public:
    using Loader = std::function<std::shared_ptr<void>(const std::filesystem::path& file, const std::string& assetPath)>;

    explicit AssetCache(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }

    template <class T>
    void RegisterLoader(std::function<std::shared_ptr<T>(const std::filesystem::path&, const std::string&)> loader) {
        loaders_[std::type_index(typeid(T))] = [loader = std::move(loader)](const std::filesystem::path& f,
                                                                          const std::string& p) {
            return std::static_pointer_cast<void>(loader(f, p));
        };
    }

    template <class T>
    std::shared_ptr<T> Load(const std::string& assetPath) {
        return std::static_pointer_cast<T>(Load(std::type_index(typeid(T)), assetPath));
    }
    // Throws AssetError naming the file when there is no loader, the path leaves the assets
    // folder, or the loader fails.
    std::shared_ptr<void> Load(std::type_index type, const std::string& assetPath);
    // The path an asset was loaded from ("" for assets made in code).
    std::string PathOf(const void* asset) const;

private:
    std::filesystem::path root_;
    std::unordered_map<std::type_index, Loader> loaders_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache_;
    std::unordered_map<const void*, std::string> paths_;
};

}  // namespace engine
