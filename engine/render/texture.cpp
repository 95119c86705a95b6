#include "engine/render/texture.h"

#include <SDL_image.h>

#include <stdexcept>

#include "engine/render/gpu_copies.h"

namespace engine {

std::shared_ptr<Texture> Texture::FromPicture(Picture picture) {
    std::shared_ptr<Texture> t(new Texture());
    t->Replace(std::move(picture));
    return t;
}

std::shared_ptr<Texture> Texture::FromSvg(std::string document, const std::string& what) {
    // Rasterising once at the document's own size both checks it and tells that size.
    sdl::Ptr<SDL_RWops> rw(SDL_RWFromConstMem(document.data(), static_cast<int>(document.size())));
    if (!rw) throw std::runtime_error(what + ": " + sdl::LastError());
    sdl::Ptr<SDL_Surface> surface(IMG_LoadSVG_RW(rw.get()));
    if (!surface || surface->w <= 0 || surface->h <= 0)
        throw std::runtime_error(what + " is not an SVG picture that can be drawn (" + sdl::LastError() +
                                 "); check that it is a complete <svg> document with a width and height or a viewBox");
    std::shared_ptr<Texture> t(new Texture());
    t->width_ = surface->w;
    t->height_ = surface->h;
    t->svg_ = std::move(document);
    return t;
}

Texture::~Texture() = default;

void Texture::Replace(Picture picture) {
    width_ = picture.Width();
    height_ = picture.Height();
    picture_ = std::move(picture);
    svg_.clear();
    ++version_;
}

GpuCopies& Texture::gpu() {
    if (!gpu_) gpu_ = std::make_unique<GpuCopies>();
    return *gpu_;
}

}  // namespace engine
