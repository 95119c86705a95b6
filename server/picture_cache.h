#pragma once
// The bytes of recently served pictures, kept in memory so that a download costs no file
// reads. Picture files never change once written (each upload gets a new random name and is
// renamed into place whole), so cached bytes stay right as long as the file exists; the
// caller checks that it still does (an admin may remove a post) before using them.
//
// Bounded: once the pictures held pass `maxBytes`, the oldest are dropped. Pictures larger
// than an eighth of the bound are not kept, but while any download of one is still being
// sent, every other download of it shares the same bytes: the memory a large picture takes
// does not grow with the number of its readers (slow ones included). Thread-safe.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class PictureCache {
  public:
    explicit PictureCache(std::size_t maxBytes = 64u << 20);

    // The file's bytes, or nothing when it cannot be read.
    std::shared_ptr<const std::string> Get(const std::filesystem::path& file);

    std::size_t HeldBytes();

  private:
    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> pictures_;
    std::deque<std::string> order_;  // oldest first
    // The large pictures that downloads still hold, by file; expired entries are swept.
    std::unordered_map<std::string, std::weak_ptr<const std::string>> large_;
    std::size_t heldBytes_ = 0;
};

}  // namespace server
