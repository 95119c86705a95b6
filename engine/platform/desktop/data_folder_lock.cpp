#include "engine/platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace engine {

namespace {

// The process id the holder wrote into the lock file, or "" when there is none to read.
std::string Holder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return {};
    std::string pid(text, static_cast<std::size_t>(got));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid.find_first_not_of("0123456789") == std::string::npos ? pid : std::string();
}

}  // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) : file_(folder / ".lock") {
    // CLOEXEC: programs the game starts (the share sheet, the browser) must not hold the lock on.
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw std::runtime_error("cannot create the lock file " + file_.string() + ": " + std::strerror(errno) +
                                 "; check that the data folder is writable, or choose another with --data-dir");
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = error == EWOULDBLOCK ? Holder(fd_) : std::string();
        ::close(fd_);
        if (error == EWOULDBLOCK) {
            throw DataFolderInUse("the data folder " + folder.string() + " is in use by another copy of the game" +
                                  (holder.empty() ? std::string() : " (process " + holder + ")") +
                                  "; two copies on one folder would lose each other's progress. Close the other copy "
                                  "first, or start this one with another folder (--data-dir DIR)");
        }
        throw std::runtime_error("cannot lock " + file_.string() + ": " + std::strerror(error) +
                                 "; choose a data folder on a local disk with --data-dir");
    }
    // Our process id, so a second copy can say which process holds the folder.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) == 0) static_cast<void>(::pwrite(fd_, pid.data(), pid.size(), 0));
}

DataFolderLock::~DataFolderLock() {
    // Closing drops the lock; the file stays, empty of meaning until the next copy locks it.
    ::close(fd_);
}

}  // namespace engine
