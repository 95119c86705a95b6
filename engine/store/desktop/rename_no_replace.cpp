/*
 * Renames through Linux's renameat2 and turns a failure into an exception with the system's
 * reason.
 */
#include "engine/store/rename_no_replace.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace engine {

// rename(2) would silently replace an existing target; RENAME_NOREPLACE fails instead.
void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // AT_FDCWD resolves relative paths from the working directory.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved at once, since building the message allocates and may change errno.
    const int error = errno;
    throw std::runtime_error(
        "store: could not rename '" + from.string() + "' to '" + to.string() + "': " + std::strerror(error) +
        ". Move or delete the file by hand (it is not a readable store), then start again.");
}

}  // namespace engine
