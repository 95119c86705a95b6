#include "engine/runtime/asset_root.h"

#include <cstdlib>
#include <system_error>

namespace engine {

std::filesystem::path FindAssetsRoot(const std::string& appName, const std::string& variable,
                                     const std::filesystem::path& sourceAssets) {
    namespace fs = std::filesystem;
    if (!variable.empty()) {
        if (const char* env = std::getenv(variable.c_str()); env && *env) return env;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / appName / "assets";
        if (fs::is_directory(installed / "scenes", ec)) return installed;
    }
    if (!sourceAssets.empty()) return sourceAssets;
    return fs::current_path() / "assets";
}

}  // namespace engine
