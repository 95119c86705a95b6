#include "server/opened_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace server {

std::optional<OpenedFile> OpenedFile::Open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // O_NONBLOCK only kept the open from waiting on a FIFO; a regular file reads the same.
    // F_SETFL changes only the flags that can change after the open (O_APPEND, O_ASYNC,
    // O_DIRECT, O_NOATIME, O_NONBLOCK), of which the open set O_NONBLOCK alone: clearing them
    // all clears it without asking for the flags first.
    ::fcntl(fd, F_SETFL, 0);
    const std::int64_t ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return OpenedFile(fd, static_cast<std::uint64_t>(info.st_size), ns);
}

OpenedFile::OpenedFile(int fd, std::uint64_t size, std::int64_t modifiedNs)
    : fd_(fd),
      size_(size),
      modifiedNs_(modifiedNs),
      modified_(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::system_clock::time_point(std::chrono::nanoseconds(modifiedNs)))) {}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      modifiedNs_(other.modifiedNs_),
      modified_(other.modified_) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        modifiedNs_ = other.modifiedNs_;
        modified_ = other.modified_;
    }
    return *this;
}

OpenedFile::~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
}

int OpenedFile::Release() {
    return std::exchange(fd_, -1);
}

}  // namespace server
