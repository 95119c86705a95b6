#include "engine/render/art_disk_cache.h"

#include "engine/render/svg_rasteriser.h"

#include <SDL_image.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {

namespace {

constexpr std::array<char, 8> kMagic = {'T', 'U', 'L', 'L', 'O', 'A', 'R', 'T'};
constexpr std::uint32_t kFormatVersion = 1;
// Larger rasters than this are not kept (nor believed when a header says so).
constexpr int kLargestSide = 8192;

// What the header holds, in this order, in the machine's byte order (the cache is this machine's).
struct Header {
    std::array<char, 8> magic = kMagic;
    std::uint32_t format = kFormatVersion;
    std::uint32_t rasteriser = 0;  // SDL_image's version: another one may draw differently
    std::uint64_t hashA = 0, hashB = 0, length = 0;  // the document
    std::int32_t width = 0, height = 0;
    std::uint32_t opaque = 0;
    std::uint32_t reserved = 0;
    std::uint64_t checksum = 0;  // of the pixels
};
static_assert(sizeof(Header) == 64, "no padding: the header is written as it is");

std::uint32_t RasteriserVersion() {
    const SDL_version* v = IMG_Linked_Version();
    return v ? static_cast<std::uint32_t>(SDL_VERSIONNUM(v->major, v->minor, v->patch)) : 0;
}

// Two independent 64-bit hashes of the document (FNV-1a, and a multiply-rotate one), so that
// two documents sharing a file name is out of the question in practice.
void HashDocument(const std::string& doc, std::uint64_t& a, std::uint64_t& b) {
    a = 0xcbf29ce484222325ull;
    b = 0x9e3779b97f4a7c15ull;
    for (const unsigned char c : doc) {
        a = (a ^ c) * 0x100000001b3ull;
        b = ((b ^ c) * 0xff51afd7ed558ccdull);
        b = (b << 29) | (b >> 35);
    }
}

// A fast checksum of the pixels, 8 bytes at a time.
std::uint64_t Checksum(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t h = 0x243f6a8885a308d3ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0x9fb21c651e98df25ull;
        h ^= h >> 31;
    }
    for (; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

std::string Hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

void RemoveQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

ArtDiskCache::ArtDiskCache(std::filesystem::path folder, std::size_t budgetBytes)
    : folder_(std::move(folder)), budgetBytes_(budgetBytes) {}

std::filesystem::path ArtDiskCache::DefaultFolder(const std::string& appName) {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / appName / "art";
#ifdef __EMSCRIPTEN__
    // In the browser only the folder the page mounts on IndexedDB (as XDG_CACHE_HOME) outlives
    // the visit; anywhere else in the page's memory a cache would only cost memory.
    return {};
#else
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / appName / "art";
    return {};
#endif
}

std::filesystem::path ArtDiskCache::FileFor(const std::string& doc, int width) const {
    std::uint64_t a = 0, b = 0;
    HashDocument(doc, a, b);
    return folder_ / (Hex(a) + Hex(b) + "-" + std::to_string(width) + ".argb");
}

bool ArtDiskCache::Load(const std::string& doc, int width, SvgRaster& out) const {
    const std::filesystem::path file = FileFor(doc, width);
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    Header h;
    std::uint64_t a = 0, b = 0;
    HashDocument(doc, a, b);
    const bool headerOk = in.read(reinterpret_cast<char*>(&h), sizeof h) && h.magic == kMagic &&
                          h.format == kFormatVersion && h.rasteriser == RasteriserVersion() && h.hashA == a &&
                          h.hashB == b && h.length == doc.size() && h.width == width && h.height > 0 &&
                          h.height <= kLargestSide && width > 0 && width <= kLargestSide;
    if (!headerOk) {
        in.close();
        RemoveQuietly(file);
        return false;
    }
    SvgRaster raster;
    raster.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, h.width, h.height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!raster.surface) return false;
    // Read straight into the surface: SDL lays 32-bit rows out without padding.
    SDL_Surface& s = *raster.surface;
    const auto bytes = static_cast<std::size_t>(h.width) * 4 * static_cast<std::size_t>(h.height);
    auto* pixels = static_cast<std::uint8_t*>(s.pixels);
    const bool whole = s.pitch == h.width * 4 &&
                       in.read(reinterpret_cast<char*>(pixels), static_cast<std::streamsize>(bytes)) &&
                       in.peek() == std::char_traits<char>::eof() && Checksum(pixels, bytes) == h.checksum;
    if (!whole) {
        in.close();
        RemoveQuietly(file);
        return false;
    }
    raster.opaque = h.opaque != 0;
    out = std::move(raster);
    // Marks it as used, for the budget (files used longest ago go first).
    std::error_code ignored;
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ignored);
    return true;
}

void ArtDiskCache::Store(const std::string& doc, int width, const SvgRaster& raster) const {
    const SDL_Surface* s = raster.surface.get();
    // Only what Load can take back: the width asked for, in the renderer's format.
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888 || s->w != width || s->w <= 0 || s->h <= 0 ||
        s->w > kLargestSide || s->h > kLargestSide)
        return;
    std::call_once(pruned_, [this] { KeepToBudget(); });
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) return;

    // SDL lays 32-bit rows out without padding: the pixels are written as they are.
    if (s->pitch != s->w * 4) return;
    const auto* pixels = static_cast<const std::uint8_t*>(s->pixels);
    const auto bytes = sdl::PixelBytes(s);
    Header h;
    h.rasteriser = RasteriserVersion();
    HashDocument(doc, h.hashA, h.hashB);
    h.length = doc.size();
    h.width = width;
    h.height = s->h;
    h.opaque = raster.opaque ? 1 : 0;
    h.checksum = Checksum(pixels, bytes);

    // A name of its own for each writer (process and write), then renamed over the file.
    const std::filesystem::path file = FileFor(doc, width);
    const std::filesystem::path temporary =
        file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++writes_);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(pixels), static_cast<std::streamsize>(bytes));
        if (!out.flush()) {
            out.close();
            RemoveQuietly(temporary);
            return;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        RemoveQuietly(temporary);
        return;
    }
#ifdef __EMSCRIPTEN__
    // The page keeps the folder on IndexedDB: it copies the new file there soon after.
    EM_ASM({ if (Module.tulloArtKept) Module.tulloArtKept(); });
#endif
}

void ArtDiskCache::KeepToBudget() const {
    // Once a process, before its first file is written: the files used longest ago go first
    // (Load marks a file it reads), with any temporary file a crashed writer left.
    struct Kept {
        std::filesystem::path path;
        std::filesystem::file_time_type time;
        std::uintmax_t size;
    };
    std::vector<Kept> files;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        const auto size = it->file_size(e);
        const auto time = it->last_write_time(e);
        if (e) continue;
        if (it->path().string().find(".tmp-") != std::string::npos &&
            time < std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10)) {
            RemoveQuietly(it->path());
            continue;
        }
        files.push_back({it->path(), time, size});
        total += size;
    }
    std::sort(files.begin(), files.end(), [](const Kept& x, const Kept& y) { return x.time < y.time; });
    for (const Kept& f : files) {
        if (total <= budgetBytes_) break;
        RemoveQuietly(f.path);
        total -= f.size;
    }
}

}  // namespace engine
