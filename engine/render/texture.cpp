#include "engine/render/texture.h"

#include <SDL_image.h>

#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine/render/gpu_copies.h"
#include "engine/render/svg_size.h"

namespace engine {

std::shared_ptr<Texture> Texture::FromPicture(Picture picture) {
    std::shared_ptr<Texture> t(new Texture());
    t->Replace(std::move(picture));
    return t;
}

std::shared_ptr<Texture> Texture::FromSvg(std::string document, const std::string& what) {
    int width = 0, height = 0;
    if (const std::optional<SvgSize> size = ReadSvgSize(document)) {
        // As the rasteriser sizes its picture at the document's own size.
        width = static_cast<int>(std::ceil(size->width));
        height = static_cast<int>(std::ceil(size->height));
    } else {
        // No size in the attributes (the rasteriser measures the drawing): rasterise once.
        sdl::Ptr<SDL_RWops> rw(SDL_RWFromConstMem(document.data(), static_cast<int>(document.size())));
        if (!rw) throw std::runtime_error(what + ": " + sdl::LastError());
        sdl::Ptr<SDL_Surface> surface(IMG_LoadSVG_RW(rw.get()));
        if (surface) width = surface->w, height = surface->h;
    }
    if (width <= 0 || height <= 0)
        throw std::runtime_error(what + " is not an SVG picture that can be drawn (" + sdl::LastError() +
                                 "); check that it is a complete <svg> document with a width and height or a viewBox");
    std::shared_ptr<Texture> t(new Texture());
    t->width_ = width;
    t->height_ = height;
    t->svg_ = std::make_shared<const std::string>(std::move(document));
    return t;
}

Texture::~Texture() = default;

void Texture::Replace(Picture picture) {
    width_ = picture.Width();
    height_ = picture.Height();
    picture_ = std::move(picture);
    svg_.reset();
    ++version_;
}

GpuCopies& Texture::gpu() {
    if (!gpu_) gpu_ = std::make_unique<GpuCopies>();
    return *gpu_;
}

}  // namespace engine
