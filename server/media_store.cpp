/*
 * Keeps pictures as files in one folder under random names. Save writes through a PartialFile to a
 * ".partial" name, flushes it, and renames it to the final name. The constructor can clear such
 * partial files left by a crash; it and Save coordinate through flock on the file itself, which
 * works between processes, and both compare the open file with the path afterwards because a lock
 * does not keep a name in place. Remove, Find and Open check the form of a name before joining it
 * to the folder.
 */
#include "server/media_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "server/folder_health.h"
#include "server/random_id.h"

namespace server {

namespace {

constexpr std::string_view kExtension = ".png";
constexpr std::string_view kPartialSuffix = ".partial";
// Random bytes in a name; as hex they take two characters each, so 16 bytes give 32 characters, or
// 36 with the extension.
constexpr std::size_t kNameBytes = 16;
// Tries for a fresh name when leftover removal took the file between its creation and
// its lock (see PartialFile).
constexpr int kCreateAttempts = 3;

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// An open descriptor outlives the removal of its name, so device and inode are compared to tell
// whether the path still leads to this file. A path that is gone makes stat fail and counts as
// different.
bool SameFile(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Closes the descriptor and, unless released, deletes the file it was writing. The file is
// held under an exclusive lock while it is written, so leftover removal (which deletes only
// files it can lock) never takes a file that a live process, this one or another server
// sharing the folder, is writing.
class PartialFile {
  public:
    explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {
        // O_EXCL makes an existing file an error instead of opening it, so two writers cannot end
        // up in one partial file.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) ThrowErrno("creating " + path_.string());
        if (::flock(fd_, LOCK_EX) != 0) ThrowErrno("locking " + path_.string());
        // Leftover removal may have locked and deleted the file just before the lock above.
        lost_ = !SameFile(fd_, path_);
    }
    bool Lost() const { return lost_; }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }

    // write may take fewer bytes than asked, so the rest is offered again: if 4096 of 10000 bytes
    // are taken, 5904 remain. A call interrupted by a signal before writing anything is repeated.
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
        // fd_ is given up before closing, so the destructor does not close the same number again
        // after a failure, when another thread may already have been given it.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) ThrowErrno("closing " + path_.string());
    }

    void Keep() { kept_ = true; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
    bool lost_ = false;
};

// Deletes the half-written file unless a live process holds its lock.
void RemoveIfAbandoned(const std::filesystem::path& path) {
    // O_NOFOLLOW makes a symbolic link fail to open, so it is left alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    // LOCK_NB gives up at once when a writer holds the lock, rather than delaying start-up until
    // it finishes. SameFile then guards against the name having been renamed away or now belonging
    // to another file since the open.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) ::unlink(path.c_str());
    ::close(fd);
}

}  // namespace

MediaStore::MediaStore(std::filesystem::path folder, bool removeLeftovers) : folder_(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        throw std::system_error(error, "creating the picture folder " + folder_.string() +
                                           " (check --data-dir or --media-dir and the folder's permissions)");
    }
    if (!removeLeftovers) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        // The suffix alone decides, so any other file kept here under that ending is deleted too
        // unless its writer holds an flock on it.
        if (entry.path().filename().string().ends_with(kPartialSuffix)) RemoveIfAbandoned(entry.path());
    }
}

// The suffix must come last, so the ".partial" name of an unfinished picture is refused.
bool MediaStore::IsPictureName(std::string_view name) {
    if (!name.ends_with(kExtension)) return false;
    name.remove_suffix(kExtension.size());
    return IsLowerHex(name, kNameBytes * 2);
}

std::string MediaStore::Save(std::string_view bytes) {
    for (int attempt = 1;; ++attempt) {
        // Each attempt draws a new name, so a retry does not meet the file it has just lost.
        const std::string name = RandomHex(kNameBytes) + std::string(kExtension);
        const std::filesystem::path final = folder_ / name;
        const std::filesystem::path partialPath = folder_ / (name + std::string(kPartialSuffix));
        std::error_code missing;
        // A failure to make the folder is not reported here; creating the partial file then fails
        // and throws with its path.
        if (!std::filesystem::is_directory(folder_, missing)) std::filesystem::create_directories(folder_, missing);
        PartialFile partial(partialPath);
        // Attempts 1 and 2 start over when the file was lost; the third throws ENOENT.
        if (partial.Lost() && attempt < kCreateAttempts) continue;
        if (partial.Lost()) throw std::system_error(ENOENT, std::generic_category(), "creating " + partialPath.string());
        partial.WriteAll(bytes);
        partial.SyncAndClose();
        // Both names are in the same folder, so the rename stays within one file system and puts
        // the complete file in place in a single step.
        if (::rename(partialPath.c_str(), final.c_str()) != 0) ThrowErrno("renaming into " + final.string());
        // Until this call, an exception from any step above makes the destructor delete the
        // partial file.
        partial.Keep();
        return name;
    }
}

std::optional<std::string> MediaStore::WriteProblem() const {
    return FolderWriteProblem(folder_, "the picture folder");
}

bool MediaStore::Remove(std::string_view name) {
    if (!IsPictureName(name)) return false;
    std::error_code error;
    // With the error_code overload, a deletion that fails gives false as well, not an exception.
    return std::filesystem::remove(folder_ / name, error);
}

std::optional<std::filesystem::path> MediaStore::Find(std::string_view name) const {
    if (!IsPictureName(name)) return std::nullopt;
    std::filesystem::path path = folder_ / name;
    std::error_code error;
    // A directory under a valid name is not a picture, and a path that cannot be examined counts
    // as absent.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

std::optional<OpenedFile> MediaStore::Open(std::string_view name) const {
    if (!IsPictureName(name)) return std::nullopt;
    return OpenedFile::Open(folder_ / name);
}

}  // namespace server
