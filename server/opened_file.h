#pragma once
// A regular file opened for sending: its descriptor (closed with the object unless handed
// on), size and modification time, read once from the open descriptor so that they describe
// the bytes that will be sent even if the name is replaced meanwhile.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace server {

class OpenedFile {
  public:
    // The file, or nothing when it cannot be opened or is not a regular file (a folder, a
    // device). A symbolic link as the last component is not followed.
    static std::optional<OpenedFile> Open(const std::filesystem::path& path);

    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile();

    std::uint64_t Size() const { return size_; }
    std::chrono::system_clock::time_point Modified() const { return modified_; }
    // Nanoseconds since the epoch, for validators that change whenever the file is rewritten.
    std::int64_t ModifiedNanoseconds() const { return modifiedNs_; }

    // Gives the descriptor to the caller, who closes it from then on.
    int Release();

  private:
    OpenedFile(int fd, std::uint64_t size, std::int64_t modifiedNs);
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t modifiedNs_ = 0;
    std::chrono::system_clock::time_point modified_;
};

}  // namespace server
