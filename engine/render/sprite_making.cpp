/*
 * Turns picture files and pictures in memory into sprites, each a rectangle of a shared texture.
 * All the ways in meet in CutSprite, which checks its arguments and fills in the sprite;
 * WholeSprite gives it the texture's full size. Files are told apart by their bytes, not their
 * extension. Failures are thrown, so a caller never gets a null sprite back.
 */
#include "engine/render/sprite_making.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/assets.h"
#include "engine/media/picture.h"
#include "engine/media/picture_decode.h"
#include "engine/render/texture.h"

namespace engine {

// The rectangle is stored as given; keeping it within the texture is up to the caller.
std::shared_ptr<Sprite> CutSprite(std::shared_ptr<Texture> texture, float x, float y, float width, float height, Vec2 pivot,
                                  float pixelsPerUnit) {
    if (!texture) throw std::invalid_argument("cannot cut a sprite from no texture");
    // Written as a negated test so that NaN is refused along with zero and negative numbers.
    if (!(pixelsPerUnit > 0)) throw std::invalid_argument("a sprite needs a positive number of pixels per unit");
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->x = x;
    s->y = y;
    s->width = width;
    s->height = height;
    s->pivot = pivot;
    s->pixelsPerUnit = pixelsPerUnit;
    return s;
}

std::shared_ptr<Sprite> WholeSprite(std::shared_ptr<Texture> texture, Vec2 pivot, float pixelsPerUnit) {
    if (!texture) throw std::invalid_argument("cannot make a sprite from no texture");
    // The size is read before the texture is moved from below; the 4 x 4 placeholder, for one,
    // becomes the rectangle 0, 0, 4, 4.
    const float w = static_cast<float>(texture->Width()), h = static_cast<float>(texture->Height());
    return CutSprite(std::move(texture), 0, 0, w, h, pivot, pixelsPerUnit);
}

std::shared_ptr<Sprite> SpriteFromPicture(const Picture& picture, Vec2 pivot, float pixelsPerUnit) {
    return WholeSprite(Texture::FromPicture(picture), pivot, pixelsPerUnit);
}

std::shared_ptr<Sprite> PlaceholderSprite() { return SpriteFromPicture(Picture(4, 4, Pixel{255, 255, 255, 255})); }

namespace {
std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string() + ": check that the file exists and is readable");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

std::shared_ptr<Sprite> LoadSpriteFile(const std::filesystem::path& file) {
    const std::string bytes = ReadWholeFile(file);
    // The view borrows the bytes of the string, which must outlive it.
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The signatures are tested before the search for "<svg", since a PNG or JPEG may hold that
    // text in its metadata.
    if (LooksLikePng(view) || LooksLikeJpeg(view)) {
        auto picture = DecodePicture(view);
        if (!picture) throw std::runtime_error(file.string() + " is a damaged or too large PNG/JPEG picture; export it again");
        return SpriteFromPicture(*picture);
    }
    if (bytes.find("<svg") != std::string::npos) return WholeSprite(Texture::FromSvg(bytes, file.string()));
    throw std::runtime_error(file.string() + " is not an SVG, PNG or JPEG picture");
}

void RegisterSpriteLoader(AssetCache& assets) {
    assets.RegisterLoader<Sprite>([](const std::filesystem::path& file, const std::string&) { return LoadSpriteFile(file); });
}

std::shared_ptr<Sprite> PictureSpriteFactory::FromPicture(const Picture& picture, Vec2 pivot, float pixelsPerUnit) {
    return SpriteFromPicture(picture, pivot, pixelsPerUnit);
}

std::shared_ptr<Sprite> PictureSpriteFactory::Placeholder() { return PlaceholderSprite(); }

}  // namespace engine
