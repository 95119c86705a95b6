#pragma once
// Registers the loader of AnimationSet assets (the JSON keyframe files, see animation_set.h), so
// that scene fields of type std::shared_ptr<AnimationSet> take an asset path.
namespace engine {

class AssetCache;

void RegisterAnimationLoader(AssetCache& assets);

}  // namespace engine
