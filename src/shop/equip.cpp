// Putting on the controller's own outfit objects, and changing the background.
#include "src/app/tullo.h"

namespace game {

void Tullo::SetClothes(int num) { ShowOnly(anim_shirts, num); }
void Tullo::SetCaps(int num) { ShowOnly(anim_caps, num); }
void Tullo::SetHands(int num) { ShowOnly(anim_hands, num); }
void Tullo::SetSpecs(int num) { ShowOnly(anim_specs, num); }
void Tullo::SetNecklace(int num) { ShowOnly(anim_necklace, num); }
void Tullo::SetEyebrows(int num) { ShowOnly(anim_eyebrows, num); }
void Tullo::SetBackground(std::shared_ptr<engine::Sprite> picture) { background_img->sprite = std::move(picture); }

}  // namespace game
