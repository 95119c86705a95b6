/*
 * Each helper clears ec on entry, so a value left by an earlier call is not taken for a new
 * failure. The existence test and the delete look at the path itself without following a link,
 * while the listing follows links to decide what counts as a file.
 */
#include "engine/platform/files.h"

#include <fnmatch.h>

#include <algorithm>

namespace engine {

namespace fs = std::filesystem;

bool FileExists(const fs::path& path, std::error_code& ec) {
    ec.clear();
    // symlink_status: a dangling link is still something at the path that can be deleted.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec) {
        // A path that runs through a plain file ("a.txt/b") counts as missing too.
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) ec.clear();
        return false;
    }
    return fs::exists(st);
}

void DeleteFile(const fs::path& path, std::error_code& ec) {
    ec.clear();
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec) return;
    // fs::remove reports no error for a missing path, so the error is set here.
    if (!fs::exists(st)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    // Without this test fs::remove would delete an empty folder.
    if (fs::is_directory(st)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return;
    }
    fs::remove(path, ec);
}

std::vector<fs::path> ListFiles(const fs::path& folder, const std::string& pattern, std::error_code& ec) {
    ec.clear();
    std::vector<fs::path> out;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A separate code, so that one unreadable entry is skipped without ending the walk.
        std::error_code typeEc;
        // Regular files, and links to them; folders and sockets are not files to list.
        if (!entry.is_regular_file(typeEc) || typeEc) continue;
        const std::string name = entry.path().filename().string();
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) out.push_back(entry.path());
    }
    // A failed increment makes the iterator equal to end, so the loop stops as if finished; this
    // check drops the partial list.
    if (ec) return {};
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine
