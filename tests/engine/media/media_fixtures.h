#pragma once

// Independent writers and readers for the media tests: files made here with libpng's and
// libjpeg's own APIs, and read back with SDL2_image, so the code under test is never checked
// only against itself.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/media/picture.h"

namespace media_test {

// How WritePng stores the picture.
struct PngLayout {
    int colorType;    // PNG_COLOR_TYPE_*
    int bitDepth;     // 8 or 16 (8 for palette)
    bool interlaced;  // Adam7
};

// Writes `picture` with libpng's low-level writer in the given layout. The picture must be
// representable in it: grey pixels for the grey types, opaque pixels for types without alpha, at
// most 256 colours for palette. Empty on failure.
std::vector<std::uint8_t> WritePng(const engine::Picture& picture, PngLayout layout);

enum class JpegScans { Baseline, Progressive, Excessive };

// Writes `picture` as a JPEG with libjpeg; `grey` stores only its red channel as a grey
// picture. `Excessive` writes a valid progressive file with several hundred scans.
// Empty on failure.
std::vector<std::uint8_t> WriteJpeg(const engine::Picture& picture, int quality, JpegScans scans, bool grey);

// Decodes with SDL2_image into RGBA; nullopt if it cannot.
std::optional<engine::Picture> ReadWithSdlImage(std::span<const std::uint8_t> bytes);

// A small picture with a handful of colours, some translucent, laid out so neighbouring pixels
// differ: good for exact round trips through every PNG layout.
engine::Picture MakeSwatches(int width, int height);

// The same picture turned grey (r = g = b = the original red) and/or opaque.
engine::Picture Greyed(engine::Picture picture);
engine::Picture Opaque(engine::Picture picture);

}  // namespace media_test
