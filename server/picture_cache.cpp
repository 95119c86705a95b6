/*
 * Hands out file bytes as shared pointers, reading the disk on a miss. Small pictures are owned by
 * a map and dropped in insertion order; large ones are tracked weakly and live while a caller
 * holds them. One mutex guards both maps, the queue and the byte count.
 */
#include "server/picture_cache.h"

#include <fstream>
#include <iterator>

namespace server {

namespace {

std::shared_ptr<const std::string> ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The size only saves reallocations; failing to get it does not fail the read.
    if (!error) bytes.reserve(static_cast<std::size_t>(size));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return nullptr;
    return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace

PictureCache::PictureCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

std::shared_ptr<const std::string> PictureCache::Get(const std::filesystem::path& file) {
    const std::string key = file.string();
    {
        std::lock_guard lock(mutex_);
        if (const auto found = pictures_.find(key); found != pictures_.end()) return found->second;
        if (const auto found = large_.find(key); found != large_.end()) {
            if (auto shared = found->second.lock()) return shared;
        }
    }
    // Read outside the lock: other downloads go on meanwhile. Two first requests for one
    // picture may both read it; the second keeps the first's copy.
    auto bytes = ReadWhole(file);
    if (!bytes) return bytes;
    std::lock_guard lock(mutex_);
    // With the default bound of 64 MiB, pictures over 8 MiB go this way.
    if (bytes->size() > maxBytes_ / 8) {
        std::erase_if(large_, [](const auto& entry) { return entry.second.expired(); });
        auto& held = large_[key];
        if (auto shared = held.lock()) return shared;  // read meanwhile by another download
        held = bytes;
        return bytes;
    }
    const auto [entry, added] = pictures_.emplace(key, bytes);
    // Leaving before the queue and count change keeps each key queued and counted once.
    if (!added) return entry->second;
    order_.push_back(key);
    heldBytes_ += bytes->size();
    // A hit does not move a picture in the queue. The newest is at most an eighth of the bound, so
    // the loop stops before dropping it.
    while (heldBytes_ > maxBytes_ && !order_.empty()) {
        const auto oldest = pictures_.find(order_.front());
        heldBytes_ -= oldest->second->size();
        pictures_.erase(oldest);
        order_.pop_front();
    }
    return bytes;
}

std::size_t PictureCache::HeldBytes() {
    std::lock_guard lock(mutex_);
    return heldBytes_;
}

}  // namespace server
