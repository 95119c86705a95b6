#include "server/media_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "server/random_id.h"

namespace server {

namespace {

constexpr std::string_view kExtension = ".png";
constexpr std::string_view kPartialSuffix = ".partial";
constexpr std::size_t kNameBytes = 16;
constexpr std::chrono::hours kLeftoverAge{1};

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes the descriptor and, unless released, deletes the file it was writing.
class PartialFile {
  public:
    explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) ThrowErrno("creating " + path_.string());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }

    void WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                ThrowErrno("writing " + path_.string());
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void SyncAndClose() {
        if (::fsync(fd_) != 0) ThrowErrno("flushing " + path_.string());
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) ThrowErrno("closing " + path_.string());
    }

    void Keep() { kept_ = true; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

MediaStore::MediaStore(std::filesystem::path folder, bool removeLeftovers) : folder_(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        throw std::system_error(error, "creating the picture folder " + folder_.string() +
                                           " (check --data-dir or --media-dir and the folder's permissions)");
    }
    if (!removeLeftovers) return;
    // Only old ones: other servers sharing this folder may be writing theirs right now,
    // and a picture takes far less than this to write.
    const auto cutoff = std::filesystem::file_time_type::clock::now() - kLeftoverAge;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(kPartialSuffix)) continue;
        const auto written = entry.last_write_time(error);
        if (!error && written < cutoff) std::filesystem::remove(entry.path(), error);
    }
}

bool MediaStore::IsPictureName(std::string_view name) {
    if (!name.ends_with(kExtension)) return false;
    name.remove_suffix(kExtension.size());
    return IsLowerHex(name, kNameBytes * 2);
}

std::string MediaStore::Save(std::string_view bytes) {
    const std::string name = RandomHex(kNameBytes) + std::string(kExtension);
    const std::filesystem::path final = folder_ / name;
    PartialFile partial(folder_ / (name + std::string(kPartialSuffix)));
    partial.WriteAll(bytes);
    partial.SyncAndClose();
    const std::filesystem::path partialPath = folder_ / (name + std::string(kPartialSuffix));
    if (::rename(partialPath.c_str(), final.c_str()) != 0) ThrowErrno("renaming into " + final.string());
    partial.Keep();
    return name;
}

bool MediaStore::Remove(std::string_view name) {
    if (!IsPictureName(name)) return false;
    std::error_code error;
    return std::filesystem::remove(folder_ / name, error);
}

std::optional<std::filesystem::path> MediaStore::Find(std::string_view name) const {
    if (!IsPictureName(name)) return std::nullopt;
    std::filesystem::path path = folder_ / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

}  // namespace server
