#pragma once
// The bytes of an open file mapped read-only into memory while the object lives. A large
// request body is read in place from the temporary file it arrived in: its pages are the
// kernel's page cache, not a second copy on the heap, and they leave the process with the
// mapping.

#include <cstdint>
#include <string_view>

namespace server {

class MappedFile {
  public:
    // Maps the first `size` bytes of `fd` (which stays the caller's). Throws
    // std::system_error naming `what` when the file cannot be mapped.
    MappedFile(int fd, std::uint64_t size, std::string_view what);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view Bytes() const { return {static_cast<const char*>(data_), size_}; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace server
