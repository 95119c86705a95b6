#include "engine/store/set_aside.h"

#include <ctime>
#include <stdexcept>
#include <string>

#include "engine/store/rename_no_replace.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The files SQLite may keep next to a database. A leftover write-ahead log must go with its file:
// left behind, SQLite would replay its pages into the fresh database made at the same path.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

fs::path WithSuffix(const fs::path& path, const char* suffix) {
    return fs::path(path.string() + suffix);
}

bool Taken(const fs::path& candidate) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec))) return true;
    for (const char* sidecar : kSidecars) {
        if (fs::exists(fs::symlink_status(WithSuffix(candidate, sidecar), ec))) return true;
    }
    return false;
}

fs::path FreeName(const fs::path& file) {
    const std::string base = file.string() + ".corrupt-" + Timestamp();
    fs::path candidate = base;
    for (int n = 2; Taken(candidate); ++n) candidate = base + "-" + std::to_string(n);
    return candidate;
}

}  // namespace

fs::path SetAsideCorruptFile(const fs::path& file) {
    const fs::path aside = FreeName(file);
    // Sidecars first: if we are stopped half-way, the damaged file is still in place and is found
    // and set aside again at the next start, and no stale log is ever left next to a fresh file.
    for (const char* sidecar : kSidecars) {
        const fs::path from = WithSuffix(file, sidecar);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(from, ec))) RenameNoReplace(from, WithSuffix(aside, sidecar));
    }
    RenameNoReplace(file, aside);
    return aside;
}

}  // namespace engine
