#include "engine/store/rename_no_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace engine {

// The page is the only writer of its file system, so nothing can appear between the check and
// the rename.
void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    int error = EEXIST;
    if (!std::filesystem::exists(to, ec) && !ec) {
        if (std::rename(from.c_str(), to.c_str()) == 0) return;
        error = errno;
    }
    throw std::runtime_error(
        "store: could not rename '" + from.string() + "' to '" + to.string() + "': " + std::strerror(error) +
        ". Clear the site's data in the browser (it is not a readable store), then load the page again.");
}

}  // namespace engine
