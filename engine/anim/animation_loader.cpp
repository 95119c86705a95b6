/*
 * Hooks the JSON keyframe parser into the asset cache: the callback reads a whole file, parses it
 * and hands the document and its asset path to ParseAnimationSet. Each failure leaves as an
 * exception.
 */
#include "engine/anim/animation_loader.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/anim/animation_set.h"
#include "engine/core/assets.h"
#include "engine/core/json.h"

namespace engine {

void RegisterAnimationLoader(AssetCache& assets) {
    assets.RegisterLoader<AnimationSet>([](const std::filesystem::path& file, const std::string& assetPath) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open the animation file");
        std::stringstream text;
        text << in.rdbuf();
        Json doc;
        try {
            doc = Json::parse(text.str());
        } catch (const Json::parse_error& e) {
            // Format errors found later by ParseAnimationSet pass through unwrapped.
            throw std::runtime_error(std::string("the animation file is not valid JSON: ") + e.what());
        }
        return std::make_shared<AnimationSet>(ParseAnimationSet(doc, assetPath));
    });
}

}  // namespace engine
