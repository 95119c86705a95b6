#pragma once
// A picture the renderer can draw: either pixels (a decoded PNG or JPEG, a download, a
// capture, a picture made in code), kept in memory as an engine::Picture, or an SVG document,
// rasterised by the renderer at the size it is drawn so it stays crisp at any scale.
//
// Textures know nothing of the renderer. The renderer keeps the GPU copies (SDL textures)
// inside each texture and makes or refreshes them when it draws it; they are freed with the
// texture, or with the renderer if that goes first.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/media/picture.h"

namespace engine {

struct GpuCopies;  // the renderer's, see gpu_copies.h

class Texture {
public:
    // Pixels.
    static std::shared_ptr<Texture> FromPicture(Picture picture);
    // An SVG document; its own size (width/height, else the viewBox) is its size in pixels.
    // The size is read from the document's attributes; it is rasterised only when drawn, at
    // the drawn size. Throws std::runtime_error, naming `what`, when the document has no size
    // that can be told (rasterising it once to measure it failed too).
    static std::shared_ptr<Texture> FromSvg(std::string document, const std::string& what);

    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    bool IsVector() const { return svg_ != nullptr; }
    // Size in texture pixels (for SVG: its own size).
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixels (empty for an SVG texture).
    const Picture& picture() const { return picture_; }
    // The SVG document (null for pixels), shared with the threads that rasterise it.
    const std::shared_ptr<const std::string>& svgDocument() const { return svg_; }

    // New content (a download arriving into a placeholder): the texture takes the picture's size.
    void Replace(Picture picture);
    // Changes with every Replace, so that the renderer knows to upload again.
    std::uint64_t version() const { return version_; }

    // For the renderer.
    GpuCopies& gpu();

private:
    Texture() = default;
    Picture picture_;
    std::shared_ptr<const std::string> svg_;
    int width_ = 0, height_ = 0;
    std::uint64_t version_ = 0;
    std::unique_ptr<GpuCopies> gpu_;
};

}  // namespace engine
