#pragma once
// The encoded "getClothes" answer, built once and served until the catalogue changes.
// The catalogue lives in the database, where an admin command or another server on the same
// PostgreSQL database may change it, so the cache cannot learn of changes by itself: at most
// every `checkInterval` it reads the database's catalogue version (one small row, see
// Storage::CatalogueVersion) and rebuilds the answer when the version moved. A change made
// elsewhere is therefore served within `checkInterval` plus one read; an interval of zero
// checks on every request.
//
// Thread-safe. While one request checks the version, the others keep serving the answer in
// hand, so requests never queue behind the database.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

class CatalogueCache {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Encode = std::function<std::string(const std::vector<CatalogueItem>&)>;

    CatalogueCache(Storage& storage, std::chrono::milliseconds checkInterval, Encode encode,
                   Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The answer's body for the catalogue as it stands (within the interval). Throws what the
    // storage throws when the answer has to be read and cannot be; the next call tries again.
    std::shared_ptr<const std::string> Body();

  private:
    Storage& storage_;
    const std::chrono::steady_clock::duration checkInterval_;
    const Encode encode_;
    const Clock clock_;

    std::mutex mutex_;
    std::shared_ptr<const std::string> body_;
    std::int64_t version_ = 0;
    std::chrono::steady_clock::time_point checkDue_{};
    bool checking_ = false;  // a request is reading the version; the others serve body_
};

}  // namespace server
