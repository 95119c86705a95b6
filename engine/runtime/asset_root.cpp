#include "engine/runtime/asset_root.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace engine {

std::filesystem::path FindAssetsRoot(const std::string& appName) {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("TULLO_ASSETS_DIR"); env && *env) return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / appName / "assets";
        if (fs::is_directory(installed / "scenes", ec)) return installed;
    }
#ifdef TULLO_SOURCE_ASSETS_DIR
    return TULLO_SOURCE_ASSETS_DIR;
#else
    return fs::current_path() / "assets";
#endif
}

}  // namespace engine
