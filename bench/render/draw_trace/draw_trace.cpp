/*
 * Stores one recorded frame as a flat binary stream and rebuilds it from there. The stream holds
 * the magic bytes, the frame size, the counted textures with their pixels, then the counted ops.
 * Values are raw memory images in the machine's own byte order, with no field tags, so Save and
 * Load must handle the same fields in the same order and widths. Load checks counts, texture sizes
 * and texture indices as it reads, and throws instead of returning a partial trace.
 */
#include "bench/render/draw_trace/draw_trace.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <type_traits>

namespace bench {

namespace {

// The format's first bytes; the version changes whenever the layout below does.
constexpr char kMagic[8] = {'T', 'D', 'T', 'R', 'A', 'C', 'E', '2'};

// Ops are written and read as whole objects, padding included, so a member such as a string or
// vector must not be added to Op.
static_assert(std::is_trivially_copyable_v<DrawTrace::Op>);

template <class T>
void Put(std::ofstream& out, const T& value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// A read that ends early throws, so callers never go on with a half-filled value.
template <class T>
void Take(std::ifstream& in, T& value, const std::filesystem::path& file) {
    if (!in.read(reinterpret_cast<char*>(&value), sizeof value))
        throw std::runtime_error(file.string() + " is cut short: write the draw trace again");
}

}  // namespace

void DrawTrace::Save(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write the draw trace " + file.string() + ": check the folder exists and is writable");
    out.write(kMagic, sizeof kMagic);
    Put(out, std::int32_t{frameWidth});
    Put(out, std::int32_t{frameHeight});
    Put(out, static_cast<std::uint64_t>(textures.size()));
    for (const Texture& t : textures) {
        Put(out, std::int32_t{t.width});
        Put(out, std::int32_t{t.height});
        Put(out, std::uint32_t{t.format});
        Put(out, std::int32_t{t.blendMode});
        Put(out, std::int32_t{t.linear ? 1 : 0});
        // No byte count is stored: Load derives it as width * height * 4, so a 2x3 texture must
        // hold exactly 24 bytes here or everything after it is read from the wrong offset.
        out.write(reinterpret_cast<const char*>(t.pixels.data()), static_cast<std::streamsize>(t.pixels.size()));
    }
    Put(out, static_cast<std::uint64_t>(ops.size()));
    for (const Op& op : ops) Put(out, op);
    // Stream errors persist, so this one check after flushing also catches any earlier write that
    // failed.
    if (!out.flush()) throw std::runtime_error("cannot write the draw trace " + file.string() + ": the disk may be full");
}

DrawTrace DrawTrace::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the draw trace " + file.string() + ": run the game frame benchmark first");
    char magic[sizeof kMagic] = {};
    in.read(magic, sizeof magic);
    if (!in || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        throw std::runtime_error(file.string() + " is not a draw trace of this build: write it again");
    DrawTrace trace;
    std::int32_t w = 0, h = 0;
    Take(in, w, file);
    Take(in, h, file);
    trace.frameWidth = w;
    trace.frameHeight = h;
    std::uint64_t count = 0;
    Take(in, count, file);
    // Tested before the resize, so a damaged count gives this message and not a huge allocation.
    if (count > 1'000'000) throw std::runtime_error(file.string() + " claims " + std::to_string(count) + " textures: it is damaged");
    trace.textures.resize(count);
    for (Texture& t : trace.textures) {
        std::int32_t tw = 0, th = 0, blend = 0, linear = 0;
        Take(in, tw, file);
        Take(in, th, file);
        Take(in, t.format, file);
        Take(in, blend, file);
        Take(in, linear, file);
        // At the upper limit of 16384x16384 the pixels below take 1 GiB.
        if (tw <= 0 || th <= 0 || tw > 16384 || th > 16384)
            throw std::runtime_error(file.string() + " has a texture of " + std::to_string(tw) + "x" + std::to_string(th) + ": it is damaged");
        t.width = tw;
        t.height = th;
        t.blendMode = blend;
        t.linear = linear != 0;
        t.pixels.resize(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4);
        if (!in.read(reinterpret_cast<char*>(t.pixels.data()), static_cast<std::streamsize>(t.pixels.size())))
            throw std::runtime_error(file.string() + " is cut short: write the draw trace again");
    }
    Take(in, count, file);
    if (count > 10'000'000) throw std::runtime_error(file.string() + " claims " + std::to_string(count) + " drawing steps: it is damaged");
    trace.ops.resize(count);
    for (Op& op : trace.ops) {
        Take(in, op, file);
        // Only Copy needs a valid index; other kinds may keep the default -1. With three textures,
        // 0 to 2 pass and 3 throws.
        if (op.kind == Kind::Copy && (op.texture < 0 || static_cast<std::size_t>(op.texture) >= trace.textures.size()))
            throw std::runtime_error(file.string() + " copies a texture it does not have: it is damaged");
    }
    return trace;
}

}  // namespace bench
