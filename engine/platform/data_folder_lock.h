#pragma once
// Keeps a second copy of the game off a data folder while this one runs. Each copy keeps the saved
// game in memory and writes back only the keys it changed, so two copies on one folder silently
// lose each other's updates (a shirt and a cap bought in two copies end with both owned and the
// coins of one). On the desktop (engine/platform/desktop) the lock is an exclusive flock on
// "<folder>/.lock", held while this object lives; the system drops it however the process ends,
// so a crash never leaves the folder locked. A browser tab has no second process on its folder to
// keep off (IndexedDB is the page's own), so the web form may hold nothing.
#include <filesystem>
#include <stdexcept>

namespace engine {

// Another process holds the folder's lock; the message names the folder, that process and what to do.
class DataFolderInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataFolderLock {
public:
    // Takes the lock at once or throws DataFolderInUse; throws std::runtime_error, naming the path,
    // when the lock file cannot be made or locked for another reason. The folder must exist.
    explicit DataFolderLock(const std::filesystem::path& folder);
    ~DataFolderLock();

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;  // the platform's handle on the lock (the desktop's lock file descriptor)
};

}  // namespace engine
