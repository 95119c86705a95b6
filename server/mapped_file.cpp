#include "server/mapped_file.h"

#include <sys/mman.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>

namespace server {

MappedFile::MappedFile(int fd, std::uint64_t size, std::string_view what) {
    if (size == 0) return;  // mmap refuses an empty mapping; there is nothing to read
    if (size > std::numeric_limits<std::size_t>::max()) {
        throw std::system_error(EFBIG, std::generic_category(), "mapping " + std::string(what));
    }
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mapping " + std::string(what));
    // Read once from start to end (decoding, the picture check, the copy into the store).
    ::madvise(data, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    data_ = data;
    size_ = static_cast<std::size_t>(size);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace server
