#pragma once
// Making sprites: from asset files, from pictures made in code, and cut from a texture.
#include <filesystem>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/sprite.h"
#include "engine/render/sprite_factory.h"

namespace engine {

class AssetCache;
class Picture;
class Texture;

// A sprite showing the rectangle (x, y, width, height) of the texture, in texture pixels from
// the texture's top-left corner, with its pivot (0..1 from the rectangle's bottom left) and
// pixelsPerUnit texture pixels to a world unit.
std::shared_ptr<Sprite> CutSprite(std::shared_ptr<Texture> texture, float x, float y, float width, float height,
                                  Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 1.0f);
// The whole texture.
std::shared_ptr<Sprite> WholeSprite(std::shared_ptr<Texture> texture, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 1.0f);
// A copy of the picture, at its own size.
std::shared_ptr<Sprite> SpriteFromPicture(const Picture& picture, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 1.0f);
// A 4 x 4 plain white picture, shown until a real one arrives.
std::shared_ptr<Sprite> PlaceholderSprite();

// An SVG, PNG or JPEG file (told apart by content). One pixel (for SVG: one unit of the
// document's own size) is one world unit, pivot at the centre. Throws std::runtime_error
// naming the file and what is wrong with it.
std::shared_ptr<Sprite> LoadSpriteFile(const std::filesystem::path& file);

// Lets scenes name sprites by asset path ("art/ui/button.svg").
void RegisterSpriteLoader(AssetCache& assets);

// The SpriteFactory service: sprites from pictures made in code.
class PictureSpriteFactory : public SpriteFactory {
public:
    std::shared_ptr<Sprite> FromPicture(const Picture& picture, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 1.0f) override;
    std::shared_ptr<Sprite> Placeholder() override;
};

}  // namespace engine
