#pragma once
// Rasterised SVG art kept across starts, so that a start draws its first frame from files
// instead of rasterising it again: one file per document and width in a cache folder
// ($XDG_CACHE_HOME/tullo/art, by default ~/.cache/tullo/art), named by a 128-bit hash of the
// document's text and the width, holding the pixels with a header that repeats the key, the
// rasteriser's version and a checksum of the pixels. A file that is short, damaged, or made by
// another version is not used (and is removed); the picture is rasterised again and the file
// written anew. Files are written under a temporary name and renamed, so two games sharing the
// folder never read half a file. The folder is kept to a budget, oldest files removed first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

struct SvgRaster;

class ArtDiskCache {
public:
#ifdef __EMSCRIPTEN__
    // The page reads the whole folder from IndexedDB into its memory at every start (IDBFS):
    // a smaller folder keeps that read, and the memory, small.
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t{16} << 20;
#else
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t{64} << 20;
#endif

    explicit ArtDiskCache(std::filesystem::path folder, std::size_t budgetBytes = kDefaultBudgetBytes);

    // The raster of `doc` at `width` into `out`, when a whole file of it is kept; false otherwise.
    bool Load(const std::string& doc, int width, SvgRaster& out) const;
    // Keeps it (nothing for a raster without pixels). Failures only cost the next start its time.
    void Store(const std::string& doc, int width, const SvgRaster& raster) const;
    // The file that holds `doc` at `width`.
    std::filesystem::path FileFor(const std::string& doc, int width) const;
    const std::filesystem::path& folder() const { return folder_; }

    // The cache every rasteriser of this process uses, or none (nullptr). Set it at start-up,
    // before anything is rasterised; read from the rasterising threads.
    static void Use(std::shared_ptr<const ArtDiskCache> cache) {
        const std::lock_guard lock(currentMutex_);
        current_ = std::move(cache);
    }
    static std::shared_ptr<const ArtDiskCache> Current() {
        const std::lock_guard lock(currentMutex_);
        return current_;
    }

    // $XDG_CACHE_HOME/<app>/art (an absolute XDG_CACHE_HOME only), else ~/.cache/<app>/art;
    // empty when neither can be told.
    static std::filesystem::path DefaultFolder(const std::string& appName);

private:
    void KeepToBudget() const;

    std::filesystem::path folder_;
    std::size_t budgetBytes_;
    mutable std::once_flag pruned_;
    // Guarded by a mutex rather than std::atomic<std::shared_ptr>, which the browser's C++
    // library does not have.
    static inline std::mutex currentMutex_;
    static inline std::shared_ptr<const ArtDiskCache> current_;
    static inline std::atomic<std::uint64_t> writes_{0};  // numbers the temporary files
};

}  // namespace engine
